// Numbers of command lines and symmetry cards, converted by the program's own rules.
#pragma once

#include <string_view>

#include "driver/core/run_context.h"

namespace zent {

// Integer value of a text of the characters "1234567890+-.E". Sign characters are
// digits of value zero; a "-" anywhere makes the value negative; a text with "." or
// "E" is read as a real and rounded half away from zero. A bad character, or a value
// outside the 4-byte range, stops the run at once.
int iiread(RunContext& run, std::string_view text);

// Real value of such a text, accumulated in single precision column by column.
float rrread(RunContext& run, std::string_view text);

// 10^k in single precision by repeated squaring (0.1^|k| for k < 0).
float pow10_single(long long k);

}  // namespace zent

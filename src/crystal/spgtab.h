// The built-in table of space groups and the Laue groups.
#pragma once

#include "driver/run_context.h"

namespace zent {

// Builds the space-group table of the run (record symspg).
void inispg(RunContext& run);

}  // namespace zent

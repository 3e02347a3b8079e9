// Symmetry-operator cards: space-group names and numbers, and single operators.
#pragma once

#include <string>

#include "driver/run_context.h"

namespace zent {

// One card of crystal icrys (1 A, 2 B, 3 C): the text from the card's first token to
// the end of the line's last token, upper-cased.
void symtns(RunContext& run, const std::string& card, int icrys);

}  // namespace zent

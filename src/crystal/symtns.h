// Symmetry-operator cards: space-group names and numbers, and single operators.
#pragma once

#include <string>

#include "driver/core/run_context.h"

namespace zent {

// One card of crystal icrys (1 A, 2 B, 3 C): the text from the card's first token to
// the end of the line's last token, upper-cased.
void symtns(RunContext& run, const std::string& card, int icrys);

// The same on the first n characters of text. An operator card is replaced there by
// its characters without blanks, and n becomes their number.
void symtns(RunContext& run, std::string& text, int& n, int icrys);

// Records a space-group name or number for crystal icrys when the card's first token
// is one; iflag becomes 1 then, else 0.
void symnam(RunContext& run, const std::string& text, int n, int icrys, int& iflag);

}  // namespace zent

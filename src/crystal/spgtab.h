// The built-in table of space groups, the operator lists of the crystals, and the Laue
// groups.
#pragma once

#include <array>
#include <string_view>

#include "driver/run_context.h"

namespace zent {

// Builds the space-group table of the run (record symspg).
void inispg(RunContext& run);

// Copies the operators of the group named or numbered for crystal icrys from the table
// into the crystal's list, replacing any operator cards.
void spsymm(RunContext& run, int icrys);

// Finalizes crystal icrys's operators (the group from the table when one was named or
// numbered, the identity first) and lists them.
void spgsym(RunContext& run, int icrys);

// Laue-group codes of crystals A and B (B's equal to A's in a self-rotation search).
void gtlaue(RunContext& run, std::array<int, 2>& ilaue);

// The name that reports print for a Laue code 1..14 (blank text for others).
std::string_view laue_name(int code);

}  // namespace zent

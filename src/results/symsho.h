// Symmetry-related forms of given rotations (SYMS).
#pragma once

#include "driver/core/run_context.h"

namespace zent {

// For each SYMS rotation rho, a page listing B_b rho A_a^-1 for every pair of
// symmetry operators (a of crystal A, b of crystal B), (1, 1) first.
void symsho(RunContext& run);

}  // namespace zent

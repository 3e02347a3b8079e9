// The reflection-file readers of crystals A, B and C, and the self-search copy of A.
#pragma once

#include "driver/core/run_context.h"

namespace zent {

// Crystal A's file (which = 1), or crystal B's file into the A list (which = 2). Under
// the fast rotation function `coefficients`, when given, computes the crystal's
// expansion coefficients from its large terms.
void fobsin(RunContext& run, int which, void (*coefficients)(RunContext&, int) = nullptr);
// Crystal B's file, keeping only its large terms.
void bobsin(RunContext& run);
// Crystal C's file, keeping only its large terms.
void cobsin(RunContext& run);
// Crystal B made a copy of crystal A for a self-rotation search.
void gtself(RunContext& run);
// Crystal B's cell, metrics, orthogonalization and symmetry made those of crystal A.
void copy_a_to_b(RunContext& run);

}  // namespace zent

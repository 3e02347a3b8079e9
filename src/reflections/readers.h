// The reflection-file readers of crystals A, B and C, and the self-search copy of A.
#pragma once

#include "driver/run_context.h"

namespace zent {

// Crystal A's file (which = 1), or crystal B's file into the A list (which = 2).
void fobsin(RunContext& run, int which);
// Crystal B's file, keeping only its large terms.
void bobsin(RunContext& run);
// Crystal C's file, keeping only its large terms.
void cobsin(RunContext& run);
// Crystal B made a copy of crystal A for a self-rotation search.
void gtself(RunContext& run);

}  // namespace zent

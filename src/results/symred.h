// Symmetry reduction of a rotation map (SYMR).
#pragma once

#include "driver/run_context.h"

namespace zent {

// Marks kRemoved every grid point that is a symmetry mate B_b R A_a^-1 of a point R
// visited before it (angle 1 outermost), so that each solution is kept once. Nothing
// is done for a map with local symmetry or a translation-function map; a point that
// a symmetry pair maps onto itself stays.
void symred(RunContext& run);

}  // namespace zent

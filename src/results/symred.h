// Symmetry reduction of a rotation map (SYMR).
#pragma once

#include "driver/core/run_context.h"

namespace zent {

// Groups the grid points by the rotation they stand for up to the symmetry of the two
// crystals (the orbit B_b R A_a^-1, every grid form of each rotation counted: the 360
// wrap, theta_2 = 0 and 180, the pole of a polar axis, kappa = 0), keeps the first point
// of each orbit that has a value (angle 1 outermost) and marks the others kRemoved, so
// that each solution is kept exactly once. Memory::symkept then names, for every point,
// the kept point of its orbit. Nothing is done for a map with local symmetry or a
// translation-function map.
void symred(RunContext& run);

}  // namespace zent

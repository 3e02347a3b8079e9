// The two diagnostic jobs on the local-symmetry operators: the symmetry of the locked
// self-rotation function (LOCA) and the fit of the operators by inspection (LOCF).
#pragma once

#include "driver/core/run_context.h"

namespace zent {

// The grid orientations R whose conjugated local symmetry R L_p R^T is, up to crystal
// A's symmetry, the same set of rotations as that of the test orientation T (the LOCA
// angles): orientations equivalent in the locked self-rotation function. Listed with
// a score, 0 for an exact match, after merging neighbouring grid points.
void locasu(RunContext& run);

// For each operator but the identity, the slow self-rotation function on a small grid
// of axis directions (phi, psi) about its own axis at its own kappa.
void locfit(RunContext& run);

}  // namespace zent

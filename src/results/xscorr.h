// Cross- and self-rotation results compared (XCOR).
#pragma once

#include "driver/core/run_context.h"

namespace zent {

// For cross-rotation solutions R_1 .. R_K (the ANGL angle sets, or the top peaks of
// the map), every pair i < j and every symmetry form R_j' = B_b R_j A_a^-1: the self
// rotation Q = R_j' R_i^T that relates the two placed molecules, its polar angles and,
// with crystal B's reflections, the self-rotation function of crystal B at Q. The
// data and settings it loads for B's self-rotation function are its own: the run's
// data, tables and flags are as before when it returns.
void xscorr(RunContext& run);

}  // namespace zent

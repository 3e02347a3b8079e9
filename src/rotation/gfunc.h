// Tables of the interference function of a sphere,
//   G(x) = 3 (sin x - x cos x) / x^3,  x = 2 pi r |h' - p|,
// which weights crystal A's lattice points p around a rotated point h' of crystal B.
#pragma once

#include "driver/core/run_context.h"

namespace zent {

// 2 pi as a 4-byte real.
float twopi_single();
// G(x) with the sine and cosine taken in double precision.
float gfun(float x);

// IGEVAL 1: G tabulated against |h|^2 up to H r = 2.
void gtgfun(RunContext& run);
// IGEVAL 2: G on a grid of fractional index offsets, step 0.1, over the box.
void gtggrd(RunContext& run);

// The fine grid's node of offset 0 (1-based) in a direction with box size `box`: the
// nodes run from -box/2 to +box/2 in steps of 0.1.
// internal: the fine-grid kernels' own index arithmetic.
inline int fine_centre(int box) { return 5 * box + 1; }

// IGEVAL 3: G at the integer offsets of the integration box.
void filbox(RunContext& run);

}  // namespace zent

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
// G at the integer offset (i, j, k) in crystal A's cell, as filbox tabulates it.
float g_at_offset(const RunContext& run, int i, int j, int k);
// The same for a metric of crystal A and a radius of integration.
float g_at_offset(const float rmetr[6], float radint, int i, int j, int k);

// The lattice points of crystal A summed around a rotated index h'.
//
// The sum must be mapped onto itself by A's Laue operators S, for the symmetry mates of a
// rotation (h' S for h') to have the same value. Where every operator acts on the
// indices as a signed permutation, the index box around the nearest lattice point is so
// mapped, and is used (metric = false). On hexagonal axes the threefold (h, k, l) ->
// (-k, h - k, l) is not a signed permutation: the box holds +-(1, 1, 0) but not its mates
// +-(2, -1, 0) and +-(1, -2, 0), and rounding h' component by component does not commute
// with it. There the region is a cylinder (metric = true): in the hk plane the lattice
// points within `radius` of h' in A's reciprocal metric, which the operators preserve;
// along l, which they send to +-l, the box's layers around the nearest layer, as in the
// box. The radius reaches as far from h' as the box does along a* (half the box plus one
// half, in units of the shorter of a*, b*): 1.5 a* for a box of 3, a disc that holds 8.2
// lattice points on average against the box's 9. G then comes from the distance itself
// (the offsets reach beyond the fine grid, and its nearest node does not commute with the
// threefold either).
struct IntegrationRegion {
  bool metric = false;
  float radius = 0.0f;  // in the hk plane, A^-1
  float edge = 0.0f;    // the longer of a* and b*: the rim's tolerance is in its units
  // Half-widths of the disc along h and k per A^-1 of radius, in index units.
  float uwidth = 0.0f, vwidth = 0.0f;
  // The farthest in-plane index offset of a summed point from the nearest point to h'.
  int reach = 0;
};
IntegrationRegion integration_region(const RunContext& run);

// The table of G against |h' - p|^2 for the metric region (Geegee::gdist), reaching
// beyond the farthest point of the region.
void gtgdst(RunContext& run);
// The same table for a region, A's metric, the box size along l and the radius.
void fill_gdist(Geegee& g, const IntegrationRegion& reg, const float rmetr[6], int lbox,
                float radint);

}  // namespace zent

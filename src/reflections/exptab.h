// The dense table of crystal A's intensities (and phases) expanded to a P1 half-sphere
// l >= 0, and its three accessors.
//
// Storable indices are h, k in -149..150 and l in 0..150; the table itself covers only
// the box that the expanded data occupy, so that the rotation-function kernels read a
// table that stays in cache. Cells outside the box read as empty (0.0).
#pragma once

#include "driver/core/run_context.h"

namespace zent {

// Allocates the table for the box |h| <= hmax, |k| <= kmax, 0 <= l <= lmax (clipped to
// the storable range) and clears it; phases too when with_phase.
void exptab_reset(RunContext& run, int hmax, int kmax, int lmax, bool with_phase);

// Stores I (and phi in the phase modes) for hkl unless the cell is already filled; l < 0
// is Friedel-reduced, negating phi. Indices outside the storable range stop the run.
void ckahkl(RunContext& run, int hkl[3], float inten, float& phi);

// The intensity of hkl (0.0 when absent).
float ckbhkl(RunContext& run, int h, int k, int l);

// Intensity and phase of hkl; for l < 0 those of (-h, -k, -l) with the phase negated.
// Outside the table both are 0.
void ckchkl(const RunContext& run, int h, int k, int l, float& inten, float& phi);

}  // namespace zent

// The direct rotation search: one value of the slow rotation function per grid point,
// ordinary or locked (averaged over the local-symmetry operators), with a coarse first
// pass that skips the neighbourhood of low values.
#pragma once

#include <vector>

#include "driver/run_context.h"
#include "geometry/rotation.h"

namespace zent {

// The fixed Eulerian grid of the interpolated locked function.
constexpr int kOrfN1 = 128, kOrfN2 = 61, kOrfN3 = 128;
constexpr float kOrfStep13 = 2.8125f, kOrfStep2 = 3.0f;

// Fills the search map.
void search(RunContext& run);

// The coarse first pass, with the automatic cut-off.
void ncosrf(RunContext& run);
// RCUTLO from n randomly chosen grid points.
void gtrcut(RunContext& run, int n);
// Shuffled linear congruential generator (Numerical Recipes, RAN2 of the first
// edition); a negative seed (re)initializes it.
float rangen(RunContext& run, int& seed);

// The interpolated locked function over the user's grid.
void orflrf(RunContext& run);
// Statistics, scaling and saving of the fixed-grid ordinary map; resets the map.
void orfsto(RunContext& run, std::vector<float>& dest);
// 1 when the rotation g is within RCUTHI of a symmetry operator of crystal A.
int cksymm(const RunContext& run, const Mat3& g);
// Trilinear interpolation with fractions f in a cell whose corners are ordered
// (0,0,0), (1,0,0), (0,1,0), (0,0,1), (1,1,0), (1,0,1), (0,1,1), (1,1,1).
float inter8(const float f[3], const float v[8]);

// With a pre-rotation P, the trial rotation R of the search becomes R P: R then turns
// about direction B only, after P has brought direction A onto it.
void apply_prerotation(const RunContext& run, Mat3& r);

// The rotation matrix of three search angles in the search angle type and convention;
// `who` is the routine named in the fatal messages.
void search_rotation(RunContext& run, const char* who, float a1, float a2, float a3, Mat3& r);

}  // namespace zent

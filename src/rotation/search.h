// The direct rotation search: one value of the slow rotation function per grid point,
// ordinary or locked (averaged over the local-symmetry operators), with a coarse first
// pass that skips the neighbourhood of low values.
#pragma once

#include <vector>

#include "driver/core/run_context.h"
#include "geometry/matrix.h"
#include "geometry/rotation.h"
#include "rotation/search_map.h"

namespace zent {

// The fixed Eulerian grid of the interpolated locked function.
constexpr int kOrfN1 = 128, kOrfN2 = 61, kOrfN3 = 128;
constexpr float kOrfStep13 = 2.8125f, kOrfStep2 = 3.0f;

// Fills the search map.
void search(RunContext& run);
// The fatal end of a search without crystal A's data, or in a cross search without B's:
// the message names the crystal whose data are missing; `who` is the routine's name.
void check_search_data(RunContext& run, const char* who);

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

// The locked value of a rotation R: the average over the local-symmetry operators of
// `value(G, defined)` at each combined rotation G (self-rotation: R L_k R^T, leaving out
// the identity and the crystallographic ones; cross-rotation: L_k R), kNoValue when no
// operator is used. With `cut` (the search), one value undefined or below RCUTLO makes
// the whole kNoValue; the peak fitting averages every value.
template <class Value>
float locked_value(RunContext& run, const Mat3& r, bool cut, Value&& value) {
  const bool self = !run.cntrol.lcros;
  const int n = run.loksym.nlocal;
  Mat3 rt;
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) rt[a][b] = r[b][a];
  double sum = 0.0;
  int count = 0;
  for (int k = self ? 2 : 1; k <= n; ++k) {
    Mat3 g, t;
    if (self) {
      matmpy(r, run.loksym.rotmat[k - 1], t);
      matmpy(t, rt, g);
      if (cksymm(run, g)) continue;
    } else {
      matmpy(run.loksym.rotmat[k - 1], r, g);
    }
    bool defined = true;
    const float v = value(g, defined);
    if (cut && (!defined || run.slimtz.rcutlo > v)) return kNoValue;
    sum += static_cast<double>(v);
    ++count;
  }
  return count > 0 ? static_cast<float>(sum / count) : kNoValue;
}

// The rotation matrix of three search angles in the search angle type and convention;
// `who` is the routine named in the fatal messages.
void search_rotation(RunContext& run, const char* who, float a1, float a2, float a3, Mat3& r);

}  // namespace zent

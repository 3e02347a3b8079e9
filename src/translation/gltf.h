// The locked translation function (GLTF): for an orientation R of the search model from
// the cross-rotation function and the local-symmetry operators T_1..T_N, copy n of the
// model sits at T_n (R x + t). The cross terms between copies i and j of the calculated
// intensity depend on t only through (T_i - T_j) t; the function scores each trial t by
// the correlation of these cross terms with crystal B's observed intensities,
//   sum over large terms h, pairs i < j of w(h) Re[F_i conj(F_j) exp(2 pi i h.M(T_i - T_j)t)],
// F_n being the structure factor of copy n at the origin and M crystal B's
// Cartesian-to-fractional matrix. It is evaluated inside a spherical shell of t, by
// interpolation in one Fourier map per pair of copies or by direct summation.
#pragma once

#include <complex>
#include <span>
#include <vector>

#include "driver/core/run_context.h"
#include "geometry/rotation.h"

namespace zent {

// The job: the model, crystal B's large terms as weights, the translation grid, and for
// every selected rotation peak the map, its peaks and the placed model.
void pcgltf(RunContext& run);

// Threshold mode: the rotation grid points above v times the map maximum become the peak
// list (at most 2000), highest first. Points without a value are never taken, whatever
// the threshold.
void select_by_threshold(RunContext& run, float v);

// The translation grid of run.glpctf (ltflim completed, ltfnpt) from the GLTF settings.
void ltf_grid(RunContext& run);

// Orientation of rotation peak m and the structure factors fc[(n - 1) nbig + i] of
// copy n at the origin for every large term i.
void ltfset(RunContext& run, int m, Mat3& r, std::vector<std::complex<float>>& fc);

// The structure factors of all copies for a given orientation R.
void ltf_structure_factors(RunContext& run, const Mat3& r, std::vector<std::complex<float>>& fc);

// The map by the fast route: every pair map transformed and at once interpolated into
// map (translation points, x fastest). Points outside the shell get -1.0E20, points
// failing the packing check (PACK) -1.0E10.
void ltffft(RunContext& run, const Mat3& r, const std::vector<std::complex<float>>& fc,
            std::span<float> map);

// The map by direct summation, half the fast route's values. The pair sum is taken in
// the linear form sum_{i<j} Re[g_i conj g_j] = (|sum g_i|^2 - sum |g_i|^2)/2 and the
// phases are factorised along the axes of the translation grid.
void gltfun(RunContext& run, const Mat3& r, const std::vector<std::complex<float>>& fc,
            std::span<float> map);

// The direct value at one translation t by the literal pair sum.
float ltfsum(const RunContext& run, const float t[3], const std::vector<std::complex<float>>& fc);

}  // namespace zent

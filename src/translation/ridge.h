// Ridges of the translation functions, which a peak search must not take for peaks.
//
// The translation-element map of TFUN type 1 sums I_B(H) I_A(P) G over pairs of
// reflections related by the local rotation: nearly every coefficient is positive and
// they all lie near the line through the origin of reciprocal space along the local axis,
// so the map is largest on the plane through the origin normal to the axis (the overlap
// of each molecule's self-vectors with their rotated image), and on its images through
// the other lattice points. The translation element is the peak off that plane.
//
// The locked translation function with operators that all turn about one axis sees a
// translation t only through (T_i - T_j) t, which has no component along the axis: its
// map is constant along lines parallel to the axis, and every such line is one placement.
#pragma once

#include <vector>

#include "driver/core/run_context.h"
#include "geometry/rotation.h"

namespace zent {

// The unit axis of a rotation (its sign as the antisymmetric part gives it, or with the
// largest component positive for a half turn); false for the identity.
bool rotation_axis(const Mat3& r, float axis[3]);

// True when there are at least two local operators and every one but the identity turns
// about the same axis (within a milliradian): then `axis` is that axis, with the sense of
// the first operator that has one.
bool common_axis(const RunContext& run, float axis[3]);

// The point of the line through t along the unit `axis` nearest the origin: the part of
// t normal to the axis.
void ridge_foot(const float axis[3], const float t[3], float foot[3]);

// For operators about one axis, how far from the axis a translation t puts the copies as
// the crystal sees them: for each operator T_n but the identity, (T_n - I) t, the vector
// from copy 1 to copy n, taken to its shortest form modulo crystal B's lattice and
// divided by 2 sin(kappa_n / 2), which gives the length of t normal to the axis when no
// lattice vector shortens it. The least over the operators, or with `largest` the
// largest (for a difference of two translations: zero when they place the same crystal).
float copies_distance(const RunContext& run, const float t[3], bool largest = false);

// internal: for the callers in this folder that measure many translations.
// Crystal B's fractional-to-Cartesian matrix as copies_distance forms it (the inverse of
// the Cartesian-to-fractional one by cofactors), and copies_distance with it given.
void copies_cell(const RunContext& run, Mat3& cell);
float copies_distance(const RunContext& run, const Mat3& cell, const float t[3],
                      bool largest = false);

// The grid points of the search map hidden from the peak search and their values.
struct SelfRidge {
  std::vector<std::size_t> at;
  std::vector<float> value;
  float width = 0.0f;  // the half-width of the ridge, A
  int peaks = 0;       // the ridge's own peaks above the threshold
};

// The distance (A) along `axis` of the fractional point u of crystal A's cell from the
// plane normal to the axis through the lattice point nearest to u.
float ridge_distance(const RunContext& run, const float axis[3], const float u[3]);

// For a translation-element map (TFUN type 1, computed in this run): every grid point
// closer than one resolution element (crystal A's high-resolution limit) to the plane
// through the nearest lattice point normal to the local axis is set to the low mark, so
// that the peak search lists the peaks off the ridge; the ridge's own local maxima above
// `threshold` are counted. Nothing is hidden for any other map.
SelfRidge hide_self_ridge(RunContext& run, float threshold);

// Puts the hidden values back and says on the listing how many ridge peaks were left out.
void restore_self_ridge(RunContext& run, const SelfRidge& ridge);

}  // namespace zent

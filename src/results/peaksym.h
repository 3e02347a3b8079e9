// The symmetry of a list of rotation peaks: which peaks are the identity or a
// crystallographic rotation, and which are the same solution as an earlier peak.
//
// A rotation function keeps its value under the symmetry of the crystals: a cross
// rotation R (x_B = R x_A) and every B_b R A_a^-1 superimpose the same molecules, and a
// self rotation is also the same as its inverse. So one solution shows as several
// peaks: its symmetry forms, its other angles on the grid (the 360 wrap, theta2 = 0 and
// 180, the pole of a polar axis) and, where the search range ends at the edge of the
// unique region, a copy at the far edge. A locked function keeps only part of that
// symmetry: the local operators act on the model's side of R, so a locked self
// rotation keeps the crystal's symmetry on the left (S R) and a locked cross rotation
// crystal A's on the right (R A_a^-1); with a crystal C, whose rotation is a B-to-C
// rotation times R, only A's symmetry on the right remains.
#pragma once

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "driver/core/results.h"
#include "driver/core/run_context.h"
#include "geometry/rotation.h"

namespace zent {

// What the symmetry says of one peak of a list.
struct PeakClass {
  bool identity = false;          // the rotation is the identity
  bool crystallographic = false;  // an ordinary self rotation that is a symmetry rotation
  int equivalent_of = 0;          // the first peak of the list with the same solution, or 0

  // One word: identity, crystallographic, equivalent or unique.
  std::string_view name() const;
};

struct Rotation {
  Mat3 m;
};

class PeakSymmetry {
 public:
  // The forms of the run's function: its kind of search (self or cross, locked, with a
  // crystal C) and the crystals' symmetry in the orthogonal frame.
  explicit PeakSymmetry(RunContext& run);

  // The classes of a list of search rotations (as built from the search angles, before
  // the pre-rotation), in the list's order: a peak is equivalent to the first earlier
  // peak one of whose forms is its rotation within the program's same-rotation test
  // (smmatx, 0.05), or to the peak that one is equivalent to. Peaks of the search grid
  // (`grid`, their 1-based indices) are also equivalent when one lies within a grid step
  // of a form of the other, in every angle: two local maxima so close are one peak,
  // as where the search range ends at the edge of the unique region and the peak's
  // copy beyond the edge is sampled on its near side.
  std::vector<PeakClass> classify(const std::vector<Rotation>& rotations,
                                  const std::vector<std::array<int, 3>>* grid = nullptr) const;

  // In an ordinary self-rotation search, whether search rotation r is (within the
  // same-rotation test) a rotation of the crystal's symmetry, the identity included;
  // `exact` then receives the search rotation whose function value is exactly that
  // symmetry rotation's.
  bool crystallographic(const Rotation& r, Rotation* exact) const;

  // What "equivalent" means for this function, for the listing.
  std::string_view forms_text() const;

 private:
  void effective(const Rotation& r, Rotation& e) const;
  bool same_solution(const Rotation& e1, const Rotation& e2) const;

  // The grid neighbourhoods of the forms of peak e: offsets of the map, sorted.
  std::vector<std::size_t> near_forms(const Rotation& e) const;

  const Slimtz* grid_ = nullptr;
  char type_ = 'E';
  std::string_view convention_;
  bool self_ = false;        // an ordinary self-rotation function: crystallographic peaks
  bool inverse_ = false;     // R^-1 is a form of R
  bool prerotated_ = false;  // the function is evaluated at R P
  Mat3 p_{}, pinv_{};
  std::vector<Rotation> left_;   // B_b (the identity alone when B's side keeps none)
  std::vector<Rotation> right_;  // A_a^-1 (likewise)
  std::string_view forms_;
};

// Classifies the rows of a rotation peak list by the rotations of their search angles,
// puts the flags and classes on them, and lists the short table of the classes on the
// listing after the list ("Unique peaks"). Rows of the search grid (`on_grid`) are
// compared by their grid points as well.
void mark_peaks(RunContext& run, std::span<PeakRow> rows, bool on_grid);

}  // namespace zent

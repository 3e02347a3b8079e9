// The search map: one value per point of the search grid of three rotation angles,
// the first angle running fastest (the packing of pakind).
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "driver/core/run_context.h"

namespace zent {

// Marks of the map values, the one definition for every job that fills or reads a map.
// While a map is being filled, kNotComputed marks a point still to be computed (a value
// at or above kOpenLimit is open); kNoValue marks a point excluded by the search and
// kRemoved one removed by the symmetry reduction. Any value at or below kNoValueLimit
// means that the point has no value. The statistics then mark such points with
// kNoValueMark and raise low background values to kLowMark.
constexpr float kNotComputed = 1.0e20f;
constexpr float kOpenLimit = 1.0e15f;
constexpr float kNoValue = -1.0e20f;
constexpr float kRemoved = -5.0e20f;
constexpr float kNoValueLimit = -1.0e15f;
constexpr float kNoValueMark = -999.0f;
constexpr float kLowMark = -998.0f;
// The locked translation function keeps the placements that its packing check rejects
// apart from the points outside its shell of radii (kNoValue), so that its statistics
// count the two kinds apart: kPackRejected lies above kNoValueLimit, and a value below
// kPackRejectedLimit that is not below kNoValueLimit is a rejected placement. No value
// of the function itself comes near either.
constexpr float kPackRejected = -1.0e10f;
constexpr float kPackRejectedLimit = -1.0e9f;

// The search map of run.memory, holding at least the points of the current grid (or
// `points`, when more): it grows as a larger grid needs it, the new points holding
// kNotComputed, and never shrinks, so that the values of an earlier grid stay where they
// are. A small search allocates no more than its grid. (Growing moves the values: a span
// of the map taken before a call that may grow it is not used after.)
std::vector<float>& search_map(RunContext& run);
std::vector<float>& search_map(RunContext& run, std::size_t points);

// n(1) n(2) n(3) of the current grid, formed in 64 bits.
long long grid_points(const RunContext& run);

// The map that the result routines work on: the first grid_points() values of the
// search map. The grid must fit the map (1 to kMaxGrd points).
std::span<float> current_map(RunContext& run);

// 0-based offset, in a map of n[0] x n[1] x n[2] points, of the 1-based grid point
// (i, j, k): the first angle runs fastest.
inline std::size_t grid_offset(const int n[3], int i, int j, int k) {
  const auto nx = static_cast<std::size_t>(n[0]);
  const auto ny = static_cast<std::size_t>(n[1]);
  return static_cast<std::size_t>(i - 1) +
         nx * (static_cast<std::size_t>(j - 1) + ny * static_cast<std::size_t>(k - 1));
}

// The same on the grid of the search limits.
inline std::size_t grid_offset(const Slimtz& s, int i, int j, int k) {
  return grid_offset(s.ngrid, i, j, k);
}

// Section order of a map: which angle is constant on a section (sect), which runs across
// a page (across) and which down (down), as angle numbers 1 to 3.
struct SectionOrder {
  int across = 0;
  int down = 0;
  int sect = 0;
};

// True when across, down and sect are the three angles, each once.
bool is_section_order(int across, int down, int sect);

// The section order that the run has chosen (SECT, or the header of a map file read
// in); when it has chosen none, the angle with the fewest points is constant on a
// section (ties: angle 3, 2, 1) and the one with the most runs across (ties: 1, 2, 3).
SectionOrder section_order(const RunContext& run);

// The angle of 1-based grid index `index` along search angle a (0-based).
inline float grid_angle(const Slimtz& s, int a, int index) {
  return s.angbeg[a] + static_cast<float>(index - 1) * s.anginc[a];
}

}  // namespace zent

// The search map: one value per point of the search grid of three rotation angles,
// the first angle running fastest (the packing of pakind).
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "driver/run_context.h"

namespace zent {

// Marks of the map values. Before the map statistics a value at or below
// kNoValueLimit means that the point has no value; the statistics then mark such
// points with kNoValueMark and raise low background values to kLowMark.
constexpr float kNotComputed = 1.0e20f;
constexpr float kNoValue = -1.0e20f;
constexpr float kNoValueLimit = -1.0e15f;
constexpr float kNoValueMark = -999.0f;
constexpr float kLowMark = -998.0f;

// The search map of run.memory, allocated on first use with kMaxGrd points that
// hold kNotComputed.
std::vector<float>& search_map(RunContext& run);

// n(1) n(2) n(3) of the current grid, formed in 64 bits.
long long grid_points(const RunContext& run);

// The map that the result routines work on: the first grid_points() values of the
// search map. The grid must fit the map (1 to kMaxGrd points).
std::span<float> current_map(RunContext& run);

// 0-based offset in the map of the 1-based grid point (i, j, k).
inline std::size_t grid_offset(const Slimtz& s, int i, int j, int k) {
  const auto nx = static_cast<std::size_t>(s.ngrid[0]);
  const auto ny = static_cast<std::size_t>(s.ngrid[1]);
  return static_cast<std::size_t>(i - 1) +
         nx * (static_cast<std::size_t>(j - 1) + ny * static_cast<std::size_t>(k - 1));
}

// The angle of 1-based grid index `index` along search angle a (0-based).
inline float grid_angle(const Slimtz& s, int a, int index) {
  return s.angbeg[a] + static_cast<float>(index - 1) * s.anginc[a];
}

}  // namespace zent

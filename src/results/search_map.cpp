/*
 * Allocates the run's search map on first use and gives out the part the current grid covers, so
 * callers share one fixed-size buffer.
 */
#include "results/search_map.h"

namespace zent {

std::vector<float>& search_map(RunContext& run) {
  std::vector<float>& map = run.memory.map;
  if (map.empty()) map.assign(static_cast<std::size_t>(kMaxGrd), kNotComputed);
  return map;
}

long long grid_points(const RunContext& run) {
  const int* n = run.slimtz.ngrid;
  return static_cast<long long>(n[0]) * n[1] * n[2];
}

std::span<float> current_map(RunContext& run) {
  const long long n = grid_points(run);
  std::vector<float>& map = search_map(run);
  // An empty or oversized grid yields an empty span.
  if (n < 1 || n > static_cast<long long>(map.size())) return {};
  return {map.data(), static_cast<std::size_t>(n)};
}

}  // namespace zent

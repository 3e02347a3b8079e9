/*
 * Sizes the map shared through run.memory and picks the section layout, both from the grid sizes
 * in run.slimtz at the time of the call. A view of the map first goes through search_map, so the
 * storage is grown before a span is taken over it. A valid order already held in run.miscel wins
 * over one derived from the grid.
 */
#include "rotation/search_map.h"

#include <algorithm>

namespace zent {

std::vector<float>& search_map(RunContext& run) { return search_map(run, 1); }

std::vector<float>& search_map(RunContext& run, std::size_t points) {
  std::vector<float>& map = run.memory.map;
  // The clamp keeps an empty or oversized grid from setting the allocation: a product of 0 asks
  // for one point, a huge one for kMaxGrd.
  const long long grid = std::clamp(grid_points(run), 1LL, static_cast<long long>(kMaxGrd));
  const std::size_t need = std::max(points, static_cast<std::size_t>(grid));
  if (map.size() < need) map.resize(need, kNotComputed);
  return map;
}

long long grid_points(const RunContext& run) {
  const int* n = run.slimtz.ngrid;
  return static_cast<long long>(n[0]) * n[1] * n[2];
}

std::span<float> current_map(RunContext& run) {
  const long long n = grid_points(run);
  std::vector<float>& map = search_map(run);
  // Growth stops at the clamp, so a grid can still exceed the map; callers then get an empty span.
  if (n < 1 || n > static_cast<long long>(map.size())) return {};
  return {map.data(), static_cast<std::size_t>(n)};
}

// A zero or repeated angle fails here, which sends section_order to its own choice.
bool is_section_order(int across, int down, int sect) {
  auto angle = [](int a) { return a >= 1 && a <= 3; };
  return angle(across) && angle(down) && angle(sect) && across != down && across != sect &&
         down != sect;
}

SectionOrder section_order(const RunContext& run) {
  const Miscel& m = run.miscel;
  if (is_section_order(m.iacros, m.idown, m.isectn)) return {m.iacros, m.idown, m.isectn};
  const int* n = run.slimtz.ngrid;
  SectionOrder o;
  o.sect = 3;
  for (int a = 2; a >= 1; --a)
    if (n[a - 1] < n[o.sect - 1]) o.sect = a;
  // The most points across; on a grid of equal sizes the strict comparisons keep
  // angle 1 across and angle 3 on the sections, so the two never coincide.
  o.across = 1;
  for (int a = 2; a <= 3; ++a)
    if (n[a - 1] > n[o.across - 1]) o.across = a;
  // The angle numbers sum to 6: a 10 x 40 x 20 grid gives sect 1, across 2 and so down 3.
  o.down = 6 - o.across - o.sect;
  return o;
}

}  // namespace zent

#include "results/symred.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "driver/core/layout.h"
#include "driver/core/text.h"
#include "results/gridforms.h"
#include "results/pksear.h"
#include "results/symrot.h"
#include "rotation/search.h"
#include "rotation/search_map.h"

namespace zent {

namespace {

// Below this a point has been removed already.
constexpr float kRemovedLimit = -2.0e20f;

}  // namespace

void symred(RunContext& run) {
  std::vector<int>& kept = run.memory.symkept;
  kept.clear();
  if (run.loksym.nlocal > 0 || run.tfuncn.ntfun != 0) {
    // A locked map is not symmetric under the crystal operators alone: say that nothing
    // was removed rather than pass for a reduced map.
    put(run.log(),
        "(' SYMRED> *Warning* ','SYMR is not done with local symmetry or a translation ','search')");
    return;
  }
  const Slimtz& s = run.slimtz;
  const OrthoSymmetry sym = ortho_symmetry(run);
  const int na = static_cast<int>(sym.a_inverse.size());
  const int nb = static_cast<int>(sym.b.size());
  const char type = run.angtyp.santyp[0];
  const std::string_view conv = search_convention(run.angtyp).view();
  std::span<float> map = current_map(run);

  // Each orbit of grid points, the points that are one rotation B_b R A_a^-1 up to the
  // symmetry of the two crystals, keeps one point: the first in the order of the visit
  // (angle 1 outermost) that has a value. The visit reaches every orbit at its first
  // point, and the orbit's other points, later in the order, are removed.
  const auto order = [&](int i, int j, int k) {
    return (static_cast<std::int64_t>(i - 1) * s.ngrid[1] + (j - 1)) * s.ngrid[2] + (k - 1);
  };
  // Every point holds its own value until the orbit it belongs to keeps another point.
  kept.resize(map.size());
  for (std::size_t o = 0; o < map.size(); ++o) kept[o] = static_cast<int>(o);
  std::vector<std::uint8_t> done(map.size(), 0);
  std::vector<std::size_t> orbit;
  GridMatcher matcher(s);
  long long removed = 0;
  for (int i = 1; i <= s.ngrid[0]; ++i) {
    for (int j = 1; j <= s.ngrid[1]; ++j) {
      for (int k = 1; k <= s.ngrid[2]; ++k) {
        const std::size_t here = grid_offset(s, i, j, k);
        if (done[here] || map[here] < kRemovedLimit) continue;
        Mat3 r;
        search_rotation(run, "SYMRED", grid_angle(s, 0, i), grid_angle(s, 1, j),
                        grid_angle(s, 2, k), r);
        orbit.assign(1, here);
        done[here] = 1;
        std::size_t keep = here;
        std::int64_t keep_order = order(i, j, k);
        bool keep_valued = map[here] > kNoValueLimit;
        for (int a = 1; a <= na; ++a) {
          for (int b = 1; b <= nb; ++b) {
            Mat3 rp;
            sym.related(a, b, r, rp);
            float ang[3];
            angles_of(type, conv, rp, ang);
            matcher.each_point(type, ang, [&](int gi, int gj, int gk) {
              const std::size_t at = grid_offset(s, gi, gj, gk);
              if (done[at] || map[at] < kRemovedLimit) return;
              done[at] = 1;
              orbit.push_back(at);
              // A point without value (excluded by the search) gives way to the first
              // point of its orbit that has one.
              const std::int64_t o = order(gi, gj, gk);
              if (map[at] > kNoValueLimit && (!keep_valued || o < keep_order)) {
                keep = at;
                keep_order = o;
                keep_valued = true;
              }
            });
          }
        }
        for (std::size_t at : orbit) {
          if (at == keep) continue;
          kept[at] = static_cast<int>(keep);
          map[at] = kRemoved;
          ++removed;
        }
      }
    }
  }
  if (removed > 0) {
    const auto total = static_cast<double>(grid_points(run));
    put(run.log(), "(' SYMRED> ',I8,' grid points (',I3,'%) are removed ','due to symmetry')",
        removed, nint(100.0 * static_cast<double>(removed) / total));
  }
}

}  // namespace zent

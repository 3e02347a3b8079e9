#include "results/symred.h"

#include <cmath>

#include "driver/layout.h"
#include "driver/text.h"
#include "results/pksear.h"
#include "results/symrot.h"
#include "rotation/search.h"
#include "rotation/search_map.h"

namespace zent {

namespace {

// Below this a point has been removed already.
constexpr float kRemovedLimit = -2.0e20f;

// The 1-based grid index of an angle along search angle a; along an angle with a
// single grid point the angle matches within +-1.5 degrees.
int grid_index(const Slimtz& s, int a, float angle) {
  const float step = s.ngrid[a] == 1 ? 3.0f : s.anginc[a];
  return nint(static_cast<double>((angle - s.angbeg[a]) / step)) + 1;
}

}  // namespace

void symred(RunContext& run) {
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
  long long removed = 0;
  for (int i = 1; i <= s.ngrid[0]; ++i) {
    for (int j = 1; j <= s.ngrid[1]; ++j) {
      for (int k = 1; k <= s.ngrid[2]; ++k) {
        if (map[grid_offset(s, i, j, k)] < kRemovedLimit) continue;
        Mat3 r;
        search_rotation(run, "SYMRED", grid_angle(s, 0, i), grid_angle(s, 1, j),
                        grid_angle(s, 2, k), r);
        for (int a = 1; a <= na; ++a) {
          for (int b = 1; b <= nb; ++b) {
            if (a == 1 && b == 1) continue;
            Mat3 rp;
            sym.related(a, b, r, rp);
            float ang[3];
            angles_of(type, conv, rp, ang);
            const int g[3] = {grid_index(s, 0, ang[0]), grid_index(s, 1, ang[1]),
                              grid_index(s, 2, ang[2])};
            bool inside = true;
            for (int m = 0; m < 3; ++m) inside = inside && g[m] >= 1 && g[m] <= s.ngrid[m];
            if (!inside) continue;
            // A pair that maps the point onto itself (the identity of a self map, a
            // solution about a shared axis) must not remove it.
            if (g[0] == i && g[1] == j && g[2] == k) continue;
            float& v = map[grid_offset(s, g[0], g[1], g[2])];
            if (v > kRemovedLimit) {
              v = kRemoved;
              ++removed;
            }
          }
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

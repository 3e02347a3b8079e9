#include "results/symred.h"

#include <cmath>
#include <cstdint>
#include <vector>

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

// How close, in degrees, a symmetry form's angle must come to a grid value.
constexpr double kOnGrid = 0.05;

// The grid points that stand for one rotation. Three angles name a rotation in more
// than one way: every angle counts modulo 360 (a grid over a whole turn holds 0 and 360,
// or reaches across the wrap); a general rotation has two forms of its Eulerian angles,
// (t1, t2, t3) and (t1 + 180, -t2, t3 + 180), and four of its polar ones, the axis
// taken either way round; and on some lines an angle is free: at theta_2 = 0 only
// theta_1 + theta_3 counts, at theta_2 = 180 only theta_1 - theta_3, with the polar axis
// on its pole phi does not count, and at kappa = 0 nothing does. The extraction of
// angles from a matrix marks these lines by exact values (theta_2 = 0 or 180 with
// theta_3 = 0; psi = 0 or 180; kappa = 0).
class GridMatcher {
 public:
  explicit GridMatcher(const Slimtz& s) : s_(s) {}

  // Calls f(i, j, k) for each grid point whose angles, in the search type, are those
  // of a rotation with the extracted angles c (possibly more than once).
  template <class F>
  void each_point(char type, const float c[3], F&& f) {
    const double c1 = c[0], c2 = c[1], c3 = c[2];
    if (type == 'E') {
      if (c2 == 0.0 || c2 == 180.0) {
        // R = Rz(t1 + t3) at theta_2 = 0, Rz(t1 - t3) Rk(180) at theta_2 = 180.
        const double sign = c2 == 0.0 ? 1.0 : -1.0;
        indices(1, c2, jj_);
        for (int j : jj_)
          for (int i = 1; i <= s_.ngrid[0]; ++i) {
            indices(2, sign * (c1 - static_cast<double>(grid_angle(s_, 0, i))), kk_);
            for (int k : kk_) f(i, j, k);
          }
        return;
      }
      form(c1, c2, c3, f);
      form(c1 + 180.0, -c2, c3 + 180.0, f);
      return;
    }
    if (c3 == 0.0) {  // the identity
      indices(2, 0.0, kk_);
      for (int k : kk_)
        for (int j = 1; j <= s_.ngrid[1]; ++j)
          for (int i = 1; i <= s_.ngrid[0]; ++i) f(i, j, k);
      return;
    }
    if (c2 == 0.0 || c2 == 180.0) {  // the axis on the pole, either way round
      for (int turn = 0; turn < 2; ++turn) {
        indices(1, turn == 0 ? c2 : 180.0 - c2, jj_);
        indices(2, turn == 0 ? c3 : -c3, kk_);
        for (int k : kk_)
          for (int j : jj_)
            for (int i = 1; i <= s_.ngrid[0]; ++i) f(i, j, k);
      }
      return;
    }
    form(c1, c2, c3, f);
    form(c1 + 180.0, -c2, c3, f);
    form(c1 + 180.0, 180.0 - c2, -c3, f);
    form(c1, c2 - 180.0, -c3, f);
  }

 private:
  template <class F>
  void form(double a1, double a2, double a3, F& f) {
    indices(0, a1, ii_);
    if (ii_.empty()) return;
    indices(1, a2, jj_);
    if (jj_.empty()) return;
    indices(2, a3, kk_);
    for (int k : kk_)
      for (int j : jj_)
        for (int i : ii_) f(i, j, k);
  }

  // The 1-based grid indices along search angle a (0-based) at which the angle is t
  // modulo 360. A symmetry form of a grid point is a grid point only where the symmetry
  // maps the grid onto itself; elsewhere it falls between grid points, and the nearest
  // one is another rotation, which must not be taken for it (the orbits would no longer
  // be orbits, and a point could be removed with every copy of its own rotation). So
  // the angle must lie on a grid value to 0.05 degrees (and a twentieth of a fine
  // step), far above the rounding of angles extracted from a matrix.
  void indices(int a, double t, std::vector<int>& out) const {
    out.clear();
    const int n = s_.ngrid[a];
    const double step = n == 1 ? 3.0 : static_cast<double>(s_.anginc[a]);
    const double span = step * static_cast<double>(n - 1);
    double d = std::fmod(t - static_cast<double>(s_.angbeg[a]), 360.0);
    if (d < 0.0) d += 360.0;
    const double near = std::fmin(kOnGrid, 0.05 * step);
    for (d -= 360.0; d <= span + 0.5 * step; d += 360.0) {
      const int g = nint(d / step) + 1;
      if (std::fabs(d - step * static_cast<double>(g - 1)) > near) continue;
      if (g >= 1 && g <= n && (out.empty() || out.back() != g)) out.push_back(g);
    }
  }

  const Slimtz& s_;
  std::vector<int> ii_, jj_, kk_;
};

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

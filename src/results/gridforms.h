// The grid points that stand for one rotation, for the analyses that look rotations up
// on the search grid: the symmetry reduction of a map and the symmetry of a peak list.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "driver/core/rec_search.h"
#include "driver/core/text.h"
#include "rotation/search_map.h"

namespace zent {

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
  // With `neighbours`, every grid point within one grid step of the rotation's angles
  // (each angle by itself) counts as well: the points a local maximum of the same peak
  // can take, the rotation being on the grid or between its points.
  explicit GridMatcher(const Slimtz& s, bool neighbours = false) : s_(s), neighbours_(neighbours) {}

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
    if (neighbours_) {
      // The grid values within one step, a hair more for the rounding of the angles.
      const double reach = step * (1.0 + 1.0e-4);
      for (d -= 360.0; d <= span + reach; d += 360.0) {
        const int lo = static_cast<int>(std::ceil((d - reach) / step)) + 1;
        const int hi = static_cast<int>(std::floor((d + reach) / step)) + 1;
        for (int g = std::max(lo, 1); g <= std::min(hi, n); ++g)
          if (out.empty() || out.back() != g) out.push_back(g);
      }
      return;
    }
    const double near = std::fmin(kOnGrid, 0.05 * step);
    for (d -= 360.0; d <= span + 0.5 * step; d += 360.0) {
      const int g = nint(d / step) + 1;
      if (std::fabs(d - step * static_cast<double>(g - 1)) > near) continue;
      if (g >= 1 && g <= n && (out.empty() || out.back() != g)) out.push_back(g);
    }
  }

  const Slimtz& s_;
  bool neighbours_ = false;
  std::vector<int> ii_, jj_, kk_;
};

}  // namespace zent

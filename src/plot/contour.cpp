#include "plot/contour.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "driver/core/layout.h"

namespace zent {

namespace {

bool outside(const Mapval& z, int i, int j) { return i < 1 || i > z.ncol || j < 1 || j > z.nrow; }

float cell_average(const Mapval& z, int i, int j, int i1, int j1) {
  return (z(i, j) + z(i1, j) + z(i, j1) + z(i1, j1)) / 4.0f;
}

// The edge mark of a grid point whose left neighbour is low: where a closed curve of
// this level has been entered already. A point in column 1 is never marked.
void mark(Tracer& t, int i, int j, float z0) {
  const Mapval& z = t.map;
  if (z(i > 1 ? i - 1 : i, j) >= z0) return;
  Curves& cv = t.curves;
  if (cv.nmark >= kMaxCvs) {
    // Without the mark a closed curve may be drawn a second time over itself.
    if (!t.marks_full)
      put(t.log,
          "(' XYSCAN> *Warning* ','More than ',I4,' edge marks on one level; ','some curves may be drawn twice')",
          kMaxCvs);
    t.marks_full = true;
    return;
  }
  cv.marks[cv.nmark++] = 400 * i + j;
}

bool marked(const Curves& cv, int m) {
  for (int n = 0; n < cv.nmark; ++n)
    if (cv.marks[n] == m) return true;
  return false;
}

void start(Tracer& t, float z0, int i, int j, int di, int dj) {
  Interp& s = t.state;
  s.i = i;
  s.j = j;
  s.di = di;
  s.dj = dj;
  xytrac(t, z0);
}

}  // namespace

void xycalc(Tracer& t, float z0) {
  Curves& cv = t.curves;
  if (cv.npts >= kMaxPts) {
    // A long curve: draw it so far and go on from its last two points, which keeps the
    // curve whole and the exchange of two far-half points possible.
    Curves piece = cv;
    piece.npts = cv.npts - 1;
    t.draw(piece);
    cv.x[0] = cv.x[cv.npts - 2];
    cv.y[0] = cv.y[cv.npts - 2];
    cv.x[1] = cv.x[cv.npts - 1];
    cv.y[1] = cv.y[cv.npts - 1];
    cv.npts = 2;
  }
  const Mapval& z = t.map;
  Interp& s = t.state;
  const int i = s.i, j = s.j, di = s.di, dj = s.dj;
  const auto fi = static_cast<float>(i), fj = static_cast<float>(j);
  const auto fdi = static_cast<float>(di), fdj = static_cast<float>(dj);
  float x, y;
  bool far = false;
  if (std::abs(di) + std::abs(dj) == 1) {
    const float zn = z(i + di, j + dj);
    const float f = (z(i, j) - z0) / (z(i, j) - zn);
    x = fi + fdi * f;
    y = fj + fdj * f;
  } else {
    // Along the diagonal the map runs linearly from the corner to the cell centre and
    // on to the far corner. The level lies in the far half when the centre is at or
    // above it, in the near half otherwise (and always so across a saddle, where the
    // point is taken from a low corner).
    const float a = cell_average(z, i, j, i + di, j + dj);
    if (!s.saddle && a >= z0) {
      float d = z(i + di, j + dj) - a;
      if (d == 0.0f) d = 1.0e-5f;
      const float f = 0.5f * (d + a - z0) / d;
      x = fi + fdi * (1.0f - f);
      y = fj + fdj * (1.0f - f);
      far = true;
    } else {
      float d = z(i, j) - a;
      if (d == 0.0f) d = 1.0e-5f;
      const float f = 0.5f * (d + a - z0) / d;
      x = fi + f * fdi;
      y = fj + f * fdj;
      s.saddle = false;
    }
  }
  s.farprv = s.far;
  s.far = far;
  cv.x[cv.npts] = x;
  cv.y[cv.npts] = y;
  ++cv.npts;
}

void xytrac(Tracer& t, float z0) {
  const Mapval& z = t.map;
  Curves& cv = t.curves;
  Interp& s = t.state;
  cv.npts = 0;
  s.saddle = false;
  s.far = false;
  s.farprv = false;
  const int i0 = s.i, j0 = s.j;
  const int k0 = Interp::idir[s.di + 1][s.dj + 1];
  int k = k0;
  // Every step moves to a boundary point of the level or turns about one; a curve
  // visits each at most a few times. The bound only stops a trace on a broken map.
  const long long limit = 16LL * z.ncol * z.nrow + 64;
  long long steps = 0;
  for (;;) {
    xycalc(t, z0);
    if (s.far && s.farprv && cv.npts >= 2) {
      std::swap(cv.x[cv.npts - 1], cv.x[cv.npts - 2]);
      std::swap(cv.y[cv.npts - 1], cv.y[cv.npts - 2]);
    }
    ++k;
    for (;;) {
      if (k > 8) k -= 8;
      s.di = Interp::idx[k - 1];
      s.dj = Interp::idy[k - 1];
      const int i1 = s.i + s.di, j1 = s.j + s.dj;
      if (s.phase == 1 && s.i == i0 && s.j == j0 && k == k0) {
        xycalc(t, z0);  // back at the start: the curve is closed
        t.draw(cv);
        return;
      }
      if (outside(z, i1, j1)) {  // the curve ends on the edge of the grid
        if (s.phase == 0) mark(t, s.i, s.j, z0);
        t.draw(cv);
        return;
      }
      bool low = z(i1, j1) < z0;
      if (!low && s.di != 0 && s.dj != 0) {
        const float a = cell_average(z, s.i, s.j, i1, j1);
        if (z0 > a) {
          low = true;  // a saddle cell whose centre is low keeps the corners apart
        } else {
          // A saddle cell whose centre is high joins the corners: the curve passes the
          // centre on the other diagonal, from the low corner seen last.
          const int kp = k == 1 ? 8 : k - 1;
          const int si = s.i, sj = s.j, sdi = s.di, sdj = s.dj;
          if (Interp::idy[kp - 1] == 0) {
            s.i = i1;
            s.di = -s.di;
          } else {
            s.j = j1;
            s.dj = -s.dj;
          }
          s.saddle = true;
          xycalc(t, z0);
          s.i = si;
          s.j = sj;
          s.di = sdi;
          s.dj = sdj;
        }
      }
      if (low) break;
      mark(t, s.i, s.j, z0);
      s.i = i1;
      s.j = j1;
      k += 5;  // turn back by three directions about the new point
      if (++steps > limit) {
        t.draw(cv);
        return;
      }
    }
  }
}

void xyscan(Tracer& t, float z0) {
  const Mapval& z = t.map;
  const int nc = z.ncol, nr = z.nrow;
  auto low = [&](int i, int j) { return z(i, j) < z0; };
  t.curves.nmark = 0;
  t.marks_full = false;
  t.state.phase = 0;
  for (int i = 1; i <= nc - 1; ++i)
    if (low(i, 1) && !low(i + 1, 1)) start(t, z0, i + 1, 1, -1, 0);
  for (int j = 1; j <= nr - 1; ++j)
    if (low(nc, j) && !low(nc, j + 1)) start(t, z0, nc, j + 1, 0, -1);
  for (int c = nc; c >= 2; --c)
    if (low(c, nr) && !low(c - 1, nr)) start(t, z0, c - 1, nr, 1, 0);
  for (int r = nr; r >= 2; --r)
    if (low(1, r) && !low(1, r - 1)) start(t, z0, 1, r - 1, 0, 1);
  t.state.phase = 1;
  for (int j = 2; j <= nr - 1; ++j)
    for (int i = 1; i <= nc - 1; ++i)
      if (low(i, j) && !low(i + 1, j) && !marked(t.curves, 400 * (i + 1) + j))
        start(t, z0, i + 1, j, -1, 0);
}

}  // namespace zent

#include "plot/contour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <utility>
#include <vector>

namespace zent {
namespace {

using Point = std::pair<float, float>;
using Curve = std::vector<Point>;

Mapval make_map(int ncol, int nrow, const std::function<float(int, int)>& z) {
  Mapval m;
  m.reserve();
  m.ncol = ncol;
  m.nrow = nrow;
  for (int j = 1; j <= nrow; ++j)
    for (int i = 1; i <= ncol; ++i) m(i, j) = z(i, j);
  return m;
}

// Every curve of the level, its pieces joined (a piece starts at the last point of the
// one before); `pieces` counts the calls of the drawing routine.
std::vector<Curve> trace(const Mapval& m, float z0, int* pieces = nullptr,
                         std::string* log = nullptr) {
  Curves cv;
  Interp st;
  std::vector<Curve> out;
  std::vector<Curve> raw;
  std::ostringstream messages;
  Tracer t{m, cv, st,
           [&](const Curves& c) {
             Curve piece;
             for (int n = 0; n < c.npts; ++n) piece.emplace_back(c.x[n], c.y[n]);
             raw.push_back(piece);
           },
           messages};
  // A long curve comes in pieces within one trace: join them by their shared point.
  xyscan(t, z0);
  for (const Curve& p : raw) {
    if (!out.empty() && !out.back().empty() && !p.empty() && p.front() == out.back().back() &&
        out.back().size() >= kMaxPts - 1)
      out.back().insert(out.back().end(), p.begin() + 1, p.end());
    else
      out.push_back(p);
  }
  if (pieces) *pieces = static_cast<int>(raw.size());
  if (log) *log = messages.str();
  return out;
}

// The map along a cell edge, or along a cell diagonal through the cell centre (the
// mean of the four corners), at the point p; false when p lies on neither.
bool value_at(const Mapval& m, Point p, float& v) {
  constexpr float kTol = 1.0e-4f;
  const float x = p.first, y = p.second;
  const int i = static_cast<int>(std::floor(x + kTol));
  const int j = static_cast<int>(std::floor(y + kTol));
  float fx = x - static_cast<float>(i), fy = y - static_cast<float>(j);
  if (std::fabs(fx) < kTol) fx = 0.0f;
  if (std::fabs(fy) < kTol) fy = 0.0f;
  if (i < 1 || j < 1 || i > m.ncol || j > m.nrow) return false;
  if (fx == 0.0f && fy == 0.0f) {
    v = m(i, j);
    return true;
  }
  if (fx == 0.0f) {
    v = m(i, j) + fy * (m(i, j + 1) - m(i, j));
    return true;
  }
  if (fy == 0.0f) {
    v = m(i, j) + fx * (m(i + 1, j) - m(i, j));
    return true;
  }
  const float a = (m(i, j) + m(i + 1, j) + m(i, j + 1) + m(i + 1, j + 1)) / 4.0f;
  auto diagonal = [a](float from, float to, float s) {
    return s <= 0.5f ? from + (a - from) * 2.0f * s : a + (to - a) * 2.0f * (s - 0.5f);
  };
  if (std::fabs(fx - fy) < kTol) {
    v = diagonal(m(i, j), m(i + 1, j + 1), fx);
    return true;
  }
  if (std::fabs(fx + fy - 1.0f) < kTol) {
    v = diagonal(m(i + 1, j), m(i, j + 1), fy);
    return true;
  }
  return false;
}

double cross(Point o, Point a, Point b) {
  return static_cast<double>(a.first - o.first) * static_cast<double>(b.second - o.second) -
         static_cast<double>(a.second - o.second) * static_cast<double>(b.first - o.first);
}

// True when the segments ab and cd cross at a point inside both.
bool segments_cross(Point a, Point b, Point c, Point d) {
  const double d1 = cross(a, b, c), d2 = cross(a, b, d);
  const double d3 = cross(c, d, a), d4 = cross(c, d, b);
  constexpr double kEps = 1.0e-9;
  return ((d1 > kEps && d2 < -kEps) || (d1 < -kEps && d2 > kEps)) &&
         ((d3 > kEps && d4 < -kEps) || (d3 < -kEps && d4 > kEps));
}

bool closed(const Curve& c) { return c.size() > 2 && c.front() == c.back(); }

bool on_edge(const Mapval& m, Point p) {
  return p.first <= 1.0f || p.second <= 1.0f || p.first >= static_cast<float>(m.ncol) ||
         p.second >= static_cast<float>(m.nrow);
}

// The properties every traced curve has: its points lie where the interpolated map
// equals the level, and it never crosses itself.
void check_curves(const Mapval& m, float z0, const std::vector<Curve>& curves) {
  for (const Curve& c : curves) {
    for (const Point& p : c) {
      float v = 0.0f;
      ASSERT_TRUE(value_at(m, p, v))
          << "point (" << p.first << ", " << p.second << ") is on no cell edge or diagonal";
      EXPECT_NEAR(v, z0, 1.0e-3f * (1.0f + std::fabs(z0)))
          << "at (" << p.first << ", " << p.second << ")";
    }
    for (std::size_t a = 0; a + 1 < c.size(); ++a)
      for (std::size_t b = a + 2; b + 1 < c.size(); ++b) {
        if (a == 0 && b + 2 == c.size() && closed(c)) continue;  // they meet at the start
        EXPECT_FALSE(segments_cross(c[a], c[a + 1], c[b], c[b + 1]))
            << "segments " << a << " and " << b << " cross";
      }
  }
}

TEST(Contour, CurvesOfSmallMaps) {
  struct Case {
    const char* name;
    int ncol, nrow;
    std::function<float(int, int)> z;
    float level;
    int closed_curves;
    int open_curves;
  };
  auto spike = [](int i, int j) { return (i == 3 && j == 3) ? 10.0f : 0.0f; };
  // Cell (3,3)-(4,4) has two opposite high corners; its centre is 4.5.
  auto saddle = [](int i, int j) {
    if (i == 3 && j == 3) return 10.0f;
    if (i == 4 && j == 4) return 8.0f;
    return 0.0f;
  };
  auto ramp = [](int i, int) { return static_cast<float>(i); };
  // A high ring around a low centre: two closed curves of one level.
  auto ring = [](int i, int j) {
    const int r = std::max(std::abs(i - 5), std::abs(j - 5));
    return (r == 2 || r == 3) ? 5.0f : 0.0f;
  };
  auto blob = [](int i, int j) {
    const float dx = static_cast<float>(i) - 7.3f, dy = static_cast<float>(j) - 6.6f;
    return std::exp(-(dx * dx + 1.7f * dy * dy) / 12.0f);
  };
  const Case kCases[] = {
      {"isolated spike", 5, 5, spike, 5.0f, 1, 0},
      {"level equal to the spike: the spike counts as high", 5, 5, spike, 10.0f, 1, 0},
      {"saddle with a high centre joins the corners", 6, 6, saddle, 4.0f, 1, 0},
      {"saddle with a low centre keeps them apart", 6, 6, saddle, 5.0f, 2, 0},
      {"ramp: one curve from edge to edge", 5, 4, ramp, 2.5f, 0, 1},
      {"ring", 9, 9, ring, 2.0f, 2, 0},
      {"blob, low level", 15, 13, blob, 0.1f, 1, 0},
      {"blob, high level", 15, 13, blob, 0.9f, 1, 0},
      {"blob cut by the edge", 9, 13, blob, 0.3f, 0, 1},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    const Mapval m = make_map(k.ncol, k.nrow, k.z);
    const std::vector<Curve> curves = trace(m, k.level);
    int nclosed = 0, nopen = 0;
    for (const Curve& c : curves) {
      if (closed(c)) {
        ++nclosed;
      } else {
        ++nopen;
        EXPECT_TRUE(on_edge(m, c.front()));
        EXPECT_TRUE(on_edge(m, c.back()));
      }
    }
    EXPECT_EQ(nclosed, k.closed_curves);
    EXPECT_EQ(nopen, k.open_curves);
    check_curves(m, k.level, curves);
  }
}

// On maps of random values every level gives curves whose points lie on the level
// (none extrapolated out of its cell) and that never cross themselves, saddles or not.
TEST(Contour, RandomMapsGiveSoundCurves) {
  unsigned state = 12345u;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return static_cast<float>((state >> 8) & 0xffffu) / 65536.0f;
  };
  for (int map = 0; map < 6; ++map) {
    std::vector<float> values;
    for (int n = 0; n < 12 * 10; ++n) values.push_back(next());
    const Mapval m = make_map(12, 10, [&](int i, int j) { return values[(j - 1) * 12 + i - 1]; });
    for (float level : {0.2f, 0.45f, 0.5f, 0.7f}) {
      SCOPED_TRACE(::testing::Message() << "map " << map << " level " << level);
      check_curves(m, level, trace(m, level));
    }
  }
}

// A curve longer than the point list is drawn in pieces that join into one closed
// curve, instead of stopping the run.
TEST(Contour, LongCurveIsDrawnInPieces) {
  const Mapval m = make_map(300, 300, [](int i, int j) {
    const float dx = static_cast<float>(i) - 150.5f, dy = static_cast<float>(j) - 150.0f;
    return 140.0f - std::sqrt(dx * dx + dy * dy);
  });
  int pieces = 0;
  const std::vector<Curve> curves = trace(m, 0.0f, &pieces);
  ASSERT_EQ(curves.size(), 1u);
  EXPECT_GT(pieces, 1);
  EXPECT_GT(curves[0].size(), static_cast<std::size_t>(kMaxPts));
  EXPECT_TRUE(closed(curves[0]));
  check_curves(m, 0.0f, curves);
}

}  // namespace
}  // namespace zent

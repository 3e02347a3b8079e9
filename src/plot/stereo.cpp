#include "plot/stereo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "crystal/spgtab.h"
#include "driver/core/messages.h"
#include "plot/annotate.h"

namespace zent {

namespace {

constexpr float kDegree = 0.0174532925f;  // acos(-1) / 180 in single precision

// Both angle and index count from 1. A start of 20 with a step of 10 gives 50 at index 4.
float grid_value(const Slimtz& s, int angle, int index) {
  return s.angbeg[angle - 1] + static_cast<float>(index - 1) * s.anginc[angle - 1];
}

float last_value(const Slimtz& s, int angle) { return grid_value(s, angle, s.ngrid[angle - 1]); }

// The edge offset: 5 degrees on rotation maps, 0.03 on translation-function maps.
float edge_offset(const SectionFrame& f) { return f.tfmap ? 0.03f : 5.0f; }

struct PagePoint {
  float x;
  float y;
};

PagePoint on_page(RunContext& run, const SectionFrame& f, float u, float v) {
  float x = 0.0f, y = 0.0f;
  place(run, f, u, v, x, y);
  return {page_x(run.plotss, x), page_y(run.plotss, y)};
}

// Degrees of a direction, in [0, 360).
float direction_angle(float dx, float dy) {
  // atan2 gives negative angles below the horizontal, so a direction straight down comes out as
  // -90 and is returned as 270.
  float a = std::atan2(dy, dx) / kDegree;
  if (a < 0.0f) a += 360.0f;
  return a;
}

// Whether a text has been written at the page point p already (a point the text
// points to from its anchor, which tells both where it stands and which way it goes).
// A polar section whose phi range passes 180 degrees folds the second hemisphere onto
// the first (phi and 360 - phi project to one point), and so do the meridians phi and
// phi + 360: the values and titles of the folded half would print on top of those of
// the first, so only the first half is labelled.
bool written(std::vector<PagePoint>& at, PagePoint p) {
  constexpr float kNear = 1.0f / 72.0f;  // one point
  for (const PagePoint& q : at)
    if (std::fabs(q.x - p.x) < kNear && std::fabs(q.y - p.y) < kNear) return true;
  at.push_back(p);
  return false;
}

// One tick from the current point at p toward the page point `end`, with its value
// when labelled and no value has been written there yet.
void tick(Canvas& c, PagePoint p, PagePoint end, bool labelled, float value,
          std::vector<PagePoint>& values) {
  float dx = (end.x - p.x) * 72.0f;
  float dy = (end.y - p.y) * 72.0f;
  const float len = std::sqrt(dx * dx + dy * dy);
  if (len < 0.1f) return;
  const float want = labelled ? 7.0f : 5.0f;
  dx *= want / len;
  dy *= want / len;
  c.mark();
  c.rline(dx, dy);
  if (!labelled || written(values, {p.x + dx / 72.0f, p.y + dy / 72.0f})) {
    c.back();
    return;
  }
  float a = direction_angle(dx, dy);
  Anchor anchor = Anchor::kLeft;
  if (a >= 90.0f && a < 270.0f) {  // keep the value upright: read it from its end
    a += 180.0f;
    anchor = Anchor::kRight;
  }
  if (a >= 360.0f) a -= 360.0f;
  const std::string text = form("(F7.2)", value);
  const std::string_view trimmed = std::string_view(text).substr(text.find_first_not_of(' '));
  if (std::fabs(a) < 2.0f || std::fabs(a - 180.0f) < 2.0f) {
    c.rmove(0.0f, -2.0f);
    c.text(trimmed, anchor);
  } else {
    c.save();
    c.rotate(a);
    c.rmove(0.0f, -2.0f);
    c.text(trimmed, anchor);
    c.restore();
  }
  c.back();
}

// The title of an edge, from the page point p pointing toward `toward`; none where a
// title points the same way already (the point it points to tells it).
void edge_title(Canvas& c, PagePoint p, PagePoint toward, bool tfmap, std::string_view title,
                std::vector<PagePoint>& titles) {
  if (written(titles, toward)) return;
  c.move(p.x, p.y);
  float dx = (toward.x - p.x) * 72.0f;
  float dy = (toward.y - p.y) * 72.0f;
  const float len = std::sqrt(dx * dx + dy * dy);
  if (len <= 0.1f) return;
  dx *= 36.0f / len;
  dy *= 36.0f / len;
  c.rmove(dx, dy);
  float a = direction_angle(dx, dy);
  a = (a > 0.0f && a <= 180.0f) ? a - 90.0f : a + 90.0f;
  c.save();
  if (tfmap)
    c.font(Font::kText, 14);
  else
    c.font(Font::kSymbol, 10);
  c.rotate(a);
  c.rmove(0.0f, -2.0f);
  c.text(title, Anchor::kCentre);
  c.restore();
}

// along_phi matters on polar maps only; elsewhere the one-based angle picks the name, so 2 gives
// "b" on a translation-function map and "q2" on an Eulerian one, where the Symbol font shows q as
// theta.
std::string edge_name(const RunContext& run, const SectionFrame& f, int angle, bool along_phi) {
  if (f.tfmap) return std::string(1, "abc"[angle - 1]);
  if (f.polar) return along_phi ? "j" : "y";  // phi and psi in the Symbol font
  (void)run;
  return form("('q',I1)", angle);  // theta 1..3
}

// Folds an angle to (-180, 180].
float reduced(float a) {
  // fmod keeps the sign of its argument, hence the first correction: -190 becomes 170, 270 becomes
  // -90 and -180 becomes 180.
  a = std::fmod(a, 360.0f);
  if (a < 0.0f) a += 360.0f;
  if (a > 180.0f) a -= 360.0f;
  return a;
}

// The crystal axes at the special points of a polar self-rotation map.
void axis_labels(RunContext& run, Canvas& c, const SectionFrame& f) {
  const Slimtz& s = run.slimtz;
  const float e = edge_offset(f);
  const float psi1 = grid_value(s, f.down, 1);
  const float psi2 = last_value(s, f.down);
  const bool p0 = psi1 < e;
  const bool p180 = std::fabs(180.0f - psi2) < e;
  bool q0 = false, q180 = false, q90 = false;
  if (psi1 <= 90.0f && 90.0f <= psi2) {
    // A point of the equator is on the section when its phi, or the same phi turned by
    // whole turns, lies in the phi range: within e of an end for the X axis, anywhere
    // for the third axis, which phi = 90 and phi = 270 both project to the centre.
    const float phi1 = grid_value(s, f.across, 1), phi2 = last_value(s, f.across);
    const float lo = std::min(phi1, phi2), hi = std::max(phi1, phi2);
    auto covers = [&](float at, float slack) {
      const float first = at + 360.0f * std::ceil((lo - slack - at) / 360.0f);
      return slack > 0.0f ? first < hi + slack : first <= hi;
    };
    const float end1 = std::fabs(reduced(phi1)), end2 = std::fabs(reduced(phi2));
    q0 = end1 < e || end2 < e || covers(0.0f, e);
    q180 = end1 > 180.0f - e || end2 > 180.0f - e || covers(180.0f, e);
    q90 = covers(90.0f, 0.0f) || covers(270.0f, 0.0f);
  }
  if (!(p0 || p180 || q0 || q180 || q90)) return;
  c.font(Font::kBoldItalic, 14);
  std::array<int, 2> laue{};
  gtlaue(run, laue);
  const bool xzk = run.angtyp.polcnv.view() == "XZK";
  const std::string_view ortcod = run.angtyp.ortcod.view();
  // Directions of the orthogonal frame: 1 X, 2 Y, 3 Z, negative for the opposite.
  const int pole = xzk ? 3 : 2;
  const int side = xzk ? 2 : 3;
  auto label = [&](float phi, float psi, float ox, float oy, int direction) {
    const PagePoint p = on_page(run, f, phi, psi);
    c.move(p.x + ox, p.y + oy);
    std::string_view name = crystal_axis(ortcod, direction, laue[0]);
    if (direction == 2 && xzk && ortcod == "CXCAZ") {
      const int l = laue[0];
      name = (l == 2 || (l >= 4 && l <= 6) || l == 11 || l == 12) ? "a//" : "a";
    }
    if (!name.empty()) c.text(name, Anchor::kCentre);
  };
  if (p0)
    label(0.0f, 0.0f, 0.0f, 0.3f, pole);
  else if (p180)
    label(0.0f, 180.0f, 0.0f, -0.3f, -pole);
  if (q0)
    label(0.0f, 90.0f, 0.3f, -0.3f, 1);
  else if (q180)
    label(180.0f, 90.0f, -0.3f, -0.3f, -1);
  if (q90) label(90.0f, 90.0f, 0.2f, -0.3f, side);
}

}  // namespace

void stproj(float phi, float psi, float& x, float& y) {
  const float sphi = std::sin(phi * kDegree);
  const float spsi = std::sin(psi * kDegree);
  // The third component of the unit direction, sin(phi) sin(psi), sets the divisor, and its
  // absolute value folds the two hemispheres together. For phi = 90, psi = 45 the divisor is
  // 1.7071, giving x = 0 and y = 0.4142.
  const float w = 1.0f + std::fabs(sphi * spsi);
  x = spsi * std::cos(phi * kDegree) / w;
  y = std::cos(psi * kDegree) / w;
}

void stproj(RunContext& run, float phi, float psi, float& x, float& y) {
  // The convention is only checked here. Both accepted ones project alike and differ in which
  // orthogonal axes the pole and the centre stand for.
  const std::string_view conv = run.angtyp.polcnv.view();
  if (conv != "XZK" && conv != "XYK")
    fatal(run,
          "(/,' STPROJ> *Fatal* ','Unrecognized ',A,' angle convention ',A,/,' PROGRAM ABORT')",
          "Polar", run.angtyp.polcnv);
  stproj(phi, psi, x, y);
}

SectionFrame section_frame(const RunContext& run, int across, int down) {
  SectionFrame f;
  f.across = across;
  f.down = down;
  f.tfmap = run.tfuncn.ntfun > 0;
  // A real-space rotation map is no polar map of rotation axes: straight coordinates.
  const bool realspace = run.miscel.nrsrf > 0;
  f.polar = !f.tfmap && !realspace && run.angtyp.santyp.view() == "P";
  return f;
}

void place(RunContext& run, const SectionFrame& f, float u, float v, float& x, float& y) {
  if (f.polar) {
    stproj(run, u, v, x, y);
  } else if (f.tfmap) {
    // Fractions are scaled by the number of grid points, so 0.25 on a grid of 80 lies at 20.
    x = u * static_cast<float>(run.slimtz.ngrid[f.across - 1]);
    y = v * static_cast<float>(run.slimtz.ngrid[f.down - 1]);
  } else {
    x = u;
    y = v;
  }
}

std::string_view crystal_axis(std::string_view ortcod, int direction, int laue) {
  const bool in_2456 = laue == 2 || (laue >= 4 && laue <= 6) || laue == 11 || laue == 12;
  const bool in_2_12 = laue >= 2 && laue <= 12;
  const bool neg = direction < 0;
  auto pick = [neg](std::string_view plus, std::string_view minus) { return neg ? minus : plus; };
  const int axis = neg ? -direction : direction;
  if (ortcod == "BYBCX") {
    if (axis == 1) return pick("a*", "-a*");
    if (axis == 2) return pick("b", "-b");
    if (axis == 3) return in_2_12 ? pick("c", "-c") : pick("c//", "-c//");
  } else if (ortcod == "AXABZ") {
    if (axis == 1) return pick("a", "-a");
    if (axis == 2) {
      // Together with in_2456 this divides codes 2 to 12: 7 gives b*, 11 gives b, while 1 or 14
      // falls through to b//.
      if (laue == 3 || (laue >= 7 && laue <= 10)) return pick("b*", "-b*");
      return in_2456 ? pick("b", "-b") : pick("b//", "-b//");
    }
    if (axis == 3) return pick("c*", "-c*");
  } else if (ortcod == "CZBCX") {
    if (axis == 1) return pick("a*", "-a*");
    if (axis == 2) return in_2_12 ? pick("b", "-b") : pick("b//", "-b//");
    if (axis == 3) return pick("c", "-c");
  } else if (ortcod == "CXCAZ") {
    if (axis == 1) return pick("c", "-c");
    if (axis == 2) {
      // Code 2 has to be tested first because in_2_12 contains it too and would give a.
      if (laue == 2) return pick("a*", "-a*");
      return in_2_12 ? pick("a", "-a") : pick("a//", "-a//");
    }
    if (axis == 3) return in_2456 ? pick("b", "-b") : pick("b*", "-b*");
  }
  return {};
}

void border(RunContext& run, Canvas& c, const SectionFrame& f, int interval) {
  const Slimtz& s = run.slimtz;
  const float e = edge_offset(f);
  const int na = s.ngrid[f.across - 1];
  const int nd = s.ngrid[f.down - 1];
  const float a1 = grid_value(s, f.across, 1), a2 = last_value(s, f.across);
  const float d1 = grid_value(s, f.down, 1), d2 = last_value(s, f.down);
  c.pen(0.5f);
  c.font(Font::kText, 6);
  std::vector<PagePoint> values, titles;

  // Edges: 0 and 1 run across at the first and last down value, 2 and 3 run down at the
  // first and last across value. Near a pole of a polar map the psi edges get no ticks.
  for (int edge = 0; edge < 4; ++edge) {
    const bool along = edge < 2;
    const int n = along ? na : nd;
    bool ticks = true;
    if (f.polar && edge == 0 && d1 < e) ticks = false;
    if (f.polar && edge == 1 && d2 > 180.0f - e) ticks = false;
    for (int t = 1; t <= n; ++t) {
      float u, v, ue, ve;
      if (along) {
        u = ue = grid_value(s, f.across, t);
        v = edge == 0 ? d1 : d2;
        ve = edge == 0 ? d1 - e : d2 + e;
      } else {
        v = ve = grid_value(s, f.down, t);
        u = edge == 2 ? a1 : a2;
        ue = edge == 2 ? a1 - e : a2 + e;
      }
      const PagePoint p = on_page(run, f, u, v);
      if (t == 1)
        c.move(p.x, p.y);
      else
        c.line(p.x, p.y);
      if (ticks) tick(c, p, on_page(run, f, ue, ve), t % interval == 1, along ? u : v, values);
    }
    c.stroke();
  }

  // Edge titles at the middle of each edge. A polar section folds a phi range of more
  // than a half turn onto its first half turn: the middle of that half is the middle
  // of what is drawn.
  const float am = f.polar && a2 - a1 > 180.0f ? a1 + 90.0f : 0.5f * (a1 + a2);
  const float dm = 0.5f * (d1 + d2);
  if (!f.polar || d1 > e)
    edge_title(c, on_page(run, f, am, d1), on_page(run, f, am, d1 - e), f.tfmap,
               edge_name(run, f, f.across, true), titles);
  if (!f.polar || 180.0f - e > d2)
    edge_title(c, on_page(run, f, am, d2), on_page(run, f, am, d2 + e), f.tfmap,
               edge_name(run, f, f.across, true), titles);
  edge_title(c, on_page(run, f, a1, dm), on_page(run, f, a1 - e, dm), f.tfmap,
             edge_name(run, f, f.down, false), titles);
  edge_title(c, on_page(run, f, a2, dm), on_page(run, f, a2 + e, dm), f.tfmap,
             edge_name(run, f, f.down, false), titles);

  if (f.polar && !run.cntrol.lcros) axis_labels(run, c, f);
}

void stnett(RunContext& run, Canvas& c, const SectionFrame& f, int interval) {
  const Slimtz& s = run.slimtz;
  // The thin pen and the dash pattern are confined to the net by this save and the restore at the
  // end.
  c.save();
  c.pen(0.1f);
  c.dash("1 2");
  for (int family = 0; family < 2; ++family) {
    const bool const_across = family == 0;
    const int nlines = s.ngrid[(const_across ? f.across : f.down) - 1];
    const int npoints = s.ngrid[(const_across ? f.down : f.across) - 1];
    for (int l = 1; l <= nlines; ++l) {
      if (l % interval != 1) continue;
      auto at = [&](int t) {
        const float u = const_across ? grid_value(s, f.across, l) : grid_value(s, f.across, t);
        const float v = const_across ? grid_value(s, f.down, t) : grid_value(s, f.down, l);
        return on_page(run, f, u, v);
      };
      // Projected grid lines are curved, so they are drawn through every grid point; on straight
      // maps the two end points are enough.
      if (f.polar) {
        for (int t = 1; t <= npoints; ++t) {
          const PagePoint p = at(t);
          if (t == 1)
            c.move(p.x, p.y);
          else
            c.line(p.x, p.y);
        }
        c.stroke();
      } else {
        const PagePoint p = at(1), q = at(npoints);
        c.move(p.x, p.y);
        c.line(q.x, q.y);
      }
    }
    // The straight lines of a family are collected and stroked together. This must come before the
    // restore, which would bring back the earlier pen, dash and path.
    if (!f.polar) c.stroke();
  }
  c.restore();
}

}  // namespace zent

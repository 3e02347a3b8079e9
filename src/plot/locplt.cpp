#include "plot/locplt.h"

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "driver/core/messages.h"
#include "geometry/matrix.h"
#include "geometry/rotation.h"
#include "plot/annotate.h"

namespace zent {

namespace {

const Text<40> kPsFile{"stereo.ps"};

constexpr float kRadius = 3.2f;  // of the net, inches
constexpr float kTolerance = 5.0f;

// The rotation angles of 6-, 5-, 4-, 3- and 2-fold axes.
constexpr float kFoldAngles[5] = {60.0f, 72.0f, 90.0f, 120.0f, 180.0f};
constexpr int kFolds[5] = {6, 5, 4, 3, 2};

float deg() { return std::acos(-1.0f) / 180.0f; }

// An axis direction on the unit disc: the two hemispheres folded onto one disc, the
// same projection for both polar conventions.
void project(float phi, float psi, float& x, float& y) {
  const float p = phi * deg();
  const float s = psi * deg();
  const float w = 1.0f + std::fabs(std::sin(p) * std::sin(s));
  x = std::sin(s) * std::cos(p) / w;
  y = std::cos(s) / w;
}

struct Page {
  float xc, yc;
  float px(float x, float r = kRadius) const { return xc + r * x; }
  float py(float y, float r = kRadius) const { return yc + r * y; }
  // Page position of an axis direction.
  void at(float phi, float psi, float& x, float& y) const {
    project(phi, psi, x, y);
    x = px(x);
    y = py(y);
  }
};

// A difference of two angles, folded into [0, 180].
float angle_gap(float a, float b) {
  float d = std::fabs(std::fmod(a - b, 360.0f));
  if (d > 180.0f) d = 360.0f - d;
  return d;
}

void net(Canvas& c, const Page& g) {
  c.pen(0.1f);
  float x, y;
  // Meridians every 5 degrees; phi = 0 and 180 make the rim of the disc.
  for (int i = 1; i <= 37; ++i) {
    const float phi = static_cast<float>(i - 1) * 5.0f;
    if (i == 1 || i == 37) {
      c.dash("");
      c.pen(0.2f);
    } else {
      c.dash("1 2");
      c.pen(0.1f);
    }
    for (int j = 1; j <= 37; ++j) {
      g.at(phi, static_cast<float>(j - 1) * 5.0f, x, y);
      if (j == 1)
        c.move(x, y);
      else
        c.line(x, y);
    }
    c.stroke();
  }
  // Parallels every 5 degrees.
  c.dash("1 2");
  c.pen(0.1f);
  for (int i = 1; i <= 37; ++i) {
    const float psi = static_cast<float>(i - 1) * 5.0f;
    for (int j = 1; j <= 37; ++j) {
      g.at(static_cast<float>(j - 1) * 5.0f, psi, x, y);
      if (j == 1)
        c.move(x, y);
      else
        c.line(x, y);
    }
    c.stroke();
  }
  c.dash("");
}

// The label of an equator mark in the narrowest field that holds it.
std::string degree_label(int v) {
  if (v >= 0 && v <= 9) return form("(I1)", v);
  if (v >= -9 && v <= 99) return form("(I2)", v);
  if (v >= -99 && v <= 999) return form("(I3)", v);
  return form("(I4)", v);
}

void degree_marks(Canvas& c, const Page& g, bool xyk) {
  const float rad = 180.0f / std::acos(-1.0f);
  c.font(Font::kText, 8);
  float x, y, ux, uy;
  // psi along the phi = 0 rim, written outward along the radius.
  for (int j = 1; j <= 19; ++j) {
    const float psi = static_cast<float>(j - 1) * 10.0f;
    project(0.0f, psi, ux, uy);
    const float a = std::atan2(uy, ux) * rad;
    g.at(0.0f, psi, x, y);
    c.move(x, y);
    c.save();
    c.rotate(a);
    c.rmove(5.0f, -2.0f);
    c.text(form("(I3)", static_cast<int>(psi + 0.5f)), Anchor::kLeft);
    c.restore();
  }
  c.stroke();
  // psi along the phi = 180 rim, ending at the rim.
  for (int j = 2; j <= 18; ++j) {
    const float psi = static_cast<float>(j - 1) * 10.0f;
    project(180.0f, psi, ux, uy);
    float a = std::atan2(uy, ux) * rad;
    if (a < 0.0f) a += 360.0f;
    a -= 180.0f;
    g.at(180.0f, psi, x, y);
    c.move(x, y);
    c.save();
    c.rotate(a);
    c.rmove(-5.0f, -2.0f);
    c.text(form("(I3)", static_cast<int>(psi + 0.5f)), Anchor::kRight);
    c.restore();
  }
  c.stroke();
  // phi along the equator. With XYK the axes are drawn with phi in 180 .. 360, and the
  // one at phi' lands where phi = 360 - phi' would: each mark carries the phi of the
  // axes drawn there, -phi, so that the equator reads 180, -170 ... -10, 0 from its left
  // end (180 at the left rim, 0 at the right).
  for (int j = 1; j <= 19; ++j) {
    float phi = static_cast<float>(j - 1) * 10.0f;
    g.at(phi, 90.0f, x, y);
    if (xyk) phi = j == 19 ? 180.0f : -phi;
    c.move(x, y);
    c.save();
    c.rotate(90.0f);
    float dy = -3.0f;
    if (j == 1) dy = xyk ? -8.0f : 2.0f;
    if (j == 19) dy = xyk ? 2.0f : -8.0f;
    c.rmove(0.0f, dy);
    c.text(degree_label(nint(static_cast<double>(phi))), Anchor::kCentre);
    c.restore();
  }
  c.stroke();
}

// The arrows of increasing psi and phi and the names of the orthogonal axes (XYK).
void arrows(Canvas& c, const Page& g, bool xyk) {
  if (!xyk) {
    c.font(Font::kText, 11);
    return;
  }
  c.font(Font::kSymbol, 12);
  c.pen(0.5f);
  // psi: an arc outside the rim, clockwise from 80 to 60 degrees about the centre.
  const float r = kRadius + 0.4f;
  float ux, uy;
  project(0.0f, 10.0f, ux, uy);
  c.move(g.px(ux, r), g.py(uy, r));
  const float d = std::acos(-1.0f) / 180.0f;
  for (int t = 80; t >= 60; --t) {
    const float a = static_cast<float>(t) * d;
    c.line(g.xc + r * std::cos(a), g.yc + r * std::sin(a));
  }
  c.mark();
  c.rline(-4.0f, 0.5f);
  c.back();
  c.mark();
  c.rline(-3.0f, 3.5f);
  c.back();
  c.rmove(7.0f, -4.0f);
  c.text("y", Anchor::kLeft);
  c.stroke();
  // phi: an arrow below the equator near its right end, pointing the way phi grows
  // on the equator's marks (toward 0 = 360 at the right rim).
  float x, y;
  g.at(-17.5f, 90.0f, x, y);
  c.move(x, y - 0.1f);
  g.at(-2.5f, 90.0f, x, y);
  c.line(x, y - 0.1f);
  c.mark();
  c.rline(-5.0f, -1.0f);
  c.back();
  c.rline(-5.0f, 1.0f);
  g.at(-10.0f, 90.0f, x, y);
  c.move(x, y - 0.25f);
  c.text("j", Anchor::kLeft);
  c.stroke();
  // The orthogonal axes: Z out of the drawing at the centre, X right, Y up.
  c.font(Font::kText, 11);
  c.move(g.xc, g.yc);
  c.rmove(0.0f, -15.0f);
  c.text("Z", Anchor::kCentre);
  c.move(g.xc + kRadius + 0.35f, g.yc);
  c.rmove(0.0f, -3.0f);
  c.text("X", Anchor::kCentre);
  c.move(g.xc, g.yc + kRadius + 0.3f);
  c.text("Y", Anchor::kCentre);
  c.stroke();
}

struct Axis {
  float phi, psi, kappa;
};

// One symbol per distinct local axis of rho L_k rho^T.
void local_axes(RunContext& run, Canvas& c, const Page& g, const Mat3& rho, bool xyk) {
  const Loksym& l = run.loksym;
  c.font(Font::kText, 4);
  Mat3 rt;
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) rt[a][b] = rho[b][a];
  std::vector<Axis> drawn;
  for (int k = 1; k <= l.nlocal; ++k) {
    Mat3 t, m;
    matmpy(rho, l.rotmat[k - 1], t);
    matmpy(t, rt, m);
    float a[3] = {-1000.0f, 0.0f, 0.0f};
    extract_angles('P', run.angtyp.polcnv.view(), m, a);
    float phi = a[0], psi = a[1], kappa = a[2];
    int fold = 0;
    for (int s = 0; s < 5 && fold == 0; ++s)
      if (angle_gap(kappa, kFoldAngles[s]) <= kTolerance) fold = kFolds[s];
    if (fold == 0) continue;  // the identity has no axis to draw
    // Every axis on the upper half of the net, the rotation then taken the other way.
    if ((!xyk && phi > 180.0f) || (xyk && phi < 180.0f)) {
      phi += xyk ? 180.0f : -180.0f;
      psi = 180.0f - psi;
      kappa = -kappa;
    }
    bool same = false;
    for (const Axis& d : drawn) {
      if (angle_gap(phi, d.phi) > kTolerance || angle_gap(psi, d.psi) > kTolerance ||
          angle_gap(kappa, d.kappa) > kTolerance)
        continue;
      const float r = static_cast<float>(nint(static_cast<double>(kappa / d.kappa)));
      if (std::fabs(kappa - r * d.kappa) > kTolerance)
        fatal(run, "(/,' LOCPLT> *Fatal* ','Strange Rotation Angles ',2F10.3,/,' PROGRAM ABORT')",
              kappa, d.kappa);
      same = true;
      break;
    }
    if (same) continue;
    drawn.push_back({phi, psi, kappa});
    float x, y;
    g.at(phi, psi, x, y);
    c.move(x, y);
    c.symbol(fold);
    // An axis on the rim of the disc is drawn at both of its ends.
    float p = std::fmod(phi, 360.0f);
    if (p < 0.0f) p += 360.0f;
    if (p > 180.0f) p -= 360.0f;
    if (std::fabs(p) < 2.0f || std::fabs(180.0f - std::fabs(p)) < 2.0f) {
      g.at(std::fmod(p + 180.0f, 360.0f), 180.0f - psi, x, y);
      c.move(x, y);
      c.symbol(fold);
    }
  }
}

void caption(RunContext& run, Canvas& c, const Page& g, int n) {
  const AngleList& lr = run.shouit.locrls;
  c.font(Font::kText, 10);
  float y = g.yc - kRadius - 1.0f;
  c.move(g.xc, y);
  c.text(run.lunits.header.view().substr(0, 100), Anchor::kCentre);
  y -= 0.4f;
  c.move(2.0f, y);
  c.text(form("('Rotation Angle : ',3F10.2)", lr.ang[n]), Anchor::kLeft);
  y -= 0.2f;
  c.move(2.0f, y);
  c.text(form("('Angle Type : ',A,', Convention : ',A,'.')", lr.code[n].view().substr(0, 1),
              lr.code[n].view().substr(1, 3)),
         Anchor::kLeft);
  y -= 0.2f;
  c.move(2.0f, y);
  c.text(form("('Polar Angle Convention : ',A,'.')", run.angtyp.polcnv), Anchor::kLeft);
}

void check_convention(RunContext& run) {
  const std::string_view conv = run.angtyp.polcnv.view();
  if (conv != "XZK" && conv != "XYK")
    fatal(run, "(/,' LOCPLT> *Fatal* ','Unknown ',A,' Angle Type <',A,'>',/,' PROGRAM ABORT')",
          "Polar", conv);
}

}  // namespace

void locplt_pages(RunContext& run, Canvas& c) {
  check_convention(run);
  Plotss& p = run.plotss;
  p.pgxcen = 4.25f;
  p.pgycen = 6.2f;
  const Page g{p.pgxcen, p.pgycen};
  const bool xyk = run.angtyp.polcnv.view() == "XYK";
  for (int n = 0; n < run.shouit.locrls.n; ++n) {
    net(c, g);
    degree_marks(c, g, xyk);
    arrows(c, g, xyk);
    local_axes(run, c, g, run.shouit.locrls.mat[n], xyk);
    caption(run, c, g, n);
    c.page();
  }
}

void locplt(RunContext& run) {
  check_convention(run);
  const std::string name(kPsFile.trimmed());
  std::ofstream out(run_file(run, name));
  if (!out)
    fatal(run, "(/,' LOCPLT> *Fatal* ','Error ',A,' PostScript file ',A,/,' PROGRAM ABORT')",
          "Opening", kPsFile);
  PsCanvas ps(out, name, run.folder);
  psinit(run, ps, 0);
  locplt_pages(run, ps);
  ps.trailer();
  out.close();
  if (!out)
    fatal(run, "(/,' LOCPLT> *Fatal* ','Error ',A,' PostScript file ',A,/,' PROGRAM ABORT')",
          "Writing", kPsFile);
  const bool svg = ps.finish_svg();
  run.results.plots.push_back({name, ps.svg_files()});
  if (!svg)
    put(run.log(), "(' LOCPLT> *Warning* ','Error writing the SVG file ',A)", ps.svg_file());
}

}  // namespace zent

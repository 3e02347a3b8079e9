#include "rotation/gfunc.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "crystal/cell.h"
#include "driver/core/messages.h"
#include "reflections/shells.h"

namespace zent {

float twopi_single() { return static_cast<float>(2.0 * std::acos(-1.0)); }

// At x = 0 this is 0/0, so callers put in the limit 1 themselves. For small x the two terms of the
// difference nearly cancel.
float gfun(float x) {
  const double xd = static_cast<double>(x);
  const float s = static_cast<float>(std::sin(xd));
  const float c = static_cast<float>(std::cos(xd));
  return 3.0f * (s - x * c) / (x * x * x);
}

void gtgfun(RunContext& run) {
  Geegee& g = run.geegee;
  const float r = run.slimtz.radint;
  const float twopi = twopi_single();
  // 399 steps span (2/r)^2, so the last of the 400 entries falls on H r = 2; for r = 30 the step
  // is 0.004444 / 399 = 1.114E-5. rotfu1 divides by the same step to find its entry.
  g.gstep = (2.0f / r) * (2.0f / r) / 399.0f;
  g.gtable[0] = 1.0f;
  for (int i = 2; i <= kGtableN; ++i) {
    float h = std::sqrt(static_cast<float>(i - 1) * g.gstep);
    float u = h * r;
    g.gtable[i - 1] = gfun(twopi * u);
  }
  nupage(run);
  put(run.prt(), "(/,/,5X,'The G function values are obtained by table ','look-up',/)");
  put(run.prt(),
      "(10X,'The G function is sampled on a grid of ',E12.4,' in H**2,  for a total of ',I4,' grid points',/)",
      g.gstep, kGtableN);
  put(run.prt(),
      "(10X,'This, coupled with a search radius of ',F5.1,' Angstroms, produces a maximum value of H*radius of ',F5.2,/,/)",
      r, 2.0f);
  put(run.prt(), "(10X,'The first',I5,' G function table values ','follow',/,/)", 100);
  put(run.prt(), "(10X,10F8.4)", std::span<const float>(g.gtable, 100));
}

void gtggrd(RunContext& run) {
  Geegee& g = run.geegee;
  const int* box = run.slimtz.boxsiz;
  const float r = run.slimtz.radint;
  const float twopi = twopi_single();
  for (int c = 0; c < 3; ++c) g.gorign[c] = -0.5f * static_cast<float>(box[c]);
  g.ggrid.assign(static_cast<std::size_t>(kGgridN) * kGgridN * kGgridN, 0.0f);
  g.gdist.clear();
  if (integration_region(run).metric) gtgdst(run);
  const int n1 = 10 * box[0] + 1, n2 = 10 * box[1] + 1, n3 = 10 * box[2] + 1;
  // The offsets are (i - 1) 0.1 + gorign, formed from the node's distance to the centre
  // so that mirror nodes get offsets of exactly opposite sign and hold the same G.
  const int centre[3] = {fine_centre(box[0]), fine_centre(box[1]), fine_centre(box[2])};
  for (int k = 1; k <= n3; ++k) {
    for (int j = 1; j <= n2; ++j) {
      for (int i = 1; i <= n1; ++i) {
        float v1 = static_cast<float>(i - centre[0]) * 0.1f;
        float v2 = static_cast<float>(j - centre[1]) * 0.1f;
        float v3 = static_cast<float>(k - centre[2]) * 0.1f;
        float d2 = 0.0f;
        gtdist(run, v1, v2, v3, d2, 1);
        float x = twopi * r * std::sqrt(d2);
        g.ggrid[static_cast<std::size_t>((i - 1) + kGgridN * ((j - 1) + kGgridN * (k - 1)))] =
            x < 0.001f ? 1.0f : gfun(x);
      }
    }
  }
  nupage(run);
  put(run.prt(), "(/,5X,'Calculation of the G Function Values ',/,/)");
  put(run.prt(),
      "(10X,'The G function values are sampled on a grid of ',F5.2,' in h, k, and l within the interpolation box',/,/,10X,'The radius of ','integration is ',F8.2,' Angstroms.')",
      0.1f, r);
  // A box of nodes around the central section, k across and h down.
  const int m = 10 * box[2] / 2 + 1;
  const int h0 = std::max(1, 10 * box[0] / 2 - 6), h1 = std::min(10 * box[0] / 2 + 8, n1);
  const int k0 = std::max(1, 10 * box[1] / 2 - 6), k1 = std::min(10 * box[1] / 2 + 8, n2);
  put(run.prt(),
      "(/,/,10X,'Dumping of a Box around the Central Section ','(l = ',I2,' with k across and h down)',/)",
      m);
  std::vector<int> knodes;
  for (int j = k0; j <= k1; ++j) knodes.push_back(j);
  put(run.prt(), "(13X,15(I5,2X))", knodes);
  for (int i = h0; i <= h1; ++i) {
    std::vector<Value> row{i};
    for (int j = k0; j <= k1; ++j) row.emplace_back(g.ggrid_at(i, j, m));
    run.prt() << format_records(layout_of("(10X,I3,15F7.3)"), row);
  }
}

float g_at_offset(const RunContext& run, int i, int j, int k) {
  return g_at_offset(run.celdim.rmetr[0], run.slimtz.radint, i, j, k);
}

float g_at_offset(const float rmetr[6], float radint, int i, int j, int k) {
  const float s2 = gtresl(rmetr, i, j, k);
  const float x = twopi_single() * radint * std::sqrt(s2);
  if (x < 0.01f) return 1.0f;
  const double xd = static_cast<double>(x);
  return static_cast<float>(3.0 * (std::sin(xd) - xd * std::cos(xd)) / std::pow(xd, 3.0));
}

void filbox(RunContext& run) {
  Geegee& g = run.geegee;
  const int* box = run.slimtz.boxsiz;
  const float r = run.slimtz.radint;
  for (int a = 1; a <= box[0]; ++a)
    for (int b = 1; b <= box[1]; ++b)
      for (int c = 1; c <= box[2]; ++c)
        g.gbox[a - 1][b - 1][c - 1] =
            g_at_offset(run, a - box[0] / 2 - 1, b - box[1] / 2 - 1, c - box[2] / 2 - 1);
  nupage(run);
  put(run.prt(),
      "(/,/,5X,'The G function Values in the Integration Box ','(Radius= ',F7.2,') --',/,/,12X,'L sections, with H across')",
      r);
  for (int c = 1; c <= box[2]; ++c) {
    put(run.prt(), "(/,15X,'Section L = ',I2,/)", c);
    for (int b = 1; b <= box[1]; ++b) {
      std::vector<float> row;
      for (int a = 1; a <= box[0]; ++a) row.push_back(g.gbox[a - 1][b - 1][c - 1]);
      put(run.prt(), "(15X,15F10.5)", row);
    }
  }
}

IntegrationRegion integration_region(const RunContext& run) {
  IntegrationRegion reg;
  const Spgcym& sg = run.spgcym;
  bool permutes = true, keeps_l = true;
  for (int s = 0; s < sg.nsym(1); ++s) {
    const int(&r)[3][3] = sg.symr[0][s];
    for (int i = 0; i < 3; ++i) {
      int nonzero = 0;
      for (int j = 0; j < 3; ++j) {
        if (r[i][j] == 0) continue;
        ++nonzero;
        if (std::abs(r[i][j]) != 1) permutes = false;
      }
      if (nonzero != 1) permutes = false;
    }
    if (r[0][2] != 0 || r[1][2] != 0 || r[2][0] != 0 || r[2][1] != 0) keeps_l = false;
  }
  // Operators that mix l with h and k as well come only from unusual symmetry cards;
  // there the box is kept.
  if (permutes || !keeps_l) return reg;
  const float* m = run.celdim.rmetr[0];
  const int* box = run.slimtz.boxsiz;
  const int half = std::max(box[0] / 2, box[1] / 2);
  const float astar = std::sqrt(m[0]), bstar = std::sqrt(m[1]);
  reg.metric = true;
  reg.radius = (static_cast<float>(half) + 0.5f) * std::min(astar, bstar);
  reg.edge = std::max(astar, bstar);
  // The disc's half-widths along h and k in index units (the ellipse
  // m0 u^2 + m1 v^2 + m5 u v = radius^2), for the largest rim of a term (2E-3 edges
  // beyond the radius), plus the distance of h' from its nearest point (one half, and
  // the rounding of the tie rule, well below 1E-3).
  const double det = 4.0 * static_cast<double>(m[0]) * static_cast<double>(m[1]) -
                     static_cast<double>(m[5]) * static_cast<double>(m[5]);
  const double rim = static_cast<double>(reg.radius) + 2.0e-3 * static_cast<double>(reg.edge);
  reg.uwidth = static_cast<float>(std::sqrt(4.0 * static_cast<double>(m[1]) / det));
  reg.vwidth = static_cast<float>(std::sqrt(4.0 * static_cast<double>(m[0]) / det));
  const double widest = rim * static_cast<double>(std::max(reg.uwidth, reg.vwidth));
  reg.reach = static_cast<int>(std::ceil(widest + 0.501));
  return reg;
}

void gtgdst(RunContext& run) {
  fill_gdist(run.geegee, integration_region(run), run.celdim.rmetr[0], run.slimtz.boxsiz[2],
             run.slimtz.radint);
}

void fill_gdist(Geegee& g, const IntegrationRegion& reg, const float m[6], int lbox, float r) {
  // The farthest point: the rim in the plane, plus the farthest layer (half the box and
  // one half along l, with rounding), by the triangle inequality.
  const float layers = static_cast<float>(lbox / 2) + 0.501f;
  const float top = reg.radius * 1.001f + 2.0e-3f * reg.edge + layers * std::sqrt(m[2]);
  g.gdstep = top * top * 1.01f / static_cast<float>(kGdistN);
  g.gdist.assign(kGdistN + 2, 1.0f);
  const float twopi = twopi_single();
  for (int i = 1; i <= kGdistN; ++i) {
    const float x = twopi * r * std::sqrt(static_cast<float>(i) * g.gdstep);
    g.gdist[static_cast<std::size_t>(i)] = x < 0.001f ? 1.0f : gfun(x);
  }
  g.gdist[kGdistN + 1] = g.gdist[kGdistN];
}

}  // namespace zent

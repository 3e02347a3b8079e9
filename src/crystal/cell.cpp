#include "crystal/cell.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>

#include "driver/core/messages.h"
#include "geometry/matrix.h"

namespace zent {

namespace {

constexpr char kCrystalLetters[] = "ABC";

std::string_view crystal_letter(int icrys) { return {&kCrystalLetters[icrys - 1], 1}; }

float degree() { return std::acos(-1.0f) / 180.0f; }

// 1 - cos^2 a - cos^2 b - cos^2 g + 2 cos a cos b cos g: (V / abc)^2 of a cell.
float volume_radicand(float ca, float cb, float cg) {
  return 1.0f - ca * ca - cb * cb - cg * cg + 2.0f * ca * cb * cg;
}

// A cell that no crystal can have would turn every later resolution and matrix into
// NaN: edges must be positive, angles strictly between 0 and 180 degrees, and the three
// angles must span a volume.
void check_cell(RunContext& run, int icrys) {
  const float* p = run.celdim.cell[icrys - 1];
  const float deg = degree();
  bool ok = p[0] > 0.0f && p[1] > 0.0f && p[2] > 0.0f;
  for (int i = 3; i < 6; ++i) ok = ok && p[i] > 0.0f && p[i] < 180.0f;
  ok = ok &&
       volume_radicand(std::cos(p[3] * deg), std::cos(p[4] * deg), std::cos(p[5] * deg)) > 1.0e-6f;
  if (!ok) {
    fatal(
        run,
        "(/,' GTCELL> *Fatal* ','Impossible unit cell for Crystal ',A,' :',6F10.3,/,' PROGRAM ABORT')",
        crystal_letter(icrys), std::span<const float>(p, 6));
  }
}

// The rhombohedral convention needs the threefold height t = sqrt(1 - 4 sin^2(alpha/2)/3)
// to be real and non-zero, that is alpha below 120 degrees.
void check_rhombohedral(RunContext& run, int icrys) {
  if (run.angtyp.ortcod.view() == "Y3XYC" && !(run.celdim.cell[icrys - 1][3] < 120.0f)) {
    fatal(
        run,
        "(/,' GTCELL> *Fatal* ','Convention Y3XYC needs alpha below 120 degrees for Crystal ',A,/,' PROGRAM ABORT')",
        crystal_letter(icrys));
  }
}

}  // namespace

void recell(RunContext& run, int icrys) {
  if (icrys < 1 || icrys > 3) {
    fatal(run, "(/,' RECELL> *Fatal* ','Unknown Crystal Number ',I4,/,' PROGRAM ABORT')", icrys);
  }
  Celdim& cd = run.celdim;
  const float* p = cd.cell[icrys - 1];
  float* r = cd.rcell[icrys - 1];
  const float deg = degree();
  const float ca = std::cos(p[3] * deg);
  const float cb = std::cos(p[4] * deg);
  const float cg = std::cos(p[5] * deg);
  const float sa = std::sin(p[3] * deg);
  const float sb = std::sin(p[4] * deg);
  const float sg = std::sin(p[5] * deg);
  const float v = p[0] * p[1] * p[2] * std::sqrt(volume_radicand(ca, cb, cg));
  if (icrys == 2) cd.volb = v;
  r[0] = p[1] * p[2] * sa / v;
  r[1] = p[0] * p[2] * sb / v;
  r[2] = p[0] * p[1] * sg / v;
  // Rounding must not carry a cosine of a valid cell past +-1.
  auto angle = [deg](float c) { return std::acos(std::clamp(c, -1.0f, 1.0f)) / deg; };
  r[3] = angle((cb * cg - ca) / (sb * sg));
  r[4] = angle((cg * ca - cb) / (sg * sa));
  r[5] = angle((ca * cb - cg) / (sa * sb));
}

void gtcell(RunContext& run, int icrys) {
  if (icrys < 1 || icrys > 3) {
    put(run.prt(), "(/,' GTCELL> *Fatal* ','Unknow Crystal Number',I4,/,' PROGRAM ABORT')", icrys);
    endgam(run, 1);
  }
  Celdim& cd = run.celdim;
  float* p = cd.cell[icrys - 1];
  float* r = cd.rcell[icrys - 1];
  float* rm = cd.rmetr[icrys - 1];
  float* dm = cd.dmetr[icrys - 1];
  const float deg = degree();

  // Angles of magnitude up to 1 are cosines.
  for (int i = 3; i < 6; ++i) {
    if (std::fabs(p[i]) <= 1.0f) p[i] = std::acos(p[i]) / deg;
  }
  check_cell(run, icrys);
  recell(run, icrys);
  // A first edge below 1 Angstrom means the cell was given in reciprocal units.
  if (p[0] < 1.0f) {
    for (int i = 0; i < 6; ++i) std::swap(p[i], r[i]);
    if (icrys == 2) cd.volb = 1.0f / cd.volb;
  }
  check_rhombohedral(run, icrys);

  for (int i = 0; i < 3; ++i) {
    rm[i] = r[i] * r[i];
    r[i + 3] = std::cos(r[i + 3] * deg);
    if (std::fabs(r[i + 3]) < 0.0001f) r[i + 3] = 0.0f;
  }
  rm[3] = 2.0f * r[1] * r[2] * r[3];
  rm[4] = 2.0f * r[0] * r[2] * r[4];
  rm[5] = 2.0f * r[0] * r[1] * r[5];
  for (int i = 3; i < 6; ++i) {
    if (std::fabs(rm[i]) < 1.0e-6f) rm[i] = 0.0f;
  }
  for (int i = 0; i < 3; ++i) dm[i] = p[i] * p[i];
  dm[3] = 2.0f * p[1] * p[2] * std::cos(p[3] * deg);
  dm[4] = 2.0f * p[0] * p[2] * std::cos(p[4] * deg);
  dm[5] = 2.0f * p[0] * p[1] * std::cos(p[5] * deg);
  for (int i = 3; i < 6; ++i) {
    if (std::fabs(dm[i]) < 0.01f) dm[i] = 0.0f;
  }

  if (icrys > 1) nupage(run);
  put(run.prt(), "(/,/,5X,'Unit Cell Parameters for Crystal ',A)", crystal_letter(icrys));
  put(run.prt(), "(/,/,9X,'Unit       Cell Dimensions : ',6F12.3)", std::span<const float>(p, 6));
  put(run.prt(), "(/,9X,'Reciprocal Cell Dimensions : ',3F12.7,3F12.5)",
      std::span<const float>(r, 6));
  put(run.prt(), "(/,9X,'Reciprocal Cell Squared    : ',6F12.8)", std::span<const float>(rm, 6));
}

bool ortho_matrix(const float cell[6], const float rcos[3], std::string_view code, float m[3][3]) {
  const float deg = degree();
  const float a = cell[0];
  const float b = cell[1];
  const float c = cell[2];
  float cosd[3];
  float sind[3];
  float sinr[3];
  for (int i = 0; i < 3; ++i) {
    cosd[i] = std::cos(cell[i + 3] * deg);
    if (std::fabs(cosd[i]) < 0.001f) cosd[i] = 0.0f;
    sind[i] = std::sqrt(1.0f - cosd[i] * cosd[i]);
    sinr[i] = std::sqrt(1.0f - rcos[i] * rcos[i]);
  }
  const float ca = cosd[0], cb = cosd[1], cg = cosd[2];
  const float sa = sind[0], sb = sind[1], sg = sind[2];
  // The columns of M are the cell edges a, b and c in the Cartesian frame.
  auto set = [m](int col, float x, float y, float z) {
    m[0][col] = x;
    m[1][col] = y;
    m[2][col] = z;
  };
  if (code == "AXABZ") {  // a along X, a x b along Z
    set(0, a, 0.0f, 0.0f);
    set(1, b * cg, b * sg, 0.0f);
    set(2, c * cb, -c * sb * rcos[0], c * sb * sinr[0]);
  } else if (code == "BYBCX") {  // b along Y, b x c along X
    set(0, a * sg * sinr[1], a * cg, -a * sg * rcos[1]);
    set(1, 0.0f, b, 0.0f);
    set(2, 0.0f, c * ca, c * sa);
  } else if (code == "CZBCX") {  // c along Z, b x c along X
    set(0, a * sb * sinr[2], -a * sb * rcos[2], a * cb);
    set(1, 0.0f, b * sa, b * ca);
    set(2, 0.0f, 0.0f, c);
  } else if (code == "CXCAZ") {  // c along X, c x a along Z
    set(0, a * cb, a * sb, 0.0f);
    set(1, b * ca, -b * sa * rcos[2], b * sa * sinr[2]);
    set(2, c, 0.0f, 0.0f);
  } else if (code == "Y3XYC") {
    // Rhombohedral cell: the threefold axis a + b + c along Y, c in the XY plane.
    const float root3 = 1.7320508f;
    const float s = std::sin(cell[3] * deg / 2.0f);
    const float t = std::sqrt(1.0f - 4.0f * s * s / 3.0f);
    set(0, a * s / root3, a * t, a * s);
    set(1, a * s / root3, a * t, -a * s);
    set(2, -2.0f * a * s / root3, a * t, 0.0f);
  } else {
    return false;
  }
  return true;
}

void gtomdm(RunContext& run, int icrys) {
  const bool quiet = icrys < 0;
  const int c = quiet ? -icrys : icrys;
  if (c < 1 || c > 3) {
    fatal(run, "(/,' GTOMDM> *Fatal* ','Unknown Crystal Number ',I4,/,' PROGRAM ABORT')", c);
  }
  const Celdim& cd = run.celdim;
  const Text<5>& code = run.angtyp.ortcod;
  float m[3][3];
  if (!ortho_matrix(cd.cell[c - 1], &cd.rcell[c - 1][3], code.view(), m)) {
    fatal(run, "(/,' GTOMDM> *Fatal* ','Unknown orthogonalization code ',A,/,' PROGRAM ABORT')",
          code);
  }
  // Every crystal's matrix is inverted at some point (B's and C's now, A's when peaks are
  // listed or pre-rotated): a cell too unequal in its edges for that is refused before the
  // search, not after it.
  if (!invertible(m)) {
    fatal(
        run,
        "(/,' GTOMDM> *Fatal* ','Orthogonalization matrix of crystal ',A,' cannot be inverted',' (edges too unequal)',/,' GTOMDM> ','Cell :',6F10.3,/,' PROGRAM ABORT')",
        crystal_letter(c), std::span<const float>(cd.cell[c - 1], 6));
  }
  Mat3& keep = c == 1 ? run.miscel.aortho : (c == 2 ? run.miscel.bdeort : run.miscel.cdeort);
  if (c == 1) {
    matcpy(m, keep);
  } else {
    matinv(run, m, keep);
  }
  if (quiet) return;
  if (c == 1) {
    put(run.prt(), "(/,/,5X,'Orthogonalization Matrix for Crystal A (','Convention : ',A,')')",
        code);
  } else if (c == 2) {
    put(run.prt(), "(/,/,5X,'De-orthogonalization Matrix for Crystal B (','Convention : ',A,')')",
        code);
  } else {
    put(run.prt(), "(/,/,5X,'De-orthogonalization Matrix for Crystal C (','Convention : ',A,')')",
        code);
  }
  put(run.prt(), "(/,/,10X,3(3F11.6,3X))", std::span<const float>(&keep[0][0], 9));
}

float gtresl(const float rmetr[6], int h, int k, int l) {
  const auto fh = static_cast<float>(h);
  const auto fk = static_cast<float>(k);
  const auto fl = static_cast<float>(l);
  const float s = fh * fh * rmetr[0] + fk * fk * rmetr[1] + fl * fl * rmetr[2] +
                  fk * fl * rmetr[3] + fh * fl * rmetr[4] + fh * fk * rmetr[5];
  return s < 0.0f ? 0.0f : s;
}

void gtresl(RunContext& run, int h, int k, int l, float& s, int icrys) {
  if (icrys < 1 || icrys > 3) {
    fatal(run, "(/,' GTRESL> *Fatal* ','Unknown crystal number ',I4,/,' PROGRAM ABORT')", icrys);
  }
  s = gtresl(run.celdim.rmetr[icrys - 1], h, k, l);
}

void gtdist(RunContext& run, float x, float y, float z, float& s, int icrys) {
  if (icrys < 1 || icrys > 3) {
    fatal(run, "(/,' GTDIST> *Fatal* ','Unknown crystal number ',I4,/,' PROGRAM ABORT')", icrys);
  }
  const float* r = run.celdim.rmetr[icrys - 1];
  s = x * x * r[0] + y * y * r[1] + z * z * r[2];
  if (r[3] != 0.0f) s += y * z * r[3];
  if (r[4] != 0.0f) s += x * z * r[4];
  if (r[5] != 0.0f) s += x * y * r[5];
  if (s < 0.0f) s = 0.0f;
}

void cmplet(RunContext& run, int n, int icrys) {
  if (icrys < 1 || icrys > 3) {
    fatal(run, "(/,' CMPLET> *Fatal* ','Unrecognized Crystal Name',/,' PROGRAM ABORT')");
  }
  const float* r = run.celdim.rcell[icrys - 1];
  const float w = volume_radicand(r[3], r[4], r[5]);
  if (w <= 0.0f)
    fatal(run, "(/,' CMPLET> *Fatal* ','Zero reciprocal cell volume',/,' PROGRAM ABORT')");
  const float vstar = std::sqrt(w) * r[0] * r[1] * r[2];
  if (vstar <= 0.0f)
    fatal(run, "(/,' CMPLET> *Fatal* ','Zero reciprocal cell volume',/,' PROGRAM ABORT')");
  // Reflections in the shell between the two limits: the volume of the shell of
  // reciprocal space over that of the reciprocal cell, halved for Friedel pairs and
  // divided among the symmetry operators.
  const float dh = run.acryst.reshig;
  const float dl = run.acryst.reslow;
  const float nposs = (12.5664f * (1.0f / (dh * dh * dh) - 1.0f / (dl * dl * dl)) / 3.0f) / vstar *
                      0.5f / static_cast<float>(run.spgcym.nsym(icrys));
  float pct = 0.0f;
  if (nposs > 0.0f) {
    pct = std::min(100.0f * static_cast<float>(n) / nposs, 100.0f);
  } else if (n > 0) {
    pct = 100.0f;  // an empty shell: every reflection read is more than expected
  }
  put(run.prt(),
      "(19X,'This accounts for about ',F5.1,'% of the ','possible reflections (assuming Primitive lattice)',/)",
      pct);
}

}  // namespace zent

/*
 * Computes the rotation that turns direction A onto direction B and prints a report of it. Each
 * direction is first brought to fractional and orthogonal form, then the polar angles of B are
 * stored, and the angle between the two orthogonal vectors decides whether to go on. If they are
 * not nearly parallel or antiparallel, their cross product gives the axis from which the matrix is
 * built. Input, results and the on/off switch are shared through the run context, so the
 * directions and both crystal matrices must be set before the call.
 */
#include "localsym/rotpre.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>

#include "driver/core/layout.h"
#include "driver/core/messages.h"
#include "geometry/matrix.h"
#include "geometry/rotation.h"
#include "geometry/trig.h"

namespace zent {

namespace {

float rad_to_deg() { return 180.0f / std::acos(-1.0f); }

[[noreturn]] void zero_norm(RunContext& run) {
  fatal(run, "(/,' ROTPRE> *Fatal* ','Vector norm is 0.0',/,' PROGRAM ABORT')");
}

// Does not return, which is why polar_angles may leave x and y unset in its last branch.
[[noreturn]] void bad_convention(RunContext& run) {
  fatal(run,
        "(/,' ROTPRE> *Fatal* ','Unrecognized ',A,' angle ','convention > ',A,/,' PROGRAM ABORT')",
        "Polar", run.angtyp.polcnv);
}

// A third value such as -999 marks the polar form; the first two values are then phi and psi in
// degrees.
bool given_as_polar(const float d[3]) { return d[2] < -900.0f; }

// One direction: its fractional form (frac) and its vector in the orthogonal frame
// (orth), from the three given values and the crystal's two matrices.
void direction(RunContext& run, const float given[3], const Mat3& ortho, const Mat3& deortho,
               float frac[3], float orth[3]) {
  if (!given_as_polar(given)) {
    // Fractional input is kept as given; only the polar form is rescaled below.
    std::copy(given, given + 3, frac);
    matvec(ortho, frac, orth);
    return;
  }
  float sphi, cphi, spsi, cpsi;
  sincosd(given[0], sphi, cphi);
  sincosd(given[1], spsi, cpsi);
  const std::string_view conv = run.angtyp.polcnv.view();
  // XZK measures psi from z and phi from x towards y. XYK measures psi from y and phi from x
  // towards -z, so phi 90, psi 90 is y in the first and -z in the second. polar_angles inverts
  // these same formulas, so the two must change together.
  if (conv == "XZK") {
    orth[0] = spsi * cphi;
    orth[1] = spsi * sphi;
    orth[2] = cpsi;
  } else if (conv == "XYK") {
    orth[0] = spsi * cphi;
    orth[1] = cpsi;
    orth[2] = -spsi * sphi;
  } else {
    bad_convention(run);
  }
  // Fractional components scaled so that the smallest significant one is 1.
  const float v[3] = {100.0f * orth[0], 100.0f * orth[1], 100.0f * orth[2]};
  // The factor of 100 lifts the components above the 0.1 cut-off used next: x in a cubic cell of
  // edge 50 gives 2 rather than 0.02.
  matvec(deortho, v, frac);
  float s = 9999.0f;
  // Components up to 0.1 count as rounding residue and cannot become the divisor. Magnitudes are
  // compared, so signs survive the scaling: (2, 0, 0) becomes (1, 0, 0).
  for (int i = 0; i < 3; ++i)
    if (std::fabs(frac[i]) > 0.1f) s = std::min(s, std::fabs(frac[i]));
  for (int i = 0; i < 3; ++i) frac[i] /= s;
}

float norm2(const float v[3]) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }

// Polar angles, in the current convention, of a unit vector.
void polar_angles(RunContext& run, const float u[3], float& phi, float& psi) {
  const float d = rad_to_deg();
  const std::string_view conv = run.angtyp.polcnv.view();
  float x, y;  // the two components that give phi
  if (conv == "XZK") {
    // Rounding can push a unit vector's component just past 1, where acos would give NaN; hence
    // the clamp.
    psi = std::acos(std::clamp(u[2], -1.0f, 1.0f)) * d;
    x = u[0], y = u[1];
  } else if (conv == "XYK") {
    psi = std::acos(std::clamp(u[1], -1.0f, 1.0f)) * d;
    x = u[0], y = -u[2];
  } else {
    bad_convention(run);
  }
  // Close to the pole phi is poorly determined, so it is set to 0 when both components are under
  // 0.05.
  phi = (std::fabs(x) < 0.05f && std::fabs(y) < 0.05f) ? 0.0f : std::atan2(y, x) * d;
}

// A view of the nine contiguous elements, not a copy; the matrix must outlive it.
std::span<const float> rows(const Mat3& m) { return {&m[0][0], 9}; }

}  // namespace

void rotpre(RunContext& run) {
  Proret& p = run.proret;
  const Miscel& m = run.miscel;
  // Crystal A: orthogonalization M2 and its inverse; crystal B: de-orthogonalization M1
  // and its inverse.
  Mat3 a_deortho, b_ortho;
  matinv(run, m.aortho, a_deortho);
  matinv(run, m.bdeort, b_ortho);

  float a[3], b[3];
  direction(run, p.prdira, m.aortho, a_deortho, p.prfraa, a);
  // The matrices swap roles against the call for A, because crystal B is stored de-orthogonalizing
  // and its inverse orthogonalizes.
  direction(run, p.prdirb, b_ortho, m.bdeort, p.prfrab, b);

  if (given_as_polar(p.prdirb)) {
    // Polar input is already in the current convention, so it is passed on unchanged.
    p.prphi = p.prdirb[0];
    p.prpsi = p.prdirb[1];
  } else {
    const float nb = std::sqrt(norm2(b));
    // Written as a negation so that a NaN length is caught as well as zero.
    if (!(nb > 0.0f)) zero_norm(run);
    const float u[3] = {b[0] / nb, b[1] / nb, b[2] / nb};
    polar_angles(run, u, p.prphi, p.prpsi);
  }

  const float a2 = norm2(a), b2 = norm2(b);
  if (!(a2 > 0.0f) || !(b2 > 0.0f)) zero_norm(run);
  const float cosk = (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / std::sqrt(a2 * b2);
  const float kappa = std::acos(std::clamp(cosk, -1.0f, 1.0f)) * rad_to_deg();
  // Near 0 or 180 degrees the cross product is too short to fix an axis. The return comes after
  // the fractional directions and B's angles are stored, but before the matrix is built or a page
  // started.
  if (kappa <= 1.0f || kappa >= 179.0f) {
    put(run.log(),
        "(' ROTPRE> *Warning* ','The two input directions are ','co-linear. PREROT will not be done')");
    run.cntrol.lprer = 0;
    return;
  }

  // The axis of the smallest rotation taking A onto B: A x B.
  float n[3];
  // The order matters: x cross y is +z, a turn of +90 degrees from A to B, while B x A would
  // reverse the axis.
  veccrs(a, b, n);
  const float nn = std::sqrt(norm2(n));
  if (!(nn > 0.0f)) zero_norm(run);
  for (float& x : n) x /= nn;
  const float d = rad_to_deg();
  // These axis angles follow XZK whatever the current convention, as the report line says; only
  // B's angles use the current one.
  const float psi = std::acos(std::clamp(n[2], -1.0f, 1.0f)) * d;
  const float phi =
      (std::fabs(n[0]) < 0.05f && std::fabs(n[1]) < 0.05f) ? 0.0f : std::atan2(n[1], n[0]) * d;
  // polar1 works on copies, so the report prints the angles computed here.
  float t1 = phi, t2 = psi, t3 = kappa;
  polar1(Rot::kBuild, t1, t2, t3, p.prmat);

  nupage(run);
  std::ostream& out = run.prt();
  put(out, "(5X,'Calculating a Pre-rotation Matrix -- ',/,/)");
  const char* const kLetter[2] = {"A", "B"};
  const float* const given[2] = {p.prdira, p.prdirb};
  for (int c = 0; c < 2; ++c) {
    if (given_as_polar(given[c]))
      put(out,
          "(10X,'Input ',A,' Crystal Direction : Polar angles, ','Convention : ',A,'. Phi = ',F8.3,', Psi = ',F8.3)",
          kLetter[c], run.angtyp.polcnv, given[c][0], given[c][1]);
    else
      put(out, "(10X,'Input ',A,' Crystal Direction : ',3F10.4)", kLetter[c],
          std::span<const float>(given[c], 3));
  }
  put(out, "(/,/,10X,'Orthogonalization Convention : ',A,/)", run.angtyp.ortcod);
  put(out, "(10X,A,3(3F9.4,2X))", "A crystal   ortho- Matrix : ", rows(m.aortho));
  put(out, "(10X,A,3(3F9.4,2X))", "A crystal deortho- Matrix : ", rows(a_deortho));
  put(out, "(10X,A,3(3F9.4,2X))", "B crystal   ortho- Matrix : ", rows(b_ortho));
  put(out, "(10X,A,3(3F9.4,2X))", "B crystal deortho- Matrix : ", rows(m.bdeort));
  put(out, "(/,/,10X,'Input Directions in Fractional ','De-orthogonalized Coordinates',/)");
  put(out, "(10X,A,' Crystal : ',3F10.4)", "A", std::span<const float>(p.prfraa, 3));
  put(out, "(10X,A,' Crystal : ',3F10.4)", "B", std::span<const float>(p.prfrab, 3));
  put(out, "(/,/,10X,'Polar angle (XZK convention) to rotate ','direction A to B ',3F10.3)", phi,
      psi, kappa);
  put(out, "(/,/,10X,'The Pre-Rotation Matrix : ',3(3F9.4,2X))", rows(p.prmat));
  put(out,
      "(/,/,10X,'Further rotation should be carried out ','around Polar angle (',A,' convention)  Phi = ',F8.3,', Psi = ',F8.3)",
      run.angtyp.polcnv, p.prphi, p.prpsi);
}

}  // namespace zent

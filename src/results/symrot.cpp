/*
 * Carries the symmetry operators of crystals A and B from their fractional frames into the
 * orthogonal one and applies them to rotations. ortho_symmetry builds both operator lists once,
 * and related then combines one entry of each with a given rotation. The small helpers give the
 * listings their matrix rows, conventions and angles.
 */
#include "results/symrot.h"

#include "geometry/matrix.h"

namespace zent {

std::span<const float> rows(const Mat3& m) { return {&m[0][0], 9}; }

std::string_view convention_of(const RunContext& run, char type) {
  return type == 'E' ? run.angtyp.eulcnv.view() : run.angtyp.polcnv.view();
}

void angles_of(char type, std::string_view convention, const Mat3& r, float a[3]) {
  a[0] = -9999.0f;
  a[1] = 0.0f;
  a[2] = 0.0f;
  extract_angles(type, convention, r, a);
}

void integer_inverse(const int s[3][3], Mat3& out) {
  // Adjugate over the determinant; for a crystallographic rotation the determinant is
  // +-1 and the inverse is again an integer matrix.
  const int c00 = s[1][1] * s[2][2] - s[1][2] * s[2][1];
  const int c01 = s[1][2] * s[2][0] - s[1][0] * s[2][2];
  const int c02 = s[1][0] * s[2][1] - s[1][1] * s[2][0];
  const int det = s[0][0] * c00 + s[0][1] * c01 + s[0][2] * c02;
  const int adj[3][3] = {
      {c00, s[0][2] * s[2][1] - s[0][1] * s[2][2], s[0][1] * s[1][2] - s[0][2] * s[1][1]},
      {c01, s[0][0] * s[2][2] - s[0][2] * s[2][0], s[0][2] * s[1][0] - s[0][0] * s[1][2]},
      {c02, s[0][1] * s[2][0] - s[0][0] * s[2][1], s[0][0] * s[1][1] - s[0][1] * s[1][0]}};
  // With determinant +-1 the integer division is exact, a -1 merely flipping the signs. A zero
  // determinant is replaced by 1, which avoids a division by zero and leaves the adjugate as the
  // result.
  const int d = det == 0 ? 1 : det;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[i][j] = static_cast<float>(adj[i][j] / d);
}

void OrthoSymmetry::related(int ia, int ib, const Mat3& r, Mat3& out) const {
  Mat3 t;
  matmpy(b[static_cast<std::size_t>(ib - 1)].m, r, t);
  matmpy(t, a_inverse[static_cast<std::size_t>(ia - 1)].m, out);
}

OrthoSymmetry ortho_symmetry(RunContext& run) {
  const Miscel& mc = run.miscel;
  const Spgcym& sg = run.spgcym;
  Mat3 m2inv, m1inv;
  matinv(run, mc.aortho, m2inv);
  matinv(run, mc.bdeort, m1inv);
  OrthoSymmetry o;
  // Operator a = 1 ends up at index 0, matching the 1-based numbering that related expects. A's
  // operators are inverted here, B's are not.
  for (int a = 1; a <= sg.nsym(1); ++a) {
    Mat3 sinv, t;
    integer_inverse(sg.symr[0][a - 1], sinv);
    OrthoSymmetry::M x;
    matmpy(mc.aortho, sinv, t);
    matmpy(t, m2inv, x.m);
    o.a_inverse.push_back(x);
  }
  for (int b = 1; b <= sg.nsym(2); ++b) {
    Mat3 s, t;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) s[i][j] = static_cast<float>(sg.symr[1][b - 1][i][j]);
    OrthoSymmetry::M x;
    matmpy(m1inv, s, t);
    matmpy(t, mc.bdeort, x.m);
    o.b.push_back(x);
  }
  return o;
}

}  // namespace zent

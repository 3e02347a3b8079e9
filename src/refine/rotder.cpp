#include "refine/rotder.h"

#include "geometry/trig.h"

namespace zent {

namespace {

// The elementary rotation about axis k (0 x, 1 y, 2 z) by the angle with cosine c and
// sine s, and its derivative with respect to the angle.
void elementary(int k, float c, float s, Mat3& r) {
  const int i = (k + 1) % 3, j = (k + 2) % 3;
  for (auto& row : r)
    for (float& e : row) e = 0.0f;
  r[k][k] = 1.0f;
  r[i][i] = c;
  r[j][j] = c;
  r[j][i] = s;
  r[i][j] = -s;
}

void elementary_derivative(int k, float c, float s, Mat3& r) {
  const int i = (k + 1) % 3, j = (k + 2) % 3;
  for (auto& row : r)
    for (float& e : row) e = 0.0f;
  r[i][i] = -s;
  r[j][j] = -s;
  r[j][i] = c;
  r[i][j] = -c;
}

void product3(const Mat3& a, const Mat3& b, const Mat3& c, Mat3& out) {
  Mat3 ab;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      ab[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      out[i][j] = ab[i][0] * c[0][j] + ab[i][1] * c[1][j] + ab[i][2] * c[2][j];
}

// R = Rz(t1) Rm(t2) Rz(t3) with m the middle axis: each derivative replaces one factor
// by its derivative.
void euler_derivatives(int middle, const float a[3], Mat3 d[3]) {
  const int axis[3] = {2, middle, 2};
  Mat3 r[3], dr[3];
  for (int k = 0; k < 3; ++k) {
    float c, s;
    sincosd(a[k], s, c);
    elementary(axis[k], c, s, r[k]);
    elementary_derivative(axis[k], c, s, dr[k]);
  }
  product3(dr[0], r[1], r[2], d[0]);
  product3(r[0], dr[1], r[2], d[1]);
  product3(r[0], r[1], dr[2], d[2]);
}

// The rotation by kappa about the unit axis l,
//   R = cos(kappa) I + sin(kappa) [l]x + (1 - cos(kappa)) l l^T,
// so that dR/dkappa = -sin(kappa) I + cos(kappa) [l]x + sin(kappa) l l^T, and a change
// dl of the axis gives sin(kappa) [dl]x + (1 - cos(kappa)) (dl l^T + l dl^T).
// `axis` maps the components (a, b, p) of a convention, a = sin psi cos phi,
// b = sin psi sin phi, p = cos psi, to (l1, l2, l3).
void polar_derivatives(void (*axis)(float, float, float, float[3]), const float ang[3], Mat3 d[3]) {
  float cf, sf, cp, sp, c, s;
  sincosd(ang[0], sf, cf);
  sincosd(ang[1], sp, cp);
  sincosd(ang[2], s, c);
  const float t = 1.0f - c;
  float l[3], dphi[3], dpsi[3];
  axis(sp * cf, sp * sf, cp, l);
  axis(-sp * sf, sp * cf, 0.0f, dphi);
  axis(cp * cf, cp * sf, -sp, dpsi);
  auto axis_change = [&](const float dl[3], Mat3& out) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) out[i][j] = t * (dl[i] * l[j] + l[i] * dl[j]);
    out[1][0] += s * dl[2];
    out[0][1] -= s * dl[2];
    out[2][0] -= s * dl[1];
    out[0][2] += s * dl[1];
    out[2][1] += s * dl[0];
    out[1][2] -= s * dl[0];
  };
  axis_change(dphi, d[0]);
  axis_change(dpsi, d[1]);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) d[2][i][j] = s * l[i] * l[j] - (i == j ? s : 0.0f);
  d[2][1][0] += c * l[2];
  d[2][0][1] -= c * l[2];
  d[2][2][0] -= c * l[1];
  d[2][0][2] += c * l[1];
  d[2][2][1] += c * l[0];
  d[2][1][2] -= c * l[0];
}

// XZK: the pole is Z and phi runs from X toward Y.
void axis_xzk(float a, float b, float p, float l[3]) { l[0] = a, l[1] = b, l[2] = p; }
// XYK: the pole is Y and phi runs from X toward -Z.
void axis_xyk(float a, float b, float p, float l[3]) { l[0] = a, l[1] = p, l[2] = -b; }

}  // namespace

void euled1(const float a[3], Mat3 d[3]) { euler_derivatives(1, a, d); }
void euled2(const float a[3], Mat3 d[3]) { euler_derivatives(0, a, d); }
void polad1(const float a[3], Mat3 d[3]) { polar_derivatives(axis_xzk, a, d); }
void polad2(const float a[3], Mat3 d[3]) { polar_derivatives(axis_xyk, a, d); }

bool rotation_derivatives(char type, std::string_view convention, const float a[3], Mat3 d[3]) {
  switch (angle_routine(type, convention)) {
    case AngleRoutine::kEuler1:
      euled1(a, d);
      return true;
    case AngleRoutine::kEuler2:
      euled2(a, d);
      return true;
    case AngleRoutine::kPolar1:
      polad1(a, d);
      return true;
    case AngleRoutine::kPolar2:
      polad2(a, d);
      return true;
    case AngleRoutine::kNone:
      break;
  }
  return false;
}

}  // namespace zent

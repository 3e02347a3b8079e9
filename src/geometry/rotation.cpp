#include "geometry/rotation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "driver/core/layout.h"
#include "geometry/trig.h"

namespace zent {

namespace {

float deg_to_rad() { return std::acos(-1.0f) / 180.0f; }

float clamp1(float x) { return std::clamp(x, -1.0f, 1.0f); }

// An angle reduced to [0, 360); the offset of ten turns keeps a tiny negative angle
// from becoming 360 after the reduction.
float reduce360(float a) { return std::fmod(a + 3600.0f, 360.0f); }

// ---------------------------------------------------------------------------
// Eulerian angles

void build_zyz(float t1, float t2, float t3, Mat3& r) {
  float c1, s1, c2, s2, c3, s3;
  sincosd(t1, s1, c1);
  sincosd(t2, s2, c2);
  sincosd(t3, s3, c3);
  r[0][0] = c1 * c2 * c3 - s1 * s3;
  r[1][0] = c1 * s3 + s1 * c2 * c3;
  r[2][0] = -s2 * c3;
  r[0][1] = -c1 * c2 * s3 - s1 * c3;
  r[1][1] = c1 * c3 - s1 * c2 * s3;
  r[2][1] = s2 * s3;
  r[0][2] = c1 * s2;
  r[1][2] = s1 * s2;
  r[2][2] = c2;
}

void build_zxz(float t1, float t2, float t3, Mat3& r) {
  float c1, s1, c2, s2, c3, s3;
  sincosd(t1, s1, c1);
  sincosd(t2, s2, c2);
  sincosd(t3, s3, c3);
  r[0][0] = c1 * c3 - s1 * c2 * s3;
  r[1][0] = s1 * c3 + c1 * c2 * s3;
  r[2][0] = s2 * s3;
  r[0][1] = -s1 * c2 * c3 - c1 * s3;
  r[1][1] = c1 * c2 * c3 - s1 * s3;
  r[2][1] = s2 * c3;
  r[0][2] = s1 * s2;
  r[1][2] = -c1 * s2;
  r[2][2] = c2;
}

enum class Euler { kZyz, kZxz };

void extract_euler(Euler conv, const Mat3& r, float& t1, float& t2, float& t3) {
  const float f = deg_to_rad();
  const float c2 = clamp1(r[2][2]);
  const float b = std::acos(c2);
  const float s = std::sin(b);
  t2 = b / f;
  if (std::fabs(s) > 0.005f) {
    if (conv == Euler::kZyz) {
      t1 = std::atan2(r[1][2] / s, r[0][2] / s) / f;
      t3 = std::atan2(r[2][1] / s, -r[2][0] / s) / f;
    } else {
      t1 = std::atan2(r[0][2] / s, -r[1][2] / s) / f;
      t3 = std::atan2(r[2][0] / s, r[2][1] / s) / f;
    }
    t1 = reduce360(t1);
    t3 = reduce360(t3);
    return;
  }
  // theta2 at 0 or 180: only theta1 + theta3 (or theta1 - theta3) is defined.
  const float sigma = c2 >= 0.0f ? 1.0f : -1.0f;
  t2 = 90.0f - 90.0f * sigma;
  t3 = 0.0f;
  if (conv == Euler::kZyz)
    t1 = std::atan2(sigma * r[1][0], sigma * r[0][0]) / f;
  else
    t1 = std::atan2(r[1][0], r[0][0]) / f;
  t1 = reduce360(t1);
}

// ---------------------------------------------------------------------------
// Polar angles
//
// The rotation by kappa about the unit axis l is
//   R = cos(kappa) I + sin(kappa) [l]x + (1 - cos(kappa)) l l^T,
// so that R - R^T = 2 sin(kappa) [l]x and (R + R^T)/2 - cos(kappa) I =
// (1 - cos(kappa)) l l^T. The two conventions differ only in how the axis is
// described: by its component p along the pole (Z for XZK, Y for XYK) and its
// components a, b in the equatorial plane, a = sin psi cos phi, b = sin psi sin phi.

enum class Polar { kXzk, kXyk };

// The axis (l1, l2, l3) of a convention's (a, b, p), and back.
void axis_of(Polar conv, float a, float b, float p, float l[3]) {
  if (conv == Polar::kXzk) {
    l[0] = a, l[1] = b, l[2] = p;
  } else {
    l[0] = a, l[1] = p, l[2] = -b;
  }
}

void abp_of(Polar conv, const float l[3], float& a, float& b, float& p) {
  if (conv == Polar::kXzk) {
    a = l[0], b = l[1], p = l[2];
  } else {
    a = l[0], b = -l[2], p = l[1];
  }
}

void build_polar(Polar conv, float phi, float psi, float kappa, Mat3& r) {
  float sf, cf, sp, cp, s, c;
  sincosd(phi, sf, cf);
  sincosd(psi, sp, cp);
  sincosd(kappa, s, c);
  float l[3];
  axis_of(conv, sp * cf, sp * sf, cp, l);
  const float t = 1.0f - c;
  r[0][0] = l[0] * l[0] * t + c;
  r[1][0] = l[0] * l[1] * t + l[2] * s;
  r[2][0] = l[0] * l[2] * t - l[1] * s;
  r[0][1] = l[0] * l[1] * t - l[2] * s;
  r[1][1] = l[1] * l[1] * t + c;
  r[2][1] = l[1] * l[2] * t + l[0] * s;
  r[0][2] = l[0] * l[2] * t + l[1] * s;
  r[1][2] = l[1] * l[2] * t - l[0] * s;
  r[2][2] = l[2] * l[2] * t + c;
}

// Below this, sin(kappa) is rounding noise: the matrix is the identity (cos kappa > 0)
// or a half-turn (cos kappa < 0).
constexpr float kNoise = 1.0e-5f;
// Axis components (of the unit axis) below this are taken as exactly zero, so that
// axes on the pole, in the equator or in a coordinate plane give exact angles.
constexpr float kSnap = 1.0e-5f;

void extract_polar(Polar conv, const Mat3& r, float& phi, float& psi, float& kappa) {
  const float f = deg_to_rad();
  const float c = clamp1((r[0][0] + r[1][1] + r[2][2] - 1.0f) * 0.5f);
  const float t = 1.0f - c;
  // Antisymmetric part: 2 sin(kappa) l.
  const float w[3] = {r[2][1] - r[1][2], r[0][2] - r[2][0], r[1][0] - r[0][1]};
  const float wlen = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
  const float s = 0.5f * wlen;
  if (s < kNoise && c > 0.0f) {
    phi = psi = kappa = 0.0f;
    return;
  }
  const bool half_turn = s < kNoise;
  // atan2 keeps kappa accurate near 0 and 180 degrees, where acos(c) is not.
  kappa = half_turn ? 180.0f : std::atan2(s, c) / f;

  float l[3];
  if (!half_turn && t <= 4.0f * s) {
    // The axis from the antisymmetric part, accurate unless sin(kappa) is small.
    for (int i = 0; i < 3; ++i) l[i] = w[i] / wlen;
  } else {
    // Near a half-turn: the axis from the symmetric part l l^T, starting from its
    // largest diagonal element; the antisymmetric part still gives its sign.
    float m[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        m[i][j] = i == j ? (r[i][i] - c) / t : 0.5f * (r[i][j] + r[j][i]) / t;
    int k = 0;
    if (m[1][1] > m[k][k]) k = 1;
    if (m[2][2] > m[k][k]) k = 2;
    const float lk = std::sqrt(std::max(m[k][k], 0.0f));
    if (lk > 1.0e-6f) {
      for (int j = 0; j < 3; ++j) l[j] = j == k ? lk : m[k][j] / lk;
    } else {
      l[0] = 0.0f, l[1] = 0.0f, l[2] = 1.0f;  // not a rotation matrix
    }
    const float n = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
    for (float& x : l) x /= n;
    if (!half_turn && l[0] * w[0] + l[1] * w[1] + l[2] * w[2] < 0.0f)
      for (float& x : l) x = -x;
  }

  float a, b, p;
  abp_of(conv, l, a, b, p);
  if (half_turn) {
    // A half-turn about l is one about -l: report the axis with cos psi >= 0, in
    // the equator the one with sin phi >= 0, and along the a direction phi = 0.
    bool flip = false;
    if (p < -kSnap)
      flip = true;
    else if (std::fabs(p) <= kSnap)
      flip = b < -kSnap || (std::fabs(b) <= kSnap && a < 0.0f);
    if (flip) a = -a, b = -b, p = -p;
  }

  const float q = std::sqrt(a * a + b * b);  // sin psi
  if (q < kSnap) {
    // Axis on the pole.
    phi = 0.0f;
    psi = p > 0.0f ? 0.0f : 180.0f;
    return;
  }
  psi = std::fabs(p) < kSnap ? 90.0f : std::atan2(q, p) / f;
  if (std::fabs(b) < kSnap * q) {
    phi = a > 0.0f ? 0.0f : 180.0f;
  } else if (std::fabs(a) < kSnap * q) {
    phi = b > 0.0f ? 90.0f : 270.0f;
  } else {
    phi = std::atan2(b, a) / f;
    if (phi < 0.0f) phi += 360.0f;
  }
}

// ---------------------------------------------------------------------------
// Checks

std::array<float, 9> rows(const Mat3& r) {
  return {r[0][0], r[0][1], r[0][2], r[1][0], r[1][1], r[1][2], r[2][0], r[2][1], r[2][2]};
}

struct CheckLayouts {
  std::string_view warn, angles, matrix;
};

void check(RunContext& run, const CheckLayouts& lay, float tol, const float ang[3],
           const Mat3& given, const Mat3& rebuilt) {
  bool bad = false;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (std::fabs(rebuilt[i][j] - given[i][j]) > tol) bad = true;
  if (!bad) return;
  put(run.log(), lay.warn, rows(given));
  put(run.log(), lay.angles, ang[0], ang[1], ang[2]);
  put(run.log(), lay.matrix, rows(rebuilt));
}

}  // namespace

void euler1(Rot dir, float& t1, float& t2, float& t3, Mat3& r) {
  if (dir == Rot::kBuild)
    build_zyz(t1, t2, t3, r);
  else
    extract_euler(Euler::kZyz, r, t1, t2, t3);
}

void euler2(Rot dir, float& t1, float& t2, float& t3, Mat3& r) {
  if (dir == Rot::kBuild)
    build_zxz(t1, t2, t3, r);
  else
    extract_euler(Euler::kZxz, r, t1, t2, t3);
}

void polar1(Rot dir, float& phi, float& psi, float& kappa, Mat3& r) {
  if (dir == Rot::kBuild)
    build_polar(Polar::kXzk, phi, psi, kappa, r);
  else
    extract_polar(Polar::kXzk, r, phi, psi, kappa);
}

void polar2(Rot dir, float& phi, float& psi, float& kappa, Mat3& r) {
  if (dir == Rot::kBuild)
    build_polar(Polar::kXyk, phi, psi, kappa, r);
  else
    extract_polar(Polar::kXyk, r, phi, psi, kappa);
}

void ckeul1(RunContext& run, float t1, float t2, float t3, const Mat3& r) {
  static constexpr CheckLayouts kLay{
      "(' CKEUL1> *Warning* ','Error extracting angles from ','this rotation matrix',/,' CKEUL1> ',3(2X,3F7.3))",
      "(' CKEUL1> ','Extracted angles are : ',3F10.3)",
      "(' CKEUL1> ','New rotation matrix is',/,' CKEUL1> ',3(2X,3F8.4))"};
  Mat3 m;
  build_zyz(t1, t2, t3, m);
  const float ang[3] = {t1, t2, t3};
  check(run, kLay, 0.0003f, ang, r, m);
}

void ckeul2(RunContext& run, float t1, float t2, float t3, const Mat3& r) {
  static constexpr CheckLayouts kLay{
      "(' CKEUL2> *Warning* ','Error extracting angles from ','this rotation matrix',/,' CKEUL2> ',3(2X,3F7.3))",
      "(' CKEUL2> ','Extracted angles are : ',3F10.3)",
      "(' CKEUL2> ','New rotation matrix is',/,' CKEUL2> ',3(2X,3F8.4))"};
  Mat3 m;
  build_zxz(t1, t2, t3, m);
  const float ang[3] = {t1, t2, t3};
  check(run, kLay, 0.0002f, ang, r, m);
}

void ckpol1(RunContext& run, float phi, float psi, float kappa, const Mat3& r) {
  static constexpr CheckLayouts kLay{
      "(' CKPOL1> *Warning* ','Error extracting angles from ','this rotation matrix',/,' CKPOL1> ',3(2X,3F7.3))",
      "(' CKPOL1> ','Extracted angles are : ',3F10.3)",
      "(' CKPOL1> ','New rotation matrix is',/,' CKPOL1> ',3(2X,3F8.4))"};
  Mat3 m;
  build_polar(Polar::kXzk, phi, psi, kappa, m);
  const float ang[3] = {phi, psi, kappa};
  check(run, kLay, 0.003f, ang, r, m);
}

void ckpol2(RunContext& run, float phi, float psi, float kappa, const Mat3& r) {
  static constexpr CheckLayouts kLay{
      "(' CKPOL2> *Warning* ','Error extracting angles from ','this rotation matrix',/,' CKPOL2> ',3(2X,3F7.3))",
      "(' CKPOL2> ','Extracted angles are : ',3F10.3)",
      "(' CKPOL2> ','New rotation matrix is',/,' CKPOL2> ',3(2X,3F8.4))"};
  Mat3 m;
  build_polar(Polar::kXyk, phi, psi, kappa, m);
  const float ang[3] = {phi, psi, kappa};
  check(run, kLay, 0.003f, ang, r, m);
}

AngleRoutine angle_routine(char type, std::string_view convention) {
  if (type == 'E') {
    if (convention == "ZYZ") return AngleRoutine::kEuler1;
    if (convention == "ZXZ") return AngleRoutine::kEuler2;
  } else if (type == 'P') {
    if (convention == "XZK") return AngleRoutine::kPolar1;
    if (convention == "XYK") return AngleRoutine::kPolar2;
  }
  return AngleRoutine::kNone;
}

bool build_rotation(char type, std::string_view convention, float a1, float a2, float a3, Mat3& r) {
  switch (angle_routine(type, convention)) {
    case AngleRoutine::kEuler1:
      euler1(Rot::kBuild, a1, a2, a3, r);
      return true;
    case AngleRoutine::kEuler2:
      euler2(Rot::kBuild, a1, a2, a3, r);
      return true;
    case AngleRoutine::kPolar1:
      polar1(Rot::kBuild, a1, a2, a3, r);
      return true;
    case AngleRoutine::kPolar2:
      polar2(Rot::kBuild, a1, a2, a3, r);
      return true;
    case AngleRoutine::kNone:
      break;
  }
  return false;
}

bool extract_angles(char type, std::string_view convention, const Mat3& r, float a[3],
                    RunContext* check) {
  Mat3 m;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = r[i][j];
  switch (angle_routine(type, convention)) {
    case AngleRoutine::kEuler1:
      euler1(Rot::kExtract, a[0], a[1], a[2], m);
      if (check) ckeul1(*check, a[0], a[1], a[2], m);
      return true;
    case AngleRoutine::kEuler2:
      euler2(Rot::kExtract, a[0], a[1], a[2], m);
      if (check) ckeul2(*check, a[0], a[1], a[2], m);
      return true;
    case AngleRoutine::kPolar1:
      polar1(Rot::kExtract, a[0], a[1], a[2], m);
      if (check) ckpol1(*check, a[0], a[1], a[2], m);
      return true;
    case AngleRoutine::kPolar2:
      polar2(Rot::kExtract, a[0], a[1], a[2], m);
      if (check) ckpol2(*check, a[0], a[1], a[2], m);
      return true;
    case AngleRoutine::kNone:
      break;
  }
  return false;
}

}  // namespace zent

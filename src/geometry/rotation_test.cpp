/*
 * Checks the four angle conventions against independently computed double-precision matrices, then
 * checks extraction by rebuilding the matrix from the extracted angles. The helpers build and
 * extract turn a convention tag into the matching routine, so one loop body can serve several
 * conventions. The usual path is angles to float matrix, matrix to angles, angles to a second
 * matrix, with the gap measured as one rotation angle and the warning log required to stay empty.
 * Later tests cover rounded and non-rotation matrices, the warning tolerances, and the dispatch by
 * type letter and convention name.
 */
#include "geometry/rotation.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>

#include "driver/test_support.h"

namespace zent {
namespace {

using D3 = std::array<std::array<double, 3>, 3>;
constexpr double kPi = 3.14159265358979323846;
// The reference side works in double, so its own rounding is negligible beside the float errors
// being measured.
constexpr double kRad = kPi / 180.0;

// The enumerators index kConvName, so the two lists must keep the same order.
enum Conv { kZyz, kZxz, kXzk, kXyk };
const char* const kConvName[] = {"ZYZ", "ZXZ", "XZK", "XYK"};

// The angles are taken by value because the routines bind them to float references in both
// directions; callers can therefore pass constants.
void build(Conv c, float a1, float a2, float a3, Mat3& r) {
  switch (c) {
    case kZyz:
      euler1(Rot::kBuild, a1, a2, a3, r);
      break;
    case kZxz:
      euler2(Rot::kBuild, a1, a2, a3, r);
      break;
    case kXzk:
      polar1(Rot::kBuild, a1, a2, a3, r);
      break;
    case kXyk:
      polar2(Rot::kBuild, a1, a2, a3, r);
      break;
  }
}

// Works on a copy because the routines take the matrix by non-const reference, and afterwards
// requires the copy to be bit for bit equal to the input. Every extraction in these tests thus
// also checks that the matrix is left alone.
std::array<float, 3> extract(Conv c, const Mat3& given) {
  Mat3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = given[i][j];
  // The first angle starts far outside [0, 360), so a routine that forgot to write it would fail
  // the callers' range or value checks instead of passing by luck.
  float a1 = -9999.0f, a2 = 0.0f, a3 = 0.0f;
  switch (c) {
    case kZyz:
      euler1(Rot::kExtract, a1, a2, a3, r);
      break;
    case kZxz:
      euler2(Rot::kExtract, a1, a2, a3, r);
      break;
    case kXzk:
      polar1(Rot::kExtract, a1, a2, a3, r);
      break;
    case kXyk:
      polar2(Rot::kExtract, a1, a2, a3, r);
      break;
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(r[i][j], given[i][j]) << "extraction changed the matrix";
  return {a1, a2, a3};
}

// Reference rotations in double precision, from elementary rotations and from the
// Rodrigues form I + sin(k) K + (1 - cos(k)) K^2 of a rotation about a unit axis.
D3 mul(const D3& a, const D3& b) {
  // The zero initialisation is needed, since the loop only adds to the elements.
  D3 c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) c[i][j] += a[i][k] * b[k][j];
  return c;
}
// Positive angles turn counterclockwise for column vectors: rz(90) takes X to Y, rx(90) takes Y to
// Z, and ry(90) takes Z to X, which is why the minus sign in ry sits in the lower left corner.
D3 rz(double d) {
  const double c = std::cos(d * kRad), s = std::sin(d * kRad);
  return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}
D3 ry(double d) {
  const double c = std::cos(d * kRad), s = std::sin(d * kRad);
  return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
}
D3 rx(double d) {
  const double c = std::cos(d * kRad), s = std::sin(d * kRad);
  return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
}
// The axis must have unit length; the squared term is wrong by the square of the length otherwise.
D3 about(std::array<double, 3> l, double kappa) {
  // The cross-product matrix of the axis: k times v equals l x v.
  const D3 k = {{{0, -l[2], l[1]}, {l[2], 0, -l[0]}, {-l[1], l[0], 0}}};
  const D3 k2 = mul(k, k);
  D3 r{};
  // The comparison (i == j) counts as 1 or 0 and so supplies the identity term.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r[i][j] =
          (i == j) + std::sin(kappa * kRad) * k[i][j] + (1 - std::cos(kappa * kRad)) * k2[i][j];
  return r;
}
D3 reference(Conv c, double a1, double a2, double a3) {
  // For the polar conventions a1 is phi and a2 is psi; the Eulerian cases leave these four values
  // unused.
  const double sp = std::sin(a2 * kRad), cp = std::cos(a2 * kRad);
  const double cf = std::cos(a1 * kRad), sf = std::sin(a1 * kRad);
  switch (c) {
    case kZyz:
      return mul(mul(rz(a1), ry(a2)), rz(a3));
    case kZxz:
      return mul(mul(rz(a1), rx(a2)), rz(a3));
    case kXzk:
      return about({sp * cf, sp * sf, cp}, a3);
    // The pole is Y here and the third component is negated: phi = 90, psi = 90 gives the axis (0,
    // 0, -1), not (0, 0, 1).
    case kXyk:
      return about({sp * cf, cp, -sp * sf}, a3);
  }
  return {};
}

double max_diff(const Mat3& a, const D3& b) {
  double m = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m = std::max(m, std::fabs(double(a[i][j]) - b[i][j]));
  return m;
}

// The angle in degrees of the rotation a b^T, in double precision.
double distance_deg(const Mat3& a, const Mat3& b) {
  // Summing over the second index of both matrices multiplies a by the transpose of b, which is
  // the identity when the two are the same rotation.
  D3 d{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) d[i][j] += double(a[i][k]) * double(b[j][k]);
  const double w0 = d[2][1] - d[1][2], w1 = d[0][2] - d[2][0], w2 = d[1][0] - d[0][1];
  // Half the length of the antisymmetric part is the sine and half of (trace - 1) the cosine. For
  // a quarter turn the trace is 1, so s = 1, c = 0 and the result is 90. As s is never negative,
  // the angle lies in [0, 180], and atan2 still resolves tiny angles where acos of a value near 1
  // would not.
  const double s = 0.5 * std::sqrt(w0 * w0 + w1 * w1 + w2 * w2);
  const double c = 0.5 * (d[0][0] + d[1][1] + d[2][2] - 1);
  return std::atan2(s, c) / kRad;
}

// The extracted angles rebuild the matrix, and the check routine stays silent.
void expect_round_trip(Conv c, const Mat3& r, double tol_deg) {
  const auto a = extract(c, r);
  // A failed ASSERT leaves only this helper, not the calling test, so the long loops look at
  // HasFailure() themselves.
  ASSERT_TRUE(std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]));
  Mat3 back;
  build(c, a[0], a[1], a[2], back);
  // Rotations are compared rather than angles, because different triples can describe the same
  // rotation and single angles are poorly determined near the pole.
  EXPECT_LT(distance_deg(r, back), tol_deg)
      << kConvName[c] << " extracted " << a[0] << " " << a[1] << " " << a[2];
  testing::TestRun t;
  // The check gets the matrix the angles came from, not the rebuilt one, which would agree
  // trivially.
  switch (c) {
    case kZyz:
      ckeul1(t.run, a[0], a[1], a[2], r);
      break;
    case kZxz:
      ckeul2(t.run, a[0], a[1], a[2], r);
      break;
    case kXzk:
      ckpol1(t.run, a[0], a[1], a[2], r);
      break;
    case kXyk:
      ckpol2(t.run, a[0], a[1], a[2], r);
      break;
  }
  EXPECT_EQ(t.log.str(), "");
}

TEST(AngleBuild, MatchesElementaryRotationsAndAxisForm) {
  const float kAngles[][3] = {{30, 40, 50}, {-30, 40, 50}, {0, 90, 0},           {200, 170, -75},
                              {10, 0, 300}, {359, 180, 1}, {123.4f, 67.8f, 9.1f}};
  for (Conv c : {kZyz, kZxz, kXzk, kXyk}) {
    for (const auto& a : kAngles) {
      SCOPED_TRACE(std::string(kConvName[c]) + " " + std::to_string(a[0]) + " " +
                   std::to_string(a[1]) + " " + std::to_string(a[2]));
      Mat3 r;
      build(c, a[0], a[1], a[2], r);
      // The bound is a few dozen float rounding steps at 1.0, room for the trigonometry and the
      // products but not for a wrong sign or term.
      EXPECT_LT(max_diff(r, reference(c, a[0], a[1], a[2])), 3e-6);
    }
  }
}

TEST(AngleBuild, OrthonormalWithDeterminantOne) {
  // The steps are exact in float, so a1 does reach 360 and a2 does reach 180; a3 ends at 328.
  for (Conv c : {kZyz, kZxz, kXzk, kXyk})
    for (float a1 = -170; a1 <= 360; a1 += 53)
      for (float a2 = 0; a2 <= 180; a2 += 22.5f)
        for (float a3 = 0; a3 <= 360; a3 += 41) {
          Mat3 r;
          build(c, a1, a2, a3, r);
          // Dot products of the rows: 1 for a row with itself, 0 for two different rows.
          for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
              double dot = 0;
              for (int k = 0; k < 3; ++k) dot += double(r[i][k]) * double(r[j][k]);
              ASSERT_NEAR(dot, i == j ? 1.0 : 0.0, 3e-6)
                  << kConvName[c] << " " << a1 << " " << a2 << " " << a3;
            }
          // Widening to double keeps the determinant's own arithmetic from adding float rounding.
          auto e = [&r](int i, int j) { return double(r[i][j]); };
          // Orthonormal rows alone would also admit a reflection, whose determinant is -1.
          const double det = e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) -
                             e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
                             e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
          ASSERT_NEAR(det, 1.0, 3e-6);
        }
}

TEST(AngleBuild, ConventionsDescribeTheSameAxes) {
  // ZYZ (0, 90, 0) and XZK (90, 90, 90) are 90 degrees about Y, as is XYK (0, 0, 90);
  // XYK (90, 90, 90) is 90 degrees about -Z. ZYZ and ZXZ differ for general angles.
  struct Case {
    Conv c;
    float a[3];
    D3 want;
  };
  const Case kCases[] = {
      {kZyz, {0, 90, 0}, ry(90)},
      {kXzk, {90, 90, 90}, ry(90)},
      {kXyk, {0, 0, 90}, ry(90)},
      {kXyk, {90, 90, 90}, rz(-90)},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(kConvName[k.c]);
    Mat3 r;
    build(k.c, k.a[0], k.a[1], k.a[2], r);
    EXPECT_LT(max_diff(r, k.want), 1e-6);
  }
  Mat3 zyz, zxz;
  build(kZyz, 30, 40, 50, zyz);
  build(kZxz, 30, 40, 50, zxz);
  // The outer Z rotations cancel in the comparison and leave Ry(40) Rx(-40), a rotation of about
  // 56 degrees, so the limit of 1 is far from borderline.
  EXPECT_GT(distance_deg(zyz, zxz), 1.0);
}

TEST(AngleExtract, WorkedExamples) {
  struct Case {
    Conv c;
    float in[3];
    float out[3];
  };
  // The outputs that differ from the inputs show the reporting rules. With theta2 = 0 the sum goes
  // to theta1: 30 + 50 = 80, and 300 + 100 wraps to 40. With theta2 = 180 it is the difference: 30
  // - 10 = 20. Kappa 200 becomes 160 about the opposite axis, so phi 30 turns into 210 and psi 60
  // into 120. Kappa 0 has no axis and gives three zeros. A half-turn with psi 160 is reported with
  // psi 20 and phi moved by 180.
  const Case kCases[] = {
      {kZyz, {30, 40, 50}, {30, 40, 50}},      {kZxz, {30, 40, 50}, {30, 40, 50}},
      {kZyz, {-30, 40, 50}, {330, 40, 50}},    {kZyz, {30, 0, 50}, {80, 0, 0}},
      {kZyz, {30, 180, 0}, {30, 180, 0}},      {kZxz, {30, 180, 10}, {20, 180, 0}},
      {kZxz, {300, 0, 100}, {40, 0, 0}},       {kXzk, {0, 0, 0}, {0, 0, 0}},
      {kXzk, {45, 60, 0}, {0, 0, 0}},          {kXyk, {200, 10, 0}, {0, 0, 0}},
      {kXzk, {30, 60, 200}, {210, 120, 160}},  {kXzk, {10, 20, 180}, {10, 20, 180}},
      {kXzk, {10, 160, 180}, {190, 20, 180}},  {kXzk, {90, 90, 90}, {90, 90, 90}},
      {kXzk, {0, 180, 45}, {0, 180, 45}},      {kXzk, {123, 0, 45}, {0, 0, 45}},
      {kXzk, {270, 90, 180}, {90, 90, 180}},   {kXzk, {180, 90, 180}, {0, 90, 180}},
      {kXzk, {0, 180, 180}, {0, 0, 180}},      {kXyk, {0, 0, 90}, {0, 0, 90}},
      {kXyk, {90, 90, 90}, {90, 90, 90}},      {kXyk, {30, 60, 200}, {210, 120, 160}},
      {kXyk, {300, 140, 180}, {120, 40, 180}},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(std::string(kConvName[k.c]) + " " + std::to_string(k.in[0]) + " " +
                 std::to_string(k.in[1]) + " " + std::to_string(k.in[2]));
    Mat3 r;
    build(k.c, k.in[0], k.in[1], k.in[2], r);
    const auto a = extract(k.c, r);
    // No wrapping is applied, so 359.9995 in place of an expected 0 would fail.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], k.out[i], 1e-3) << "angle " << i + 1;
  }
}

// Reduces an angle to [0, 360).
double mod360(double a) {
  // fmod keeps the sign of its first argument: -30 stays -30 and needs the added turn to become
  // 330.
  a = std::fmod(a, 360.0);
  return a < 0 ? a + 360 : a;
}
double angle_gap(double a, double b) {
  // The shorter way round the circle: 359.999 against 0.001 gives d = 359.998 and a gap of 0.002.
  const double d = mod360(a - b);
  return std::min(d, 360 - d);
}

TEST(AngleRoundTrip, EulerGrid) {
  const float kT1[] = {0, 25, 90, 155, 180, 265, 359.5f};
  // The sine of 1 or 179 degrees is about 0.017, above the 0.005 limit in extract_euler, so these
  // take the general branch, while 0 and 180 take the degenerate one.
  const float kT2[] = {0, 1, 40, 90, 139, 179, 180};
  for (Conv c : {kZyz, kZxz})
    for (float t1 : kT1)
      for (float t2 : kT2)
        for (float t3 : kT1) {
          SCOPED_TRACE(std::string(kConvName[c]) + " " + std::to_string(t1) + " " +
                       std::to_string(t2) + " " + std::to_string(t3));
          Mat3 r;
          build(c, t1, t2, t3, r);
          expect_round_trip(c, r, 1e-3);
          const auto a = extract(c, r);
          // Where theta2 is 0 or 180 only the sum or difference of theta1 and theta3
          // is defined; it is reported with theta3 = 0.
          double w1 = t1, w3 = t3;
          // The sum may exceed a full turn, as 265 + 155 = 420 does, and the difference may be
          // negative; angle_gap absorbs both.
          if (t2 == 0) w1 = t1 + t3, w3 = 0;
          if (t2 == 180) w1 = t1 - t3, w3 = 0;
          // Theta2 comes from the arccosine of one element, which is sensitive near the ends: at 1
          // degree a cosine error of 6e-8 already moves it by about 2e-4 degrees.
          EXPECT_NEAR(a[1], t2, 2e-3);
          EXPECT_LT(angle_gap(a[0], w1), 2e-3);
          EXPECT_LT(angle_gap(a[2], w3), 2e-3);
          // angle_gap cannot tell -90 from 270, so the promised range needs its own checks.
          EXPECT_GE(a[0], 0.0f);
          EXPECT_LT(a[0], 360.0f);
          EXPECT_GE(a[2], 0.0f);
          EXPECT_LT(a[2], 360.0f);
        }
}

TEST(AngleRoundTrip, PolarGridWithPoleAndEquatorAxes) {
  const float kPhi[] = {0, 30, 90, 135, 180, 270, 333};
  const float kPsi[] = {0, 30, 60, 90, 120, 150, 180};
  const float kKappa[] = {0, 1, 45, 90, 135, 179, 180};
  for (Conv c : {kXzk, kXyk})
    for (float phi : kPhi)
      for (float psi : kPsi)
        for (float kappa : kKappa) {
          SCOPED_TRACE(std::string(kConvName[c]) + " " + std::to_string(phi) + " " +
                       std::to_string(psi) + " " + std::to_string(kappa));
          Mat3 r;
          build(c, phi, psi, kappa, r);
          expect_round_trip(c, r, 1e-3);
          // The expected angles: the identity is (0, 0, 0); an axis on the pole has
          // phi = 0; a half-turn is reported about the axis with cos(psi) >= 0, and
          // in the equator about the one with sin(phi) >= 0.
          double wphi = phi, wpsi = psi, wk = kappa;
          // The order of these adjustments matters. For phi = 30, psi = 180, kappa = 180 the pole
          // rule sets wphi to 0, the half-turn rule then makes wpsi 0 and wphi 210, and the last
          // line has to clear wphi again because the flipped axis is still on the pole.
          if (kappa == 0) wphi = wpsi = 0;
          if (psi == 0 || psi == 180) wphi = 0;
          if (kappa == 180 && psi > 90) wpsi = 180 - psi, wphi = mod360(phi + 180);
          if (kappa == 180 && psi == 90 && mod360(phi) >= 180) wphi = mod360(phi - 180);
          if (kappa == 180 && (wpsi == 0)) wphi = 0;
          const auto a = extract(c, r);
          EXPECT_LT(angle_gap(a[0], wphi), 2e-3);
          EXPECT_NEAR(a[1], wpsi, 2e-3);
          EXPECT_NEAR(a[2], wk, 2e-3);
        }
}

TEST(PolarExtract, NearHalfTurnDenseSet) {
  // Rotations a little short of a half-turn, with axes on, near and between the
  // pole and the equator: the t-terms of single elements do not vanish here, so only
  // the symmetric part of the matrix gives the axis.
  const float kPsi[] = {0,  0.01f,  0.05f,  0.1f,  0.5f, 1,   45,  89,     89.9f,   89.95f, 89.99f,
                        90, 90.01f, 90.05f, 90.1f, 91,   135, 179, 179.9f, 179.99f, 180};
  const float kPhi[] = {0, 0.05f, 17, 90, 163, 180, 271, 359.95f};
  for (Conv c : {kXzk, kXyk})
    for (int i = 0; i <= 400; ++i) {
      // Computing kappa from the index avoids accumulated rounding, so the last step lands on 180,
      // the exact half-turn.
      const float kappa = 170.0f + 0.025f * static_cast<float>(i);
      for (float psi : kPsi)
        for (float phi : kPhi) {
          SCOPED_TRACE(std::string(kConvName[c]) + " " + std::to_string(phi) + " " +
                       std::to_string(psi) + " " + std::to_string(kappa));
          Mat3 r;
          build(c, phi, psi, kappa, r);
          expect_round_trip(c, r, 0.01);
          // Stops at the first bad case; the loops cover 134736 combinations and could otherwise
          // flood the output.
          if (HasFailure()) return;
        }
    }
}

TEST(PolarExtract, RandomRotations) {
  // The fixed seed makes runs repeatable with one standard library; normal_distribution may
  // produce another sequence with a different one.
  std::mt19937 gen(20031103);
  std::normal_distribution<double> g;
  for (int n = 0; n < 20000; ++n) {
    // A uniformly distributed rotation from a random unit quaternion.
    double q[4];
    double len = 0;
    // Four independent normal values, once scaled to unit length, favour no direction, which is
    // what makes the rotation uniform.
    for (double& x : q) x = g(gen), len += x * x;
    len = std::sqrt(len);
    for (double& x : q) x /= len;
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    const D3 d = {{{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                   {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                   {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}}};
    Mat3 r;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r[i][j] = static_cast<float>(d[i][j]);
    for (Conv c : {kXzk, kXyk, kZyz, kZxz}) {
      SCOPED_TRACE(n);
      expect_round_trip(c, r, 0.01);
      const auto a = extract(c, r);
      EXPECT_GE(a[0], 0.0f);
      EXPECT_LT(a[0], 360.0f);
      // This range holds for both meanings of the second angle, theta2 and psi.
      EXPECT_GE(a[1], 0.0f);
      EXPECT_LE(a[1], 180.0f);
      if (HasFailure()) return;
    }
  }
}

TEST(PolarExtract, RotationsShortOfAHalfTurnKeepTheirAxis) {
  struct Case {
    Conv c;
    float in[3];
  };
  // A rotation built from (0.05, 89.9, 179.9) used to come back as (0.0, 0.1, 179.9);
  // a dimer axis in the equator at kappa 179.8 as psi 179.8 instead of 90.
  const Case kCases[] = {
      {kXzk, {0.05f, 89.9f, 179.9f}}, {kXzk, {37, 90, 179.8f}}, {kXyk, {37, 90, 179.8f}},
      {kXzk, {250, 135, 179.5f}},     {kXyk, {10, 100, 178}},
  };
  // Kappa stays short of 180, so the sign of the axis is still defined and the inputs must come
  // back unflipped: (250, 135, 179.5) may not turn into the opposite axis, phi 70 and psi 45.
  for (const Case& k : kCases) {
    SCOPED_TRACE(std::string(kConvName[k.c]) + " " + std::to_string(k.in[0]) + " " +
                 std::to_string(k.in[1]) + " " + std::to_string(k.in[2]));
    Mat3 r;
    build(k.c, k.in[0], k.in[1], k.in[2], r);
    const auto a = extract(k.c, r);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], k.in[i], 0.01) << "angle " << i + 1;
  }
}

TEST(PolarExtract, RoundedMatricesGiveFiniteAngles) {
  // Matrices off a rotation by rounding (a product of frame changes, a scale of
  // 1 + 1e-6) still give finite angles near the pole and the identity.
  const float kCases[][3] = {
      {0, 0, 30}, {0, 0.001f, 180}, {12, 180, 90}, {0, 0, 0.01f}, {80, 90, 180}};
  for (const auto& a : kCases) {
    // Scaling up can push a diagonal element or the cosine from the trace just above 1, where acos
    // would return NaN without the clamping in the extraction.
    for (float scale : {1.0f + 1e-6f, 1.0f - 1e-6f}) {
      Mat3 r;
      build(kXzk, a[0], a[1], a[2], r);
      for (auto& row : r)
        for (float& x : row) x *= scale;
      // All four extractions are run on matrices built as XZK; only finiteness is asked for, since
      // the other conventions give different angles.
      for (Conv c : {kXzk, kXyk, kZyz, kZxz}) {
        const auto e = extract(c, r);
        for (float v : e) EXPECT_TRUE(std::isfinite(v)) << kConvName[c];
      }
    }
  }
}

TEST(AngleCheck, NonRotationDrawsTheThreeLines) {
  testing::TestRun t;
  const Mat3 twice = {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}};
  // Zero angles rebuild the identity, so each diagonal element is off by 1, far over the
  // tolerance.
  ckeul1(t.run, 0, 0, 0, twice);
  EXPECT_EQ(
      t.log.str(),
      " CKEUL1> *Warning* Error extracting angles from this rotation matrix\n"
      " CKEUL1>     2.000  0.000  0.000    0.000  2.000  0.000    0.000  0.000  2.000\n"
      " CKEUL1> Extracted angles are :      0.000     0.000     0.000\n"
      " CKEUL1> New rotation matrix is\n"
      " CKEUL1>     1.0000  0.0000  0.0000    0.0000  1.0000  0.0000    0.0000  0.0000  1.0000\n");
}

TEST(AngleCheck, EachRoutineUsesItsTolerance) {
  // An element off by a little more than the tolerance draws the warning; a little
  // less does not. Row by row, the given matrix is written first.
  struct Case {
    Conv c;
    float tol;
    const char* prefix;
  };
  // These repeat the tolerances passed to check by the four routines and must change along with
  // them.
  const Case kCases[] = {{kZyz, 0.0003f, " CKEUL1> "},
                         {kZxz, 0.0002f, " CKEUL2> "},
                         {kXzk, 0.003f, " CKPOL1> "},
                         {kXyk, 0.003f, " CKPOL2> "}};
  for (const Case& k : kCases) {
    SCOPED_TRACE(kConvName[k.c]);
    for (float off : {0.8f, 1.2f}) {
      Mat3 r;
      build(k.c, 20, 50, 70, r);
      // The routine rebuilds from the same angles, so this offset is practically the whole
      // difference. For ZXZ it is 0.00016 or 0.00024 against a limit of 0.0002.
      r[1][2] += off * k.tol;
      testing::TestRun t;
      switch (k.c) {
        case kZyz:
          ckeul1(t.run, 20, 50, 70, r);
          break;
        case kZxz:
          ckeul2(t.run, 20, 50, 70, r);
          break;
        case kXzk:
          ckpol1(t.run, 20, 50, 70, r);
          break;
        case kXyk:
          ckpol2(t.run, 20, 50, 70, r);
          break;
      }
      if (off < 1) {
        EXPECT_EQ(t.log.str(), "");
      } else {
        const std::string s = t.log.str();
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // log begins with the warning.
        EXPECT_EQ(s.rfind(std::string(k.prefix) + "*Warning* Error extracting angles", 0), 0u) << s;
        EXPECT_NE(s.find(std::string(k.prefix) +
                         "Extracted angles are :     20.000    50.000    70.000\n"),
                  std::string::npos)
            << s;
      }
    }
  }
}

// The one dispatch of angle type and convention: each accepted pair gives exactly the
// rotation of its routine and extracts its angles back; anything else is refused and
// leaves the outputs untouched.
TEST(AngleDispatch, ChoosesTheRoutineOfTypeAndConvention) {
  struct Case {
    char type;
    const char* conv;
    Conv routine;
  };
  const Case kCases[] = {
      {'E', "ZYZ", kZyz}, {'E', "ZXZ", kZxz}, {'P', "XZK", kXzk}, {'P', "XYK", kXyk}};
  for (const Case& k : kCases) {
    SCOPED_TRACE(std::string(1, k.type) + k.conv);
    Mat3 want, got;
    build(k.routine, 35.0f, 70.0f, 125.0f, want);
    ASSERT_TRUE(build_rotation(k.type, k.conv, 35.0f, 70.0f, 125.0f, got));
    // Exact equality is fair because both matrices come from the same routine with the same
    // inputs.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_EQ(got[i][j], want[i][j]);
    float a[3] = {0.0f, 0.0f, 0.0f};
    testing::TestRun t;
    ASSERT_TRUE(extract_angles(k.type, k.conv, got, a, &t.run));
    // The extra parentheses keep the comma in the template arguments from splitting the macro's
    // arguments.
    EXPECT_EQ((std::array<float, 3>{a[0], a[1], a[2]}), extract(k.routine, got));
    EXPECT_EQ(t.log.str(), "");
  }
  struct Bad {
    char type;
    const char* conv;
  };
  // Includes conventions that are valid only under the other type letter, so matching the name
  // alone is not enough.
  const Bad kBad[] = {{'E', "XZK"}, {'P', "ZYZ"}, {'V', "ZYZ"}, {'E', "ZYX"}, {'P', ""}};
  for (const Bad& k : kBad) {
    SCOPED_TRACE(std::string(1, k.type) + k.conv);
    // The 7s here and the 5s below are markers that show whether a refused call wrote to its
    // output.
    Mat3 r = {{7.0f, 7.0f, 7.0f}, {7.0f, 7.0f, 7.0f}, {7.0f, 7.0f, 7.0f}};
    EXPECT_FALSE(build_rotation(k.type, k.conv, 10.0f, 20.0f, 30.0f, r));
    EXPECT_EQ(r[1][2], 7.0f);
    float a[3] = {5.0f, 5.0f, 5.0f};
    EXPECT_FALSE(extract_angles(k.type, k.conv, r, a));
    EXPECT_EQ(a[0], 5.0f);
    EXPECT_EQ(a[2], 5.0f);
  }
}

}  // namespace
}  // namespace zent

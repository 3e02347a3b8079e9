// Sine and cosine of degrees: exact at the multiples of 30 and 45 degrees, the same up
// to sign for every equivalent angle, and within rounding of the double-precision
// functions elsewhere; and the rotation matrices built from them.
#include "geometry/trig.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include "geometry/rotation.h"

namespace zent {
namespace {

constexpr double kRad = 3.14159265358979323846 / 180.0;

// The exactly rounded value of a sine or cosine at a multiple of 15 degrees: the double
// value rounded to 4 bytes, with the rounding noise of sin(pi) taken off the zeros.
float exactly_rounded(double v) { return std::fabs(v) < 1.0e-12 ? 0.0f : static_cast<float>(v); }

TEST(Sincosd, ExactAtMultiplesOfThirtyAndFortyFiveDegrees) {
  // Over two turns each way, every multiple of 15 degrees that is one of 30 or 45.
  int special = 0;
  for (int k = -48; k <= 48; ++k) {
    if (k % 2 != 0 && k % 3 != 0) continue;
    const float deg = 15.0f * static_cast<float>(k);
    SCOPED_TRACE(deg);
    float s, c;
    sincosd(deg, s, c);
    EXPECT_EQ(s, exactly_rounded(std::sin(double{deg} * kRad)));
    EXPECT_EQ(c, exactly_rounded(std::cos(double{deg} * kRad)));
    ++special;
  }
  EXPECT_EQ(special, 65);
  float s, c;
  sincosd(180.0f, s, c);
  EXPECT_EQ(s, 0.0f);
  EXPECT_EQ(c, -1.0f);
  sincosd(90.0f, s, c);
  EXPECT_EQ(c, 0.0f);
  sincosd(-270.0f, s, c);
  EXPECT_EQ(s, 1.0f);
  EXPECT_EQ(c, 0.0f);
}

// Whole turns, the sign, half and quarter turns and the reflection about 45 degrees give
// the same two values up to sign and order, to the last bit (for angles whose forms are
// all exact in 4-byte reals, as grid angles are).
TEST(Sincosd, EquivalentAnglesAgreeToTheLastBit) {
  for (float a :
       {0.125f, 2.8125f, 3.0f, 6.0f, 15.0f, 17.5f, 33.25f, 44.875f, 45.125f, 72.0f, 89.875f}) {
    SCOPED_TRACE(a);
    float s, c;
    sincosd(a, s, c);
    struct Form {
      float angle;
      float sin, cos;  // in terms of sin a and cos a
    };
    const Form forms[] = {{a + 360.0f, s, c},  {a - 720.0f, s, c},   {-a, -s, c},
                          {180.0f - a, s, -c}, {180.0f + a, -s, -c}, {360.0f - a, -s, c},
                          {90.0f - a, c, s},   {90.0f + a, c, -s},   {270.0f + a, -c, s},
                          {-90.0f - a, -c, -s}};
    for (const Form& f : forms) {
      SCOPED_TRACE(f.angle);
      float fs, fc;
      sincosd(f.angle, fs, fc);
      EXPECT_EQ(fs, f.sin);
      EXPECT_EQ(fc, f.cos);
    }
  }
}

TEST(Sincosd, WithinRoundingOfTheDoublePrecisionValues) {
  double worst = 0.0;
  for (int i = -4000; i <= 4000; ++i) {
    const float deg = 0.37f * static_cast<float>(i);
    float s, c;
    sincosd(deg, s, c);
    const double x = double{deg} * kRad;
    worst =
        std::max({worst, std::fabs(double{s} - std::sin(x)), std::fabs(double{c} - std::cos(x))});
  }
  EXPECT_LT(worst, 2.0e-7);
}

// The rotations at special angles are exact: rotations about the axes by multiples of
// 90 degrees are signed permutations, and two descriptions of one rotation give the
// same matrix to the last bit.
TEST(Sincosd, RotationsAtSpecialAnglesAreExact) {
  using M = std::array<std::array<float, 3>, 3>;
  auto built = [](char type, const char* conv, float a1, float a2, float a3) {
    Mat3 r;
    build_rotation(type, conv, a1, a2, a3, r);
    M out;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) out[i][j] = r[i][j];
    return out;
  };
  const M about_y = {{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}};  // 90 degrees about Y
  EXPECT_EQ(built('E', "ZYZ", 0, 90, 0), about_y);
  EXPECT_EQ(built('P', "XZK", 90, 90, 90), about_y);
  EXPECT_EQ(built('P', "XYK", 0, 0, 90), about_y);
  EXPECT_EQ(built('E', "ZYZ", 0, 90, 180), (M{{{0, 0, 1}, {0, -1, 0}, {1, 0, 0}}}));
  EXPECT_EQ(built('P', "XZK", 0, 90, 180), (M{{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}}));
  EXPECT_EQ(built('E', "ZXZ", 90, 90, 270), about_y);
  EXPECT_EQ(built('E', "ZYZ", 30, 0, 0), built('E', "ZYZ", -330, 0, 0));
  const float h = 0.5f, r3 = 0.86602540378443865f;
  EXPECT_EQ(built('E', "ZYZ", 120, 0, 0), (M{{{-h, -r3, 0}, {r3, -h, 0}, {0, 0, 1}}}));
}

// A half turn about Z applied to a rotation gives the matrix of the angles with 180
// added to the first: rows 1 and 2 change sign and nothing else changes, to the last bit.
// So the symmetry mates of a grid rotation have matrices equal up to sign.
TEST(Sincosd, HalfTurnMateIsAnExactSignChange) {
  std::mt19937 gen(3);
  std::uniform_int_distribution<int> deg(0, 119);
  for (int n = 0; n < 200; ++n) {
    const float a1 = 3.0f * static_cast<float>(deg(gen)), a2 = 1.5f * static_cast<float>(deg(gen)),
                a3 = 3.0f * static_cast<float>(deg(gen));
    SCOPED_TRACE(::testing::Message() << a1 << " " << a2 << " " << a3);
    Mat3 r, t;
    build_rotation('E', "ZYZ", a1, a2, a3, r);
    build_rotation('E', "ZYZ", a1 + 180.0f, a2, a3, t);
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ(t[0][j], -r[0][j]);
      EXPECT_EQ(t[1][j], -r[1][j]);
      EXPECT_EQ(t[2][j], r[2][j]);
    }
  }
}

}  // namespace
}  // namespace zent

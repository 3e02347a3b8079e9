/*
 * Checks the analytic rotation derivatives against numerical ones taken from build_rotation with
 * the same type and convention, and checks that an unknown pair is refused.
 */
#include "refine/rotder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace zent {
namespace {

// Each derivative matrix against the central difference of the matrix that the angle
// routine itself builds, for every convention at general and special angles.
TEST(RotationDerivatives, MatchCentralDifferencesOfTheAngleRoutines) {
  struct Conv {
    char type;
    const char* code;
  };
  const Conv kConvs[] = {{'E', "ZYZ"}, {'E', "ZXZ"}, {'P', "XZK"}, {'P', "XYK"}};
  const float kAngles[][3] = {
      {30.0f, 40.0f, 50.0f}, {-75.0f, 130.0f, 200.0f}, {0.0f, 0.0f, 0.0f},
      {90.0f, 90.0f, 90.0f}, {210.0f, 5.0f, 178.0f},
  };
  // A rounding error of 6e-8 in a matrix element grows to about 6e-8 / 0.1 * 57.3 = 3.4e-5 per
  // radian, well inside the tolerance of 1e-3.
  const float h = 0.05f;  // degrees
  const float per_radian = 180.0f / std::acos(-1.0f);
  for (const Conv& cv : kConvs) {
    for (const auto& a : kAngles) {
      SCOPED_TRACE(std::string(cv.code) + " " + std::to_string(a[0]) + " " + std::to_string(a[1]) +
                   " " + std::to_string(a[2]));
      Mat3 d[3];
      ASSERT_TRUE(rotation_derivatives(cv.type, cv.code, a, d));
      for (int k = 0; k < 3; ++k) {
        float up[3] = {a[0], a[1], a[2]}, down[3] = {a[0], a[1], a[2]};
        up[k] += h;
        down[k] -= h;
        Mat3 rp, rm;
        build_rotation(cv.type, cv.code, up[0], up[1], up[2], rp);
        build_rotation(cv.type, cv.code, down[0], down[1], down[2], rm);
        // Dividing by 2 h gives the slope per degree; per_radian brings it to the unit of d.
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(d[k][i][j], (rp[i][j] - rm[i][j]) / (2.0f * h) * per_radian, 1.0e-3f)
                << "angle " << k + 1 << " element (" << i + 1 << "," << j + 1 << ")";
      }
    }
  }
}

TEST(RotationDerivatives, UnknownConventionLeavesTheResultAlone) {
  const float a[3] = {10.0f, 20.0f, 30.0f};
  Mat3 d[3] = {};
  // A marker value that shows whether a refused call wrote to the output.
  d[0][0][0] = 7.0f;
  // First a known type with an unknown convention, then an unknown type with a convention that is
  // valid for 'P'.
  EXPECT_FALSE(rotation_derivatives('E', "XYZ", a, d));
  EXPECT_FALSE(rotation_derivatives('V', "XZK", a, d));
  EXPECT_EQ(d[0][0][0], 7.0f);
}

}  // namespace
}  // namespace zent

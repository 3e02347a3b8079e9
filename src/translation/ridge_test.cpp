#include "translation/ridge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "driver/test_support.h"
#include "geometry/rotation.h"
#include "translation/test_model.h"

namespace zent {
namespace {

using testing::TestRun;

// The axis of a rotation built from polar angles (XZK: phi, psi the direction, kappa the
// turn): the direction itself for a turn of less than 180 degrees, a direction with its
// largest component positive for a half turn; none for the identity.
TEST(RotationAxis, RecoversTheDirectionOfEveryTurn) {
  struct Case {
    float phi, psi, kappa;
  };
  const Case kCases[] = {{0, 0, 180},   {63.435f, 48.19f, 180}, {30, 70, 90},    {200, 120, 60},
                         {45, 90, 120}, {10, 20, 179.5f},       {300, 150, 180}, {0, 90, 45}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.phi) + " " + std::to_string(c.psi) + " " +
                 std::to_string(c.kappa));
    Mat3 r;
    ASSERT_TRUE(build_rotation('P', "XZK", c.phi, c.psi, c.kappa, r));
    const double rad = std::acos(-1.0) / 180.0;
    const double phi = static_cast<double>(c.phi) * rad, psi = static_cast<double>(c.psi) * rad;
    double l[3] = {std::sin(psi) * std::cos(phi), std::sin(psi) * std::sin(phi), std::cos(psi)};
    if (c.kappa == 180.0f) {
      int big = 0;
      for (int i = 1; i < 3; ++i)
        if (std::fabs(l[i]) > std::fabs(l[big])) big = i;
      if (l[big] < 0.0)
        for (double& x : l) x = -x;
    }
    float a[3];
    ASSERT_TRUE(rotation_axis(r, a));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(static_cast<double>(a[i]), l[i], 2e-4) << i;
  }
  const Mat3 one = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  float a[3];
  EXPECT_FALSE(rotation_axis(one, a));
}

// How far from a twofold along z the copies of t are, as a 40 A cubic lattice sees them:
// the part of t normal to the axis, less half a lattice vector when that is shorter.
TEST(CopiesDistance, IsTheDistanceFromTheAxisModuloTheLattice) {
  TestRun t;
  const float cell[6] = {40, 40, 40, 90, 90, 90};
  testing::set_cell_b(t.run, cell);
  Loksym& l = t.run.loksym;
  l.nlocal = 2;
  const Mat3 ops[2] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};
  for (int n = 0; n < 2; ++n)
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) l.rotmat[n][i][k] = ops[n][i][k];
  float axis[3];
  ASSERT_TRUE(common_axis(t.run, axis));
  EXPECT_FLOAT_EQ(axis[2], 1.0f);
  struct Case {
    float t[3];
    float seen;
  };
  const Case kCases[] = {{{3, 4, 0}, 5},          {{3, 4, 17}, 5},  {{18, 0, 0}, 2},
                         {{-19, 1, 5}, 1.41421f}, {{20, 20, 0}, 0}, {{10, 0, 0}, 10}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.t[0]) + " " + std::to_string(c.t[1]) + " " +
                 std::to_string(c.t[2]));
    EXPECT_NEAR(copies_distance(t.run, c.t), c.seen, 1e-4f);
  }
  // A third operator about another axis: not one axis.
  l.nlocal = 3;
  const Mat3 x2 = {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) l.rotmat[2][i][k] = x2[i][k];
  EXPECT_FALSE(common_axis(t.run, axis));
}

}  // namespace
}  // namespace zent

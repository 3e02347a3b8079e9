/*
 * Checks the 3x3 routines on small cases worked by hand. matinv is tried on matrices it must
 * invert and on ones it must refuse, where the fatal stop arrives as a RunEnd exception and the
 * message is read from the log. The products are compared exactly, and smmatx is tried with
 * rotations on either side of its two tolerances.
 */
#include "geometry/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "driver/test_support.h"

namespace zent {
namespace {

using testing::TestRun;

TEST(Matinv, InvertsByScaledCofactors) {
  struct Case {
    const char* name;
    Mat3 a;
    Mat3 want;  // the inverse, worked by hand
  };
  // The cell-like case has one off-diagonal element, whose inverse is 10 / (50 * 70) = 0.02 / 7.
  // The large case scales by 1000 to a determinant of 0.5, well above the limit of 0.001.
  const Case kCases[] = {
      {"diag(2,2,2)",
       {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}},
       {{0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.5f}}},
      {"triangular", {{1, 2, 0}, {0, 1, 3}, {0, 0, 1}}, {{1, -2, 6}, {0, 1, -3}, {0, 0, 1}}},
      {"large elements",
       {{0, 1000, 0}, {-1000, 0, 0}, {0, 0, 500}},
       {{0, -0.001f, 0}, {0.001f, 0, 0}, {0, 0, 0.002f}}},
      {"cell-like",
       {{50, 0, -10}, {0, 60, 0}, {0, 0, 70}},
       {{0.02f, 0, 0.02f / 7}, {0, 1.0f / 60, 0}, {0, 0, 1.0f / 70}}},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    TestRun t;
    Mat3 b;
    matinv(t.run, k.a, b);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(b[i][j], k.want[i][j], 1e-6f) << i << "," << j;
    EXPECT_EQ(t.log.str(), "");
  }
}

// The zero matrix is caught by its largest element, before anything is divided by it. In the rank
// 2 case the second row is twice the first, so the determinant vanishes up to rounding.
TEST(Matinv, ZeroOrSingularMatrixIsFatal) {
  struct Case {
    const char* name;
    Mat3 a;
    const char* message;
  };
  const Case kCases[] = {
      {"zero", {}, "\n MATINV> *Fatal* Maximum element of the matrix is 0 \n PROGRAM ABORT\n"},
      // Scaled by its largest element the determinant is 0.0005: singular.
      {"diag(1000,1000,0.5)",
       {{1000, 0, 0}, {0, 1000, 0}, {0, 0, 0.5f}},
       "\n MATINV> *Fatal* Determinant of the matrix is 0 \n PROGRAM ABORT\n"},
      {"rank 2",
       {{1, 2, 3}, {2, 4, 6}, {0, 1, 1}},
       "\n MATINV> *Fatal* Determinant of the matrix is 0 \n PROGRAM ABORT\n"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    TestRun t;
    Mat3 b;
    try {
      matinv(t.run, k.a, b);
      ADD_FAILURE() << "no fatal";
    } catch (const RunEnd& e) {
      EXPECT_EQ(e.status, 1);
    }
    EXPECT_EQ(t.log.str(), k.message);
  }
}

TEST(Matinv, SmallButWellConditionedMatrixIsAccepted) {
  // The test is relative to the largest element: diag(0.002, 0.002, 0.002) inverts.
  TestRun t;
  // The plain determinant is only 8e-9, but dividing by 0.002 turns the matrix into the identity
  // with determinant 1.
  const Mat3 a = {{0.002f, 0, 0}, {0, 0.002f, 0}, {0, 0, 0.002f}};
  Mat3 b;
  matinv(t.run, a, b);
  EXPECT_NEAR(b[1][1], 500.0f, 1e-3f);
}

TEST(MatrixProducts, MultiplyVectorAndCross) {
  const Mat3 a = {{1, 2, 3}, {4, 5, 6}, {7, 8, 10}};
  const Mat3 b = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 2}};
  Mat3 c;
  matmpy(a, b, c);
  // Worked by hand: c(i,j) = sum_k a(i,k) b(k,j).
  const Mat3 want = {{-2, 1, 6}, {-5, 4, 12}, {-8, 7, 20}};
  // Small integers are exact in float, so equality is tested without a tolerance.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(c[i][j], want[i][j]);
  const float v[3] = {1, -1, 2};
  float w[3];
  matvec(a, v, w);
  // First row times v: 1 * 1 + 2 * (-1) + 3 * 2 = 5.
  EXPECT_EQ(w[0], 5.0f);
  EXPECT_EQ(w[1], 11.0f);
  EXPECT_EQ(w[2], 19.0f);
  const float x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, p[3] = {1, 2, 3}, q[3] = {4, 5, 6};
  float z[3];
  veccrs(x, y, z);
  EXPECT_EQ(z[0], 0.0f);
  EXPECT_EQ(z[1], 0.0f);
  EXPECT_EQ(z[2], 1.0f);
  // The first component is 2 * 6 - 3 * 5 = -3; swapping the operands would change every sign.
  veccrs(p, q, z);
  EXPECT_EQ(z[0], -3.0f);
  EXPECT_EQ(z[1], 6.0f);
  EXPECT_EQ(z[2], -3.0f);
}

TEST(Smmatx, SameRotationWithinTolerance) {
  struct Case {
    const char* name;
    float kappa_z;  // rotation about Z compared with the identity
    int flag_in;
    int want;
  };
  // Against the identity the product is the rotation itself. At 3 degrees the diagonal, 0.9986,
  // passes both tolerances and the sine decides; at 10 degrees the sine, 0.174, exceeds both; at
  // 180 the diagonal is -1.
  const Case kCases[] = {
      {"identity, 0.1", 0, 0, 1},      {"identity, 0.05", 0, -1, 1},
      {"3 degrees, 0.1", 3, 1, 1},     {"3 degrees, 0.05", 3, -1, 0},  // sin 3 = 0.052
      {"10 degrees, 0.1", 10, 0, 0},   {"10 degrees, 0.05", 10, -1, 0},
      {"180 degrees, 0.1", 180, 0, 0},
  };
  Mat3 one;
  matidt(one);
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    Mat3 r;
    float phi = 0, psi = 0, kappa = k.kappa_z;
    polar1(Rot::kBuild, phi, psi, kappa, r);
    // flag carries the tolerance choice in and the answer out, so it is set afresh for each case.
    int flag = k.flag_in;
    smmatx(r, one, flag);
    EXPECT_EQ(flag, k.want);
  }
  Mat3 r;
  float a = 33, b = 71, c = 145;
  euler1(Rot::kBuild, a, b, c, r);
  int flag = -1;
  // A rotation times its own transpose is the identity, so a general one must match itself even at
  // the tighter tolerance.
  smmatx(r, r, flag);
  EXPECT_EQ(flag, 1);
}

}  // namespace
}  // namespace zent

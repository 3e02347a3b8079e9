/*
 * Runs the pre-rotation on small crystals set up directly in the run context, without going
 * through commands. Each test fills in the cell matrices, then the two directions, calls the
 * routine, and checks the stored results, the switch, the listing or the log. The cases cover a
 * quarter turn known by hand, random pairs in an oblique cell, angles on either side of the
 * co-linear limits, polar input and the fatal errors.
 */
#include "localsym/rotpre.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "driver/core/messages.h"
#include "driver/test_support.h"
#include "geometry/matrix.h"

namespace zent {
namespace {

using testing::TestRun;

// Crystals A and B in the same cubic cell of edge a, AXABZ: orthogonalization a I,
// de-orthogonalization I / a.
void cubic(RunContext& run, float a) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      run.miscel.aortho[i][j] = i == j ? a : 0.0f;
      run.miscel.bdeort[i][j] = i == j ? 1.0f / a : 0.0f;
    }
  run.angtyp.polcnv = "XZK";
  // rotpre clears this switch but does not set it, so it must start at 1 for a test to see whether
  // the pre-rotation was kept.
  run.cntrol.lprer = 1;
}

void directions(RunContext& run, const float a[3], const float b[3]) {
  for (int i = 0; i < 3; ++i) {
    run.proret.prdira[i] = a[i];
    run.proret.prdirb[i] = b[i];
  }
}

// Both directions lie along cell edges, so the matrix can be written down by hand: its first
// column is the image of x, which is y.
TEST(Rotpre, CubicXOntoYIsAQuarterTurnAboutZ) {
  TestRun t;
  cubic(t.run, 50.0f);
  const float a[3] = {1, 0, 0}, b[3] = {0, 1, 0};
  directions(t.run, a, b);
  rotpre(t.run);
  ASSERT_EQ(t.run.cntrol.lprer, 1);
  const Mat3 want = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(t.run.proret.prmat[i][j], want[i][j], 1e-6f);
  // The axis along z: phi = 0, psi = 0, kappa = 90; B = y is phi 90, psi 90.
  const std::string prt = t.prt.str();
  EXPECT_NE(prt.find("direction A to B      0.000     0.000    90.000"), std::string::npos) << prt;
  EXPECT_NEAR(t.run.proret.prphi, 90.0f, 1e-4f);
  EXPECT_NEAR(t.run.proret.prpsi, 90.0f, 1e-4f);
  EXPECT_EQ(t.messages(), "");
}

// Over random pairs in an oblique cell: P is a proper rotation and takes direction A
// onto direction B.
TEST(Rotpre, TurnsAOntoBByAProperRotation) {
  // The fixed seed makes a failing pair, named by the trace number, repeatable.
  std::mt19937 gen(17);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (int n = 0; n < 50; ++n) {
    SCOPED_TRACE(n);
    TestRun t;
    // Edge 1 makes B's matrix the identity, so b is its own orthogonal vector and can be compared
    // directly at the end. A's matrix is replaced afterwards, since this call sets both.
    cubic(t.run, 1.0f);
    // Crystal A oblique, crystal B the cubic frame.
    const Mat3 ortho = {{40.0f, 12.0f, -5.0f}, {0.0f, 50.0f, 8.0f}, {0.0f, 0.0f, 60.0f}};
    matcpy(ortho, t.run.miscel.aortho);
    float a[3], b[3];
    for (int i = 0; i < 3; ++i) a[i] = u(gen), b[i] = u(gen);
    directions(t.run, a, b);
    rotpre(t.run);
    // With the switch off no matrix was built, so there is nothing to check.
    if (!t.run.cntrol.lprer) continue;  // a co-linear pair, by chance
    const Mat3& p = t.run.proret.prmat;
    Mat3 pt, ppt;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) pt[i][j] = p[j][i];
    // P times its transpose being the identity shows that P is orthogonal; the determinant of +1
    // below then rules out a reflection.
    matmpy(p, pt, ppt);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(ppt[i][j], i == j ? 1.0f : 0.0f, 1e-5f);
    const float det = p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) -
                      p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
                      p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0]);
    EXPECT_NEAR(det, 1.0f, 1e-5f);
    float ao[3], pa[3];
    matvec(ortho, a, ao);
    matvec(p, ao, pa);
    // A rotation keeps lengths, and A and B differ in length, so only the unit vectors can agree.
    const float npa = std::sqrt(pa[0] * pa[0] + pa[1] * pa[1] + pa[2] * pa[2]);
    const float nb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(pa[i] / npa, b[i] / nb, 1e-4f);
  }
}

TEST(Rotpre, CoLinearDirectionsSwitchItOff) {
  struct Case {
    float degrees;
    bool kept;
  };
  // The limits are 1 and 179 degrees; each is tested half a degree to either side.
  const Case kCases[] = {{0.5f, false}, {179.5f, false}, {1.5f, true}, {178.5f, true}};
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.degrees);
    TestRun t;
    cubic(t.run, 50.0f);
    const float r = k.degrees * std::acos(-1.0f) / 180.0f;
    // Both crystals share one cubic cell, which scales the two vectors alike, so the angle between
    // the fractional directions is the true one.
    const float a[3] = {1, 0, 0}, b[3] = {std::cos(r), std::sin(r), 0};
    directions(t.run, a, b);
    rotpre(t.run);
    EXPECT_EQ(t.run.cntrol.lprer == 1, k.kept);
    EXPECT_EQ(t.messages().find("co-linear. PREROT will not be done") != std::string::npos, !k.kept)
        << t.messages();
  }
}

TEST(Rotpre, PolarDirectionIsScaledToItsSmallestComponent) {
  TestRun t;
  cubic(t.run, 50.0f);
  const float a[3] = {0.0f, 90.0f, -999.0f}, b[3] = {0, 1, 0};  // a: phi 0, psi 90 = x
  directions(t.run, a, b);
  rotpre(t.run);
  // With edge 50, x becomes 100 / 50 = 2 before scaling and 1 after it. The other components are
  // rounding residue below the 0.1 cut-off, so they do not serve as the divisor.
  EXPECT_NEAR(t.run.proret.prfraa[0], 1.0f, 1e-6f);
  EXPECT_NEAR(t.run.proret.prfraa[1], 0.0f, 1e-6f);
  EXPECT_NEAR(t.run.proret.prfraa[2], 0.0f, 1e-6f);
  EXPECT_NE(t.prt.str().find("Input A Crystal Direction : Polar angles, Convention : XZK. Phi "
                             "=    0.000, Psi =   90.000"),
            std::string::npos)
      << t.prt.str();
}

TEST(Rotpre, ZeroDirectionAndUnknownConventionAreFatal) {
  {
    TestRun t;
    cubic(t.run, 50.0f);
    // B is valid here, so its own length test passes and the later test on both lengths stops the
    // run.
    const float a[3] = {0, 0, 0}, b[3] = {0, 1, 0};
    directions(t.run, a, b);
    EXPECT_THROW(rotpre(t.run), RunEnd);
    EXPECT_NE(t.log.str().find(" ROTPRE> *Fatal* Vector norm is 0.0"), std::string::npos);
  }
  {
    TestRun t;
    cubic(t.run, 50.0f);
    t.run.angtyp.polcnv = "XXX";
    // The polar form of A makes the convention matter at once: the error is raised while A is
    // converted, before B is looked at.
    const float a[3] = {10, 20, -999}, b[3] = {0, 1, 0};
    directions(t.run, a, b);
    EXPECT_THROW(rotpre(t.run), RunEnd);
    EXPECT_NE(t.log.str().find(" ROTPRE> *Fatal* Unrecognized Polar angle convention > XXX"),
              std::string::npos)
        << t.log.str();
  }
}

}  // namespace
}  // namespace zent

#include "localsym/locsym.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "driver/core/layout.h"
#include "driver/test_support.h"

namespace zent {
namespace {

// Commands through the interpreter, the listing in a string, the fixed clock; the
// angles of local operator p.
struct LocRun : testing::TestRun {
  const float* angles(int p) const { return run.loksym.angles[p]; }
};

using Angles = std::array<float, 3>;

void expect_operators(const LocRun& r, const std::vector<Angles>& want) {
  ASSERT_EQ(r.run.loksym.nlocal, static_cast<int>(want.size()));
  for (std::size_t p = 1; p <= want.size(); ++p) {
    SCOPED_TRACE(::testing::Message() << "operator " << p);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(r.angles(static_cast<int>(p))[i], want[p - 1][static_cast<std::size_t>(i)],
                  0.01f);
  }
  // Operator 1 is the exact identity.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(r.run.loksym.rotmat[0][i][j], i == j ? 1.0f : 0.0f);
}

const char* const kNoIdentity =
    " LOCSYM> *Warning* No identity operation found in the local symmetry\n"
    " LOCSYM> One will be inserted as the first operation\n";

// One twofold along x without LOCE: the identity is inserted in front of it.
TEST(Locsym, TwofoldWithoutClosure) {
  LocRun r;
  r("LOCE F\nLOCS 0 90 180");
  locsym(r.run);
  EXPECT_EQ(r.messages(),
            std::string(kNoIdentity) + " LOCSYM> Number of local symmetry operators   2\n");
  expect_operators(r, {{0, 0, 0}, {0, 90, 180}});
  const std::vector<std::string> want = {
      "",
      "",
      "1",
      "  5-Mar-26 09:07:03                      PROGRAM ZENT                                                         ZENT - V4.4 - 11/03   ",
      "",
      "",
      "     Listing of the Input Rotation Axes --",
      "",
      "",
      "       No.   Phi     Psi    Kappa Fold     R o t a t i o n   M a t r i x",
      "",
      "         1    0.00   90.00  180.00   2     1.0000  0.0000  0.0000     0.0000 -1.0000  0.0000     0.0000  0.0000 -1.0000",
      "",
      "",
      "1",
      "  5-Mar-26 09:07:03                      PROGRAM ZENT                                                         ZENT - V4.4 - 11/03   ",
      "",
      "",
      "",
      "",
      "     Listing of the   2 Local Symmetry Operators (Polar Angle Convention : XZK)  --",
      "",
      "",
      "       No.   Phi     Psi    Kappa           R o t a t i o n   M a t r i x",
      "",
      "         1    0.00    0.00    0.00         1.0000  0.0000  0.0000     0.0000  1.0000  0.0000     0.0000  0.0000  1.0000",
      "         2    0.00   90.00  180.00         1.0000  0.0000  0.0000     0.0000 -1.0000  0.0000     0.0000  0.0000 -1.0000",
  };
  EXPECT_EQ(r.listing(), want);
  // Slot 0 belongs to LOCA and keeps its default.
  EXPECT_EQ(r.angles(0)[0], 10.0f);
  EXPECT_EQ(r.angles(0)[2], 30.0f);
}

// A threefold along z with LOCE: its square is the 120-degree rotation about -z and its
// cube the identity, which becomes operator 1 without a warning.
TEST(Locsym, ThreefoldClosesIntoThreeOperators) {
  LocRun r;
  r("LOCS 0 0 1 3 V");
  locsym(r.run);
  EXPECT_EQ(r.messages(), " LOCSYM> Number of local symmetry operators   3\n");
  expect_operators(r, {{0, 0, 0}, {0, 0, 120}, {0, 180, 120}});
}

// Two perpendicular twofolds close into 222: the identity, and the twofolds along z,
// x and y in the order of psi, then phi.
TEST(Locsym, PerpendicularTwofoldsGiveFourOperators) {
  LocRun r;
  r("LOCS 1 0 0 2 V\nLOCS 0 1 0 2 V");
  locsym(r.run);
  EXPECT_EQ(r.messages(), " LOCSYM> Number of local symmetry operators   4\n");
  expect_operators(r, {{0, 0, 0}, {0, 0, 180}, {0, 90, 180}, {90, 90, 180}});
  const float(&z2)[3][3] = r.run.loksym.rotmat[1];
  EXPECT_NEAR(z2[0][0], -1.0f, 1e-6f);
  EXPECT_NEAR(z2[1][1], -1.0f, 1e-6f);
  EXPECT_NEAR(z2[2][2], 1.0f, 1e-6f);
}

// Ascending kappa, then psi, then phi; rotations that agree within a degree in all
// three angles keep the order in which they came.
TEST(Locsym, OperatorsAreOrderedByKappaPsiPhi) {
  LocRun r;
  r("LOCE F");
  r("LOCS 0 0 180\nLOCS 90 90 90\nLOCS 10.5 90 90.5\nLOCS 10 90 90\nLOCS 0 0 90");
  r("LOCS 0 90 90");
  locsym(r.run);
  EXPECT_EQ(r.messages(),
            std::string(kNoIdentity) + " LOCSYM> Number of local symmetry operators   7\n");
  expect_operators(r, {{0, 0, 0},
                       {0, 0, 90},
                       {0, 90, 90},
                       {10.5f, 90, 90.5f},
                       {10, 90, 90},
                       {90, 90, 90},
                       {0, 0, 180}});
}

struct FoldCase {
  const char* name;
  const char* commands;
  const char* log;  // messages of locsym
  int fold;         // fold of axis 1 on the input listing
  int nlocal;
};

const FoldCase kFoldCases[] = {
    {"119.9 degrees close to a threefold", "LOCS 0 0 119.9",
     " LOCSYM> Number of local symmetry operators   3\n", 3, 3},
    {"input fold 2 on a threefold, LOCE", "LOCS 0 0 120 2 P",
     " CKAXIS> *Warning* Input rotation has  3 fold symmetry, rather than that of  2 as input.\n"
     " CKAXIS>  3 fold symmetry will be used\n"
     " LOCSYM> Number of local symmetry operators   3\n",
     3, 3},
    {"input fold 2 on a threefold, no LOCE", "LOCE F\nLOCS 0 0 120 2 P",
     " LOCSYM> *Warning* No identity operation found in the local symmetry\n"
     " LOCSYM> One will be inserted as the first operation\n"
     " LOCSYM> Number of local symmetry operators   2\n",
     3, 2},
    {"an identity axis has no fold", "LOCS 0 0 0\nLOCS 0 0 180",
     " LOCSYM> Number of local symmetry operators   2\n", 0, 2},
};

TEST(Locsym, Folds) {
  for (const FoldCase& c : kFoldCases) {
    SCOPED_TRACE(c.name);
    LocRun r;
    r(c.commands);
    locsym(r.run);
    EXPECT_EQ(r.messages(), c.log);
    EXPECT_EQ(r.run.loksym.nlocal, c.nlocal);
    const std::vector<std::string> lines = r.listing();
    ASSERT_GT(lines.size(), 11u);
    EXPECT_EQ(lines[11].substr(34, 4), format_int(c.fold, 4));  // the Fold column
  }
}

// LOCE 119.9: the listing shows 120.00 and the exact matrix, whose cube is the identity.
TEST(Locsym, NearlyThreefoldBecomesExact) {
  LocRun r;
  r("LOCS 0 0 119.9");
  locsym(r.run);
  EXPECT_EQ(r.listing()[11].substr(0, 38), "         1    0.00    0.00  120.00   3");
  const float(&m)[3][3] = r.run.loksym.rotmat[1];
  EXPECT_FLOAT_EQ(m[0][0], -0.5f);
  EXPECT_NEAR(m[1][0], std::sqrt(3.0f) / 2.0f, 1e-6f);
}

struct FatalCase {
  const char* name;
  const char* commands;
  const char* log;
};

const FatalCase kFatalCases[] = {
    {"119 degrees with LOCE", "LOCS 0 0 119",
     "\n CKAXIS> *Fatal* Input axis has rotation of 119.0 degrees -- Not divisible to 360.0\n"
     " PROGRAM ABORT\n"},
    // Perpendicular tenfolds generate no finite group.
    {"more than 100 operators", "LOCS 0 0 36\nLOCS 0 90 36",
     "\n LOCSYM> *Fatal* Number of operators exceeds the maximum [100]\n PROGRAM ABORT\n"},
    // Twofolds 180/23 degrees apart generate 23-fold dihedral symmetry, which the
    // pairwise products do not reach in five passes.
    {"a group still growing after five passes", "LOCS 0 90 180\nLOCS 7.826087 90 180",
     "\n LOCSYM> *Fatal* Too many iterations to generate the local symmetry elements\n"
     " PROGRAM ABORT\n"},
};

TEST(Locsym, Fatals) {
  for (const FatalCase& c : kFatalCases) {
    SCOPED_TRACE(c.name);
    LocRun r;
    r(c.commands);
    EXPECT_THROW(locsym(r.run), RunEnd);
    EXPECT_EQ(r.messages(), c.log);
  }
}

TEST(Locsym, UnknownPolarConventionIsFatal) {
  LocRun r;
  r("LOCS 0 0 1 2 V");
  r.run.angtyp.polcnv = "ABC";
  EXPECT_THROW(locsym(r.run), RunEnd);
  EXPECT_EQ(r.messages(), "\n CKAXIS> *Fatal* Unknown Polar Angle Type <ABC>\n PROGRAM ABORT\n");
}

TEST(Locsym, NothingWithoutAxes) {
  LocRun r;
  locsym(r.run);
  EXPECT_EQ(r.run.loksym.nlocal, 0);
  EXPECT_EQ(r.prt.str(), "");
  EXPECT_EQ(r.messages(), "");
}

// The XYK convention lists the same twofold along y as psi 0.
TEST(Locsym, XykConvention) {
  LocRun r;
  r("POLA XYK\nLOCS 0 1 0 2 V");
  locsym(r.run);
  expect_operators(r, {{0, 0, 0}, {0, 0, 180}});
}

// ---------------------------------------------------------------------------
// LOCU: every operator M becomes U M U^T, a rotation by the same angle about U l.

using DMat = std::array<std::array<double, 3>, 3>;

DMat zyz(double a, double b, double c) {
  const double d = std::acos(-1.0) / 180.0;
  auto rz = [&](double t) {
    return DMat{
        {{std::cos(t * d), -std::sin(t * d), 0}, {std::sin(t * d), std::cos(t * d), 0}, {0, 0, 1}}};
  };
  const DMat ry{
      {{std::cos(b * d), 0, std::sin(b * d)}, {0, 1, 0}, {-std::sin(b * d), 0, std::cos(b * d)}}};
  auto mul = [](const DMat& x, const DMat& y) {
    DMat z{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) z[i][j] += x[i][k] * y[k][j];
    return z;
  };
  return mul(mul(rz(a), ry), rz(c));
}

TEST(Locupd, OperatorsFollowTheRotatedFrame) {
  LocRun r;
  r("LOCS 0 0 1 3 V\nLOCU 30 40 50 E");
  locsym(r.run);
  r.prt.str("");
  locupd(r.run);
  const DMat u = zyz(30, 40, 50);
  // The threefold's axis z goes to U z, the third column of U.
  const double deg = 180.0 / std::acos(-1.0);
  const double psi = std::acos(u[2][2]) * deg;
  const double phi = std::atan2(u[1][2], u[0][2]) * deg;
  ASSERT_EQ(r.run.loksym.nlocal, 3);
  EXPECT_NEAR(r.angles(1)[2], 0.0f, 0.01f);
  EXPECT_NEAR(r.angles(2)[0], static_cast<float>(phi), 0.01f);
  EXPECT_NEAR(r.angles(2)[1], static_cast<float>(psi), 0.01f);
  EXPECT_NEAR(r.angles(2)[2], 120.0f, 0.01f);
  EXPECT_NEAR(r.angles(3)[0], static_cast<float>(phi + 180.0), 0.01f);
  EXPECT_NEAR(r.angles(3)[1], static_cast<float>(180.0 - psi), 0.01f);
  // The matrix against U M U^T formed here.
  const double c = -0.5, s = std::sqrt(3.0) / 2.0;
  const DMat m{{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double v = 0.0;
      for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l) v += u[i][k] * m[k][l] * u[j][l];
      EXPECT_NEAR(r.run.loksym.rotmat[1][i][j], v, 1e-5);
    }
  }
  const std::vector<std::string> lines = r.listing();
  const std::vector<std::string> head(lines.begin() + 4, lines.begin() + 16);
  const std::vector<std::string> want = {
      "",
      "",
      "",
      "     Updating the Local Symmetry Matrices Based on Input Angles",
      "",
      "          Input Angle Type : E, Convention : ZYZ, Angle Values :     30.000    40.000    50.000",
      "",
      "",
      "          Updated matrices follow (Polar Angle Convention : XZK)  -- ",
      "",
      "",
      "         1    0.00    0.00    0.00         1.0000  0.0000  0.0000     0.0000  1.0000  0.0000     0.0000  0.0000  1.0000",
  };
  EXPECT_EQ(head, want);
  EXPECT_EQ(r.messages(), " LOCSYM> Number of local symmetry operators   3\n");
}

TEST(Locupd, UnknownPolarConventionIsFatal) {
  LocRun r;
  r("LOCS 0 0 1 2 V\nLOCU 0 0 90 P");
  locsym(r.run);
  r.run.angtyp.polcnv = "QQQ";
  EXPECT_THROW(locupd(r.run), RunEnd);
  EXPECT_NE(
      r.messages().find("\n LOCUPD> *Fatal* Unknown Polar Angle Type <QQQ>\n PROGRAM ABORT\n"),
      std::string::npos);
}

}  // namespace
}  // namespace zent

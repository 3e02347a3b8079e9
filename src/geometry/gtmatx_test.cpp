/*
 * Feeds command lines to a fresh test run and checks what gtmatx leaves behind: the matrix, the
 * angle-type code, the count or flag, and the log text. gtmatx is never called directly, so the
 * expected results also depend on how the commands store their values first. Accepted input is
 * compared with fixed four-decimal matrices or with a direct call to the Euler and polar routines.
 * Rejected input must give the exact warning and undo the entry, except for LOCO, which has
 * neither a count nor a flag to undo.
 */
#include "geometry/gtmatx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "driver/core/layout.h"
#include "driver/test_support.h"
#include "geometry/matrix.h"
#include "geometry/rotation.h"

namespace zent {
namespace {

using testing::TestRun;

// A matrix row by row with four decimals, for readable expectations.
std::string text(const Mat3& m) {
  std::string s;
  for (int i = 0; i < 3; ++i) {
    // Width 8 pads each element, so the leading blanks in the expected strings are significant.
    for (int j = 0; j < 3; ++j) s += format_fixed(m[i][j], 8, 4);
    s += i < 2 ? " /" : "";
  }
  return s;
}

// A half-turn is 2 l l^T - I: with l = (0.7071, 0.7071, 0) the off-diagonal term is 2 * 0.5 = 1
// and the last diagonal one is -1.
const char* const kTwofoldXY =
    "  0.0000  1.0000  0.0000 /  1.0000  0.0000  0.0000 /  0.0000  0.0000 -1.0000";
const char* const kThreefoldZ =
    " -0.5000 -0.8660  0.0000 /  0.8660 -0.5000  0.0000 /  0.0000  0.0000  1.0000";
const char* const kTwofoldZ =
    " -1.0000  0.0000  0.0000 /  0.0000 -1.0000  0.0000 /  0.0000  0.0000  1.0000";
const char* const kQuarterY =
    "  0.0000  0.0000  1.0000 /  0.0000  1.0000  0.0000 / -1.0000  0.0000  0.0000";
const char* const kThreefoldXYZ =  // about the body diagonal: x to y, y to z, z to x
    "  0.0000  0.0000  1.0000 /  1.0000  0.0000  0.0000 /  0.0000  1.0000  0.0000";
const char* const kSixfoldZ =
    "  0.5000 -0.8660  0.0000 /  0.8660  0.5000  0.0000 /  0.0000  0.0000  1.0000";

TEST(Gtmatx, LocalAxesFromVectorsAndDirections) {
  struct Case {
    const char* line;
    const char* matrix;
  };
  // The fourth number is a fold, but 120 must give the threefold matrix too, so it has to become 3
  // before gtmatx divides 360 by it. The 0.004 vector works because it is normalized before its x
  // and y are tested against 0.01. E and P axes carry their own rotation and ignore the fold.
  const Case kCases[] = {
      {"LOCS 0 0 1 3 V", kThreefoldZ},
      {"LOCS 0 0 2 3 V", kThreefoldZ},  // V is normalized
      {"LOCS 0 0 1 3 D", kThreefoldZ},
      {"LOCS 0 0 1 120 V", kThreefoldZ},
      {"LOCS 0 0 5 6 V", kSixfoldZ},
      {"LOCS 1 1 0 2 V", kTwofoldXY},  // phi 45, psi 90, kappa 180
      {"LOCS 0 0 1 0 V", kTwofoldZ},   // no fold: a twofold
      {"LOCS 0 0 -1 0 D", kTwofoldZ},
      {"LOCS 0.004 0.004 0 2 V", kTwofoldXY},  // a short vector keeps its direction
      {"LOCS 0 0 1.005 3 D", kThreefoldZ},
      // Direction cosines as typed, a little off unit length, are normalized.
      {"LOCS 0.7 0.7 0 2 D", kTwofoldXY},
      {"LOCS 0.577 0.577 0.577 3 D", kThreefoldXYZ},
      {"LOCS 0 0 2 3 D", kThreefoldZ},
      {"LOCS 90 90 90 0 P", kQuarterY},
      {"LOCS 0 90 0 4 E", kQuarterY},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.line);
    TestRun s;
    s(k.line);
    // Stops here if the axis was dropped, since slot 0 would then hold no result to compare; the
    // log shows why.
    ASSERT_EQ(s.run.locaxs.nlax, 1) << s.log.str();
    EXPECT_EQ(text(s.run.loksym.rotmat[0]), k.matrix);
    EXPECT_EQ(s.messages(), "");
  }
}

TEST(Gtmatx, AxesThatGiveNoRotationAreDropped) {
  struct Case {
    const char* line;
    const char* warning;
  };
  const Case kCases[] = {
      {"LOCS 0 0 1 3 Q",
       " GTMATX> *Warning* Unknown Axis Specifi"
       "cation <Q>, Only E, P, V, or D supported -- IGNORED\n"},
      {"LOCS 0 0 0 3 V", " GTMATX> *Warning* Axis <V> of zero length -- IGNORED\n"},
      {"LOCS 0 0 0 3 D", " GTMATX> *Warning* Axis <D> of zero length -- IGNORED\n"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.line);
    TestRun s;
    // A good axis fills slot 0, so the bad one lands in slot 1 and its removal must bring the
    // count from 2 back to 1.
    s("LOCS 0 0 1 3 V");
    s(k.line);
    EXPECT_EQ(s.run.locaxs.nlax, 1);
    EXPECT_EQ(s.messages(), k.warning);
    // A refused axis returns before any matrix is copied, so slot 1 must not hold the result of a
    // division by zero length.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_TRUE(std::isfinite(s.run.loksym.rotmat[1][i][j]));
    // The next axis takes the dropped one's place.
    s("LOCS 1 1 0 2 V");
    EXPECT_EQ(s.run.locaxs.nlax, 2);
    EXPECT_EQ(text(s.run.loksym.rotmat[1]), kTwofoldXY);
  }
}

TEST(Gtmatx, AngleSetsRecordTheConventionUsed) {
  struct Case {
    const char* lines;
    const char* code;  // of the newest LOCR set
    Rot dir;
    int conv;  // 1 euler1, 2 euler2, 3 polar1, 4 polar2
  };
  const Case kCases[] = {
      {"LOCR 10 20 30", "EZYZ", Rot::kBuild, 1},
      {"EULE ZXZ\nLOCR 10 20 30 E", "EZXZ", Rot::kBuild, 2},
      {"LOCR 10 20 30 P", "PXZK", Rot::kBuild, 3},
      {"POLA XYK\nLOCR 10 20 30 POLAR", "PXYK", Rot::kBuild, 4},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.lines);
    TestRun s;
    s(k.lines);
    // A reference into the run, so the last check sees the state after the later EULE and POLA
    // commands.
    const AngleList& l = s.run.shouit.locrls;
    ASSERT_EQ(l.n, 1);
    EXPECT_EQ(l.code[0].str(), k.code);
    Mat3 want;
    // The routines take angles by non-const reference because extraction writes to them; building
    // leaves them unchanged.
    float a = 10, b = 20, c = 30;
    if (k.conv == 1) euler1(Rot::kBuild, a, b, c, want);
    if (k.conv == 2) euler2(Rot::kBuild, a, b, c, want);
    if (k.conv == 3) polar1(Rot::kBuild, a, b, c, want);
    if (k.conv == 4) polar2(Rot::kBuild, a, b, c, want);
    EXPECT_EQ(text(l.mat[0]), text(want));
    // A later change of convention does not change the code of the set.
    s("EULE ZXZ\nPOLA XYK");
    EXPECT_EQ(l.code[0].str(), k.code);
  }
}

TEST(Gtmatx, AnglesFromCommandsAlwaysBuild) {
  // A first angle below -999 is an angle like any other: the matrix is built.
  TestRun s;
  s("LOCR -1500 20 30");
  ASSERT_EQ(s.run.shouit.locrls.n, 1);
  Mat3 want;
  float a = -1500, b = 20, c = 30;
  // -1500 is -60 after four full turns, so the matrix is an ordinary one.
  euler1(Rot::kBuild, a, b, c, want);
  EXPECT_EQ(text(s.run.shouit.locrls.mat[0]), text(want));
  // gtmatx works on copies of the angles, so the stored value stays as typed, not reduced to
  // 0-360.
  EXPECT_EQ(s.run.shouit.locrls.ang[0][0], -1500.0f);
}

TEST(Gtmatx, EachModeDropsOrClearsOnAnUnknownType) {
  struct Case {
    const char* lines;
    const char* warning;
    int (*count)(const RunContext&);
    int want;
  };
  // The layout has two text fields but gets only the letter, so output stops at the second field,
  // right after "<".
  const char* const kLetter = " GTMATX> *Warning* Unknown Q Angle Type <\n";
  const char* const kEuler = " GTMATX> *Warning* Unknown Euler Angle Type <XYZ> -- Axis IGNORED\n";
  const char* const kPolar = " GTMATX> *Warning* Unknown Polar Angle Type <ABC> -- Axis IGNORED\n";
  // The first case has a valid set before the bad one, to show that only the newest is dropped. An
  // unknown convention such as XYZ draws its warning only when an angle set uses it.
  const Case kCases[] = {
      {"LOCR 1 2 3\nLOCR 10 20 30 Q", kLetter,
       [](const RunContext& r) { return r.shouit.locrls.n; }, 1},
      {"MATR 10 20 30 Q", kLetter, [](const RunContext& r) { return r.shouit.matrls.n; }, 0},
      {"ANGL 10 20 30 Q", kLetter, [](const RunContext& r) { return r.shouit.anglls.n; }, 0},
      {"SYMS 10 20 30 Q", kLetter, [](const RunContext& r) { return r.shosym.symsls.n; }, 0},
      {"CXTA BTOC 10 20 30 Q", kLetter, [](const RunContext& r) { return r.ccryst.nbtoc; }, 0},
      {"LOCU 10 20 30 Q", kLetter, [](const RunContext& r) { return r.cntrol.llocu; }, 0},
      {"EULE XYZ\nLOCR 10 20 30 E", kEuler, [](const RunContext& r) { return r.shouit.locrls.n; },
       0},
      {"EULE XYZ\nLOCS 10 20 30 2 E", kEuler, [](const RunContext& r) { return r.locaxs.nlax; }, 0},
      {"POLA ABC\nSYMS 10 20 30 P", kPolar, [](const RunContext& r) { return r.shosym.symsls.n; },
       0},
      {"POLA ABC\nLOCU 10 20 30 P", kPolar, [](const RunContext& r) { return r.cntrol.llocu; }, 0},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.lines);
    TestRun s;
    s(k.lines);
    EXPECT_EQ(s.messages(), k.warning);
    EXPECT_EQ(k.count(s.run), k.want);
  }
}

TEST(Gtmatx, LocoWithAnUnknownTypeKeepsItsMatrix) {
  TestRun s;
  s("LOCO 0 0 90 P");
  EXPECT_EQ(text(s.run.updati.ormat),
            "  0.0000 -1.0000  0.0000 /  1.0000  0.0000  0.0000 /  0.0000  0.0000  1.0000");
  const std::string before = text(s.run.updati.ormat);
  s("LOCO 10 20 30 Q");
  EXPECT_EQ(s.messages(), " GTMATX> *Warning* Unknown Q Angle Type <\n");
  EXPECT_EQ(text(s.run.updati.ormat), before);
  // gtmatx writes characters 2-4 only after a successful build, which left XZK after the first
  // command; the ZXZ here is therefore set outside it.
  EXPECT_EQ(s.run.updati.ortyp.str(), "QZXZ");
}

TEST(Gtmatx, RelationshipsAndListsKeepTheirMatrices) {
  TestRun s;
  s("CXTA BTOC 0 0 90 P\nSYMS 0 90 0\nANGL 90 90 90 P\nMATR 0 0 90 P\nLOCU 0 90 0 E");
  // Both commands give 0 0 90 P, so two separate stores must hold the same matrix.
  EXPECT_EQ(text(s.run.ccryst.btcmat[0]), text(s.run.shouit.matrls.mat[0]));
  EXPECT_EQ(text(s.run.shosym.symsls.mat[0]), kQuarterY);
  EXPECT_EQ(text(s.run.shouit.anglls.mat[0]), kQuarterY);
  EXPECT_EQ(text(s.run.updati.updmat), kQuarterY);
  EXPECT_EQ(s.run.ccryst.btctyp[0].str(), "PXZK");
  EXPECT_EQ(s.run.updati.updtyp.str(), "EZYZ");
  // gtmatx only ever clears this flag, so 1 shows that the angles were accepted.
  EXPECT_EQ(s.run.cntrol.llocu, 1);
}

}  // namespace
}  // namespace zent

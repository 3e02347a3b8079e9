/*
 * Runs stage 1 of the input check on a fresh run and compares what it leaves behind: the page
 * listing, the log and the run's own tables. Each test fills in cells, and where needed symmetry
 * or an orthogonalization code, before the call, because stage 1 works from whatever the run holds
 * at that moment. No test sets resolution limits, so the run's starting limits must differ, or the
 * check would stop before reaching the crystals.
 */
#include "rotation/chekin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "crystal/symtns.h"
#include "driver/test_support.h"

namespace zent {
namespace {

using testing::TestRun;

// Crystals count from 1 here, while the cell table counts from 0. A short list overwrites just the
// leading values: three edges leave the angles at their starting values, which the listing below
// shows as 90.
void set_cell(RunContext& run, int icrys, std::initializer_list<float> c) {
  std::copy(c.begin(), c.end(), run.celdim.cell[icrys - 1]);
}

// A line counts only when it is equal as a whole, so a heading with extra text after it is not a
// match.
int count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// ACEL 50 60 70 / ASYM P212121: the three blocks of crystal A on the listing.
TEST(Chekin, CrystalAListing) {
  TestRun t;
  set_cell(t.run, 1, {50, 60, 70});
  // Symmetry has to be in place before the check; with no name, number or operators the crystal
  // would be set to P1.
  symtns(t.run, "P212121", 1);
  chekin(t.run, 1);
  const std::vector<std::string> want = {
      "",
      "",
      "     Unit Cell Parameters for Crystal A",
      "",
      "",
      "         Unit       Cell Dimensions :       50.000      60.000      70.000      90.000      90.000      90.000",
      "",
      "         Reciprocal Cell Dimensions :    0.0200000   0.0166667   0.0142857     0.00000     0.00000     0.00000",
      "",
      "         Reciprocal Cell Squared    :   0.00040000  0.00027778  0.00020408  0.00000000  0.00000000  0.00000000",
      "",
      "",
      "     Orthogonalization Matrix for Crystal A (Convention : AXABZ)",
      "",
      "",
      "            50.000000   0.000000   0.000000      0.000000  60.000000   0.000000      0.000000   0.000000  70.000000",
      "",
      "",
      "     Space Group Symmetry Operations for Crystal A  (Space Group Symbol : P212121  )",
      "",
      "           No.             R o t a t i o n              Translation (Base 12)",
      "",
      "             1     1  0  0     0  1  0     0  0  1        0  0  0",
      "             2    -1  0  0     0 -1  0     0  0  1        6  0  6",
      "             3    -1  0  0     0  1  0     0  0 -1        0  6  6",
      "             4     1  0  0     0 -1  0     0  0 -1        6  6  0",
  };
  EXPECT_EQ(t.listing(), want);
  EXPECT_EQ(t.log.str(), "");
  EXPECT_EQ(t.run.spgcym.nsym(1), 4);
  EXPECT_EQ(t.run.spgcym.nsym(2), 0);  // B keeps no cell and no symmetry of its own
}

TEST(Chekin, NoSymmetryDefaultsToP1) {
  TestRun t;
  set_cell(t.run, 1, {40, 50, 60, 90, 105, 90});
  t.run.angtyp.ortcod = "CZBCX";
  chekin(t.run, 1);
  EXPECT_EQ(t.log.str(), " CHEKIN> No Symmetry Cards found, Default to P1\n");
  const std::vector<std::string> got = t.listing();
  EXPECT_EQ(count(got, "     Orthogonalization Matrix for Crystal A (Convention : CZBCX)"), 1);
  // With neither a symbol nor a number known, the heading ends at the crystal letter, and the
  // whole-line match proves that nothing follows it.
  EXPECT_EQ(count(got, "     Space Group Symmetry Operations for Crystal A"), 1);
  EXPECT_EQ(got.back(), "             1     1  0  0     0  1  0     0  0  1        0  0  0");
  EXPECT_EQ(t.run.spgcym.nsym(1), 1);
}

// Crystals B and C take part only when a cell was given for them.
struct CrystalsCase {
  // A first edge of 1.0 stands for a cell never given; the log lines are held without their line
  // ends.
  const char* what;
  float bcell;
  float ccell;
  std::vector<std::string> log;
};

TEST(Chekin, CrystalsBAndCOnlyWithACell) {
  const CrystalsCase cases[] = {
      {"A only", 1.0f, 1.0f, {}},
      {"A and B", 55.0f, 1.0f, {" CHEKIN> No Symmetry Cards found, Default to P1"}},
      {"A and C", 1.0f, 62.0f, {" CHEKIN> No Symmetry Cards found, Default to P1"}},
      {"A, B and C",
       55.0f,
       62.0f,
       {" CHEKIN> No Symmetry Cards found, Default to P1",
        " CHEKIN> No Symmetry Cards found, Default to P1"}},
  };
  for (const CrystalsCase& c : cases) {
    SCOPED_TRACE(c.what);
    TestRun t;
    set_cell(t.run, 1, {50, 50, 80, 90, 90, 120});
    symtns(t.run, "178", 1);
    // The other edges are filled in even when the first is 1.0, which shows that the first edge
    // alone decides whether the crystal takes part.
    set_cell(t.run, 2, {c.bcell, 65, 75});
    set_cell(t.run, 3, {c.ccell, 72, 82, 90, 100, 90});
    chekin(t.run, 1);
    std::string log;
    for (const std::string& l : c.log) log += l + "\n";
    EXPECT_EQ(t.log.str(), log);
    const std::vector<std::string> got = t.listing();
    const bool b = c.bcell != 1.0f;
    const bool cc = c.ccell != 1.0f;
    EXPECT_EQ(
        count(got,
              "     Space Group Symmetry Operations for Crystal A  (Space Group Number : 178 )"),
        1);
    EXPECT_EQ(count(got, "     Unit Cell Parameters for Crystal B"), b ? 1 : 0);
    EXPECT_EQ(count(got, "     De-orthogonalization Matrix for Crystal B (Convention : AXABZ)"),
              b ? 1 : 0);
    EXPECT_EQ(count(got, "     Space Group Symmetry Operations for Crystal B"), b ? 1 : 0);
    EXPECT_EQ(count(got, "     Unit Cell Parameters for Crystal C"), cc ? 1 : 0);
    EXPECT_EQ(count(got, "     De-orthogonalization Matrix for Crystal C (Convention : AXABZ)"),
              cc ? 1 : 0);
    EXPECT_EQ(count(got, "1"), (b ? 1 : 0) + (cc ? 1 : 0));  // a new page for each of B and C
    EXPECT_EQ(t.run.spgcym.nsym(1), 12);
    EXPECT_EQ(t.run.spgcym.nsym(2), b ? 1 : 0);
    EXPECT_EQ(t.run.spgcym.nsym(3), cc ? 1 : 0);
    if (b) {
      EXPECT_NEAR(t.run.miscel.bdeort[0][0], 1.0f / 55.0f, 1e-7f);
    }
    if (cc) {
      // The b axis is perpendicular to a and c even with beta at 100, so this element is plainly
      // 1/72, about 0.01389.
      EXPECT_NEAR(t.run.miscel.cdeort[1][1], 1.0f / 72.0f, 1e-7f);
    }
  }
}

TEST(Chekin, UnknownOrthogonalizationCodeStopsTheRun) {
  TestRun t;
  set_cell(t.run, 1, {50, 60, 70});
  t.run.angtyp.ortcod = "XXXXX";
  // The orthogonalization is set up before the symmetry is looked at, so the run ends without the
  // P1 message although no symmetry was given.
  EXPECT_THROW(chekin(t.run, 1), RunEnd);
  EXPECT_EQ(t.log.str(),
            "\n GTOMDM> *Fatal* Unknown orthogonalization code XXXXX\n PROGRAM ABORT\n");
}

}  // namespace
}  // namespace zent

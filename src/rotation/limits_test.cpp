/*
 * Exercises the search-grid code on small run contexts filled in by hand and compares the
 * resulting ranges, counts and printed text. Each test builds its own TestRun, because the
 * functions rewrite their input in place; the log and prt streams capture output, and a fatal stop
 * shows up as a RunEnd exception. Most cases come from tables whose names appear in the trace of a
 * failure. The table of Laue limits is checked separately by a property test that uses its own
 * double-precision matrix code and random rotations.
 */
#include "rotation/limits.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "crystal/cell.h"
#include "crystal/spgtab.h"
#include "driver/core/messages.h"
#include "driver/test_support.h"
#include "geometry/matrix.h"

namespace zent {
namespace {

using testing::lines_of;
using testing::TestRun;

// The angle number a counts from 1, as in the printed reports, while the arrays behind it count
// from 0.
void set_limits(Slimtz& sl, int a, float beg, float end, float inc) {
  sl.angbeg[a - 1] = beg;
  sl.angend[a - 1] = end;
  sl.anginc[a - 1] = inc;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// ---------------------------------------------------------------------------
// Completing the ranges and counting the grid

struct GridCase {
  const char* name;
  float beg, end, inc;  // angle 1 as given
  // These are the values after completion, which may differ from those given: the end moves to the
  // last grid point and the increment becomes 0 for a single point.
  float want_beg, want_end, want_inc;
  int want_n;
};

// The counts follow from (end - beg) / inc + 1.5, truncated: 0 to 0.1 by 0.02 is 5 steps and 6
// points, 0 to 360 by 2.5 is 144 steps and 145 points. The first two rows lie on either side of
// the smallest step for angles, and 0.02 itself is accepted.
const GridCase kGridCases[] = {
    {"increment 0.01 fixes the angle", 10.0f, 50.0f, 0.01f, 10.0f, 10.0f, 0.0f, 1},
    {"increment 0.02 is a step", 0.0f, 0.1f, 0.02f, 0.0f, 0.1f, 0.02f, 6},
    {"0..90 by 4 ends at 92", 0.0f, 90.0f, 4.0f, 0.0f, 92.0f, 4.0f, 24},
    {"90..0 is exchanged", 90.0f, 0.0f, 3.0f, 0.0f, 90.0f, 3.0f, 31},
    {"a negative increment counts by its size", 0.0f, 90.0f, -3.0f, 0.0f, 90.0f, 3.0f, 31},
    {"an increment beyond the range gives one point", 0.0f, 10.0f, 30.0f, 0.0f, 0.0f, 0.0f, 1},
    {"unset increment: one point", 20.0f, 30.0f, -9999.0f, 20.0f, 20.0f, 0.0f, 1},
    {"0..360 by 2.5", 0.0f, 360.0f, 2.5f, 0.0f, 360.0f, 2.5f, 145},
};

TEST(Cklmts, GridCounts) {
  for (const GridCase& c : kGridCases) {
    SCOPED_TRACE(c.name);
    // A fresh run for each row is needed, since cklmts writes the completed range over the given
    // one.
    TestRun t;
    set_limits(t.run.slimtz, 1, c.beg, c.end, c.inc);
    // Angle 2 adds a fixed factor of 19 points and angle 3, left alone, a factor of 1, so the
    // expected total is 19 times the count of angle 1.
    set_limits(t.run.slimtz, 2, 0.0f, 180.0f, 10.0f);
    cklmts(t.run, 2);
    const Slimtz& sl = t.run.slimtz;
    EXPECT_FLOAT_EQ(sl.angbeg[0], c.want_beg);
    EXPECT_FLOAT_EQ(sl.angend[0], c.want_end);
    EXPECT_FLOAT_EQ(sl.anginc[0], c.want_inc);
    EXPECT_EQ(sl.ngrid[0], c.want_n);
    EXPECT_EQ(sl.ngrid[1], 19);
    EXPECT_EQ(sl.ngrid[2], 1);
    // The expected line is assembled with the field widths of the format, four characters for a
    // count and eight for the total, so a change of width fails here too.
    EXPECT_EQ(t.log.str(), " CKLMTS> Number of search grid points " + format_int(c.want_n, 4) +
                               "  19   1, total " + format_int(19LL * c.want_n, 8) + "\n");
    EXPECT_EQ(t.prt.str(), "");  // mode 2 reports only the count
  }
}

struct TooManyCase {
  const char* name;
  float inc[3];
  float end[3];
  // The total as the eight-character field shows it. A number with more digits fills the field
  // with asterisks, as Fortran's I8 does: 1801 x 901 x 1801 = 2922484501 has ten digits.
  const char* total;
};

// Grids past MAXGRD stop the run; the count is formed in 64 bits, so grids whose
// 32-bit product would wrap to a small number are refused as well.
const TooManyCase kTooMany[] = {
    {"226 x 200 x 200", {1.0f, 0.5f, 1.0f}, {225.0f, 99.5f, 199.0f}, "9040000"},
    {"0.2 degree over the whole space", {0.2f, 0.2f, 0.2f}, {360.0f, 180.0f, 360.0f}, "********"},
    {"2048 x 1024 x 2048 = 2^32", {0.5f, 0.1f, 0.5f}, {1023.5f, 102.3f, 1023.5f}, "********"},
};

TEST(Cklmts, TooManyPointsIsFatal) {
  for (const TooManyCase& c : kTooMany) {
    SCOPED_TRACE(c.name);
    TestRun t;
    for (int a = 1; a <= 3; ++a) set_limits(t.run.slimtz, a, 0.0f, c.end[a - 1], c.inc[a - 1]);
    // The exception alone would not show which check stopped the run, so the message is compared
    // as well.
    EXPECT_THROW(cklmts(t.run, 2), RunEnd);
    // Pads on the left to the width of the field: "9040000" has seven characters and gets one
    // blank, the asterisks get none.
    const std::string total = std::string(8 - std::string(c.total).size(), ' ') + c.total;
    EXPECT_EQ(t.log.str(), "\n CKLMTS> *Fatal* Number of points [" + total +
                               "] exceeds the maximum [ 9000000]\n PROGRAM ABORT\n");
  }
}

// The exact limit must pass. One more point along angle 1 gives the 226 x 200 x 200 grid that the
// preceding test expects to be refused.
TEST(Cklmts, LargestGridIsAccepted) {
  TestRun t;
  set_limits(t.run.slimtz, 1, 0.0f, 224.0f, 1.0f);
  set_limits(t.run.slimtz, 2, 0.0f, 99.5f, 0.5f);
  set_limits(t.run.slimtz, 3, 0.0f, 199.0f, 1.0f);  // 225 x 200 x 200 = 9000000
  cklmts(t.run, 2);
  EXPECT_EQ(t.log.str(), " CKLMTS> Number of search grid points  225 200 200, total  9000000\n");
}

// The fast function fixes theta1 and theta3 to its own step over one period of the
// rotation about z, with at most 128 points, and starts all angles at 0.
TEST(Cklmts, FastFunctionGrid) {
  TestRun t;
  t.run.cntrol.lfast = 1;
  // The folds act crosswise: A's two-fold limits theta3 to 360 / 2 = 180, and B's four-fold limits
  // theta1 to 360 / 4 = 90.
  t.run.frfdat.nzfold[0] = 2;  // crystal A
  t.run.frfdat.nzfold[1] = 4;  // crystal B
  Slimtz& sl = t.run.slimtz;
  // The step of 5 is given up for 2.8125 and the end of 350 is cut to 90, which leaves 32 steps
  // and 33 points.
  set_limits(sl, 1, 10.0f, 350.0f, 5.0f);
  set_limits(sl, 2, 20.0f, 90.0f, 1.0f);
  set_limits(sl, 3, 0.0f, 360.0f, 5.0f);
  cklmts(t.run, 2);
  EXPECT_FLOAT_EQ(sl.angbeg[0], 0.0f);
  EXPECT_FLOAT_EQ(sl.anginc[0], 2.8125f);
  EXPECT_EQ(sl.ngrid[0], 33);  // 0..90 by 2.8125
  EXPECT_FLOAT_EQ(sl.angend[0], 90.0f);
  EXPECT_FLOAT_EQ(sl.angbeg[1], 0.0f);
  EXPECT_FLOAT_EQ(sl.anginc[1], 3.0f);  // below 2: set to 3
  // The range given as 20 to 90 now starts at 0, so the replacement step of 3 gives 30 steps and
  // 31 points.
  EXPECT_EQ(sl.ngrid[1], 31);
  EXPECT_EQ(sl.ngrid[2], 65);  // 0..180 by 2.8125
  EXPECT_FLOAT_EQ(sl.angend[2], 180.0f);

  // With no z fold the whole turn would be 129 points: held at 128.
  TestRun u;
  u.run.cntrol.lfast = 1;
  // The end of 400 is first cut to 360, which is 128 steps. After the cap the last point lies at
  // 127 x 2.8125 = 357.1875, one step short of the turn.
  set_limits(u.run.slimtz, 1, 0.0f, 400.0f, 1.0f);
  set_limits(u.run.slimtz, 3, 0.0f, 400.0f, 1.0f);
  cklmts(u.run, 2);
  EXPECT_EQ(u.run.slimtz.ngrid[0], 128);
  EXPECT_EQ(u.run.slimtz.ngrid[2], 128);
  EXPECT_FLOAT_EQ(u.run.slimtz.angend[0], 127.0f * 2.8125f);
}

// PRER: the search turns polar, about the direction B only.
TEST(Cklmts, PreRotationSearchesKappaOnly) {
  TestRun t;
  t.run.cntrol.lprer = 1;
  t.run.proret.prphi = 30.0f;
  t.run.proret.prpsi = 75.0f;
  Slimtz& sl = t.run.slimtz;
  // The ranges given for angles 1 and 2 are discarded in favour of the stored direction; only the
  // third, 0 to 180 by 5, keeps its 37 points.
  set_limits(sl, 1, 0.0f, 180.0f, 3.0f);
  set_limits(sl, 2, 0.0f, 90.0f, 3.0f);
  set_limits(sl, 3, 0.0f, 180.0f, 5.0f);
  cklmts(t.run, 2);
  EXPECT_EQ(t.run.angtyp.santyp.view(), "P");
  EXPECT_EQ(sl.ngrid[0], 1);
  EXPECT_EQ(sl.ngrid[1], 1);
  EXPECT_EQ(sl.ngrid[2], 37);
  EXPECT_FLOAT_EQ(sl.angbeg[0], 30.0f);
  EXPECT_FLOAT_EQ(sl.angbeg[1], 75.0f);
  // The notice appears because the search was not polar beforehand, and it has to come before the
  // grid count.
  EXPECT_EQ(t.log.str(),
            "\n CKLMTS> PRERot has been selected. Search will be done in Polar angles\n"
            " CKLMTS> Number of search grid points    1   1  37, total       37\n");
}

TEST(Cklmts, PolarUniqueRegion) {
  TestRun t;
  t.run.angtyp.santyp = "P";
  // An end above 180 on angle 2 is the request for the unique region. In a polar search it
  // replaces the ranges and steps of all three angles, including those given here.
  set_limits(t.run.slimtz, 2, 0.0f, 999.0f, 3.0f);
  cklmts(t.run, 2);
  const Slimtz& sl = t.run.slimtz;
  EXPECT_EQ(sl.ngrid[0], 61);
  EXPECT_EQ(sl.ngrid[1], 61);
  EXPECT_EQ(sl.ngrid[2], 5);  // kappa 60, 90, ..., 180
  EXPECT_FLOAT_EQ(sl.angbeg[2], 60.0f);
  // The polar region is set without any text, unlike the Eulerian one, where gtlmts describes its
  // choice in the report.
  EXPECT_EQ(t.prt.str(), "");
}

struct SectionCase {
  // The counts per angle come first, then the numbers, 1 to 3, of the angles that run along
  // sections, across and down.
  std::array<int, 3> n;
  int sect, across, down;
};

// In these rows the angle with the most points runs across, the first one where counts are equal,
// and the one with the fewest becomes the section, the last one where counts are equal. With 5, 5,
// 10 points, angle 3 goes across, angle 2 is the section and angle 1 runs down.
const SectionCase kSections[] = {
    {{10, 20, 30}, 1, 3, 2}, {{30, 20, 10}, 3, 1, 2}, {{5, 5, 5}, 3, 1, 2},
    {{5, 5, 10}, 2, 3, 1},   {{10, 5, 10}, 2, 1, 3},  {{1, 61, 61}, 1, 2, 3},
};

TEST(Cklmts, SectionOrder) {
  for (const SectionCase& c : kSections) {
    SCOPED_TRACE(::testing::Message() << c.n[0] << " " << c.n[1] << " " << c.n[2]);
    TestRun t;
    // Mode 3 completes no ranges, so the counts are put straight into ngrid.
    for (int a = 0; a < 3; ++a) t.run.slimtz.ngrid[a] = c.n[static_cast<std::size_t>(a)];
    cklmts(t.run, 3);
    EXPECT_EQ(t.run.miscel.isectn, c.sect);
    EXPECT_EQ(t.run.miscel.iacros, c.across);
    EXPECT_EQ(t.run.miscel.idown, c.down);
  }
  // An order given with SECT is kept.
  TestRun t;
  t.run.miscel.iacros = 2;
  t.run.miscel.idown = 3;
  t.run.miscel.isectn = 1;
  // The chosen order survives although angle 1 has 50 points: mode 3 fills in an order but does
  // not override one.
  t.run.slimtz.ngrid[0] = 50;
  cklmts(t.run, 3);
  EXPECT_EQ(t.run.miscel.iacros, 2);
  EXPECT_EQ(t.run.miscel.isectn, 1);
}

// ---------------------------------------------------------------------------
// The unique region from the Laue groups

// Crystal c given by space-group number (0: the c-unique two-fold of P 1 1 2).
void set_group(RunContext& run, int c, int number) {
  Spgcym& sg = run.spgcym;
  if (number > 0) {
    // For a numbered group, spsymm fills in the operators from the number, so nspg must be set
    // before the call.
    sg.nspg(c) = number;
    spsymm(run, c);
    return;
  }
  // The operators are written out by hand: the identity and (-x, -y, z), whose matrix has -1, -1,
  // 1 on the diagonal.
  sg.nsym(c) = 2;
  for (int i = 1; i <= 3; ++i) {
    for (int k = 1; k <= 3; ++k) {
      sg.isymr(i, k, 1, c) = i == k ? 1 : 0;
      sg.isymr(i, k, 2, c) = i == k ? (i == 3 ? 1 : -1) : 0;
    }
  }
}

// Self and cross search are separate flags, so switching to a cross search means clearing one and
// setting the other.
void cross_search(RunContext& run) {
  run.cntrol.lself = 0;
  run.cntrol.lcros = 1;
}

TEST(Gtlmts, BothTetragonal) {
  TestRun t;
  cross_search(t.run);
  set_group(t.run, 1, 89);  // P422
  set_group(t.run, 2, 89);
  set_limits(t.run.slimtz, 1, 0.0f, 0.0f, 0.0f);
  // The end of 999 asks for the unique region, and the zero increment asks for automatic steps on
  // all three angles.
  set_limits(t.run.slimtz, 2, 0.0f, 999.0f, 0.0f);
  set_limits(t.run.slimtz, 3, 0.0f, 0.0f, 0.0f);
  cklmts(t.run, 2);
  const Slimtz& sl = t.run.slimtz;
  // These are the entries in the 4/mmm row and column of the table. Every end is at most 120, so
  // each step is 3, and 45 / 3 + 1 gives the 16 points of theta3.
  const float want_end[3] = {90.0f, 90.0f, 45.0f};
  const int want_n[3] = {31, 31, 16};
  for (int a = 0; a < 3; ++a) {
    EXPECT_FLOAT_EQ(sl.angbeg[a], 0.0f);
    EXPECT_FLOAT_EQ(sl.angend[a], want_end[a]);
    EXPECT_FLOAT_EQ(sl.anginc[a], 3.0f);
    EXPECT_EQ(sl.ngrid[a], want_n[a]);
  }
  // The whole report text is compared, which shows that mode 2 adds nothing of its own to what
  // gtlmts writes.
  EXPECT_EQ(
      t.prt.str(),
      "          The unique rotational space is assigned based on the Laue groups of crystals A and B\n"
      "\n"
      "               The Laue group for Crystal A is 4/mmm\n"
      "\n"
      "               The Laue group for Crystal B is 4/mmm\n"
      "\n"
      "          The grid intervals in all three Eulerian angles is set automatically\n"
      "\n");
}

// A in P1, B in P622, increments of angle 2 given: theta3 (end 360) gets 4, theta1 3.
TEST(Gtlmts, TriclinicAgainstHexagonal) {
  TestRun t;
  cross_search(t.run);
  set_group(t.run, 1, 1);
  set_group(t.run, 2, 177);
  // Because theta2 has a usable increment, the joint automatic choice is skipped. The unset
  // increments of the other two angles are filled in one by one, from ends of 60 and 360.
  set_limits(t.run.slimtz, 2, 0.0f, 999.0f, 5.0f);
  cklmts(t.run, 2);
  const Slimtz& sl = t.run.slimtz;
  EXPECT_FLOAT_EQ(sl.angend[0], 60.0f);
  EXPECT_FLOAT_EQ(sl.angend[1], 90.0f);
  EXPECT_FLOAT_EQ(sl.angend[2], 360.0f);
  EXPECT_FLOAT_EQ(sl.anginc[0], 3.0f);
  EXPECT_FLOAT_EQ(sl.anginc[1], 5.0f);
  EXPECT_FLOAT_EQ(sl.anginc[2], 4.0f);
  EXPECT_EQ(sl.ngrid[2], 91);
  // Steps filled in one by one leave no message; the text appears only when theta2 itself was
  // automatic.
  EXPECT_FALSE(contains(t.prt.str(), "set automatically"));
}

TEST(Gtlmts, CubicGroupsTakeTheirSubgroupLimits) {
  TestRun t;
  cross_search(t.run);
  set_group(t.run, 1, 195);  // P23: limits of mmm
  set_group(t.run, 2, 207);  // P432: limits of 4/mmm
  // Called directly, gtlmts leaves the ends exactly as in the table. Through cklmts they would
  // also be moved to the last grid point.
  gtlmts(t.run);
  EXPECT_FLOAT_EQ(t.run.slimtz.angend[0], 90.0f);
  EXPECT_FLOAT_EQ(t.run.slimtz.angend[1], 90.0f);
  EXPECT_FLOAT_EQ(t.run.slimtz.angend[2], 90.0f);
  // The report must name the cubic groups themselves, which holds only while the names are printed
  // before the codes are replaced by those of the subgroups.
  EXPECT_TRUE(contains(t.prt.str(), "The Laue group for Crystal A is m 3 (bar)\n"));
  EXPECT_TRUE(contains(t.prt.str(), "The Laue group for Crystal B is m 3 (bar) m\n"));
}

TEST(Gtlmts, SpecialOrthogonalizationGivesP1Limits) {
  TestRun t;
  cross_search(t.run);
  t.run.angtyp.ortcod = "CXCAZ";
  // Without the special code these groups, mmm and 4/mmm, would give 90, 90, 90, so the P1 limits
  // below show that the override took effect.
  set_group(t.run, 1, 19);
  set_group(t.run, 2, 89);
  gtlmts(t.run);
  EXPECT_FLOAT_EQ(t.run.slimtz.angend[0], 360.0f);
  EXPECT_FLOAT_EQ(t.run.slimtz.angend[1], 180.0f);
  EXPECT_FLOAT_EQ(t.run.slimtz.angend[2], 360.0f);
  const std::string warn =
      " GTLMTS> *Warning* The Laue group for crystal A is set to P1 for angle limits\n"
      " GTLMTS> This is due to the use of special orthogonalization conventions\n";
  // The second warning is the first with its letter changed; 9 is the length of "crystal A".
  EXPECT_EQ(t.log.str(), warn + std::string(warn).replace(warn.find("crystal A"), 9, "crystal B"));

  // In a self search B is A: one warning.
  TestRun s;
  s.run.angtyp.ortcod = "Y3XYC";
  set_group(s.run, 1, 19);
  // Only crystal A is given a group here, and the cross flag stays off, which is what suppresses
  // the warning for B.
  gtlmts(s.run);
  EXPECT_EQ(s.log.str(), warn);
}

TEST(Gtlmts, RhombohedralSettingIsFatal) {
  TestRun t;
  // R3 in the rhombohedral setting: the three-fold permutes the axes.
  Spgcym& sg = t.run.spgcym;
  sg.nsym(1) = 3;
  // Indexed by operator, row and column. The second operator maps (x, y, z) to (z, x, y) and the
  // third to (y, z, x), so the three form a closed group.
  const int ops[3][3][3] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                            {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
                            {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}};
  for (int n = 1; n <= 3; ++n)
    for (int i = 1; i <= 3; ++i)
      for (int k = 1; k <= 3; ++k) sg.isymr(i, k, n, 1) = ops[n - 1][i - 1][k - 1];
  // The Laue name is written before the group is refused, which is why the report can be searched
  // for it after the exception.
  EXPECT_THROW(gtlmts(t.run), RunEnd);
  EXPECT_TRUE(contains(t.prt.str(), "The Laue group for Crystal A is 3 (bar) (rhombohedral)\n"));
  EXPECT_EQ(t.log.str(),
            " GTLMTS> *Fatal* Only hexagonal settings are supported for rhombohedral space groups\n"
            " Program Abort\n");
}

TEST(Gtlmts, LockedCrossSearchCoversAllRotations) {
  TestRun t;
  cross_search(t.run);
  t.run.loksym.nlocal = 2;
  // Two orthorhombic crystals would get 180, 90, 90 from the table, so ends of 360, 180, 360 can
  // come only from the locked branch.
  set_group(t.run, 1, 19);
  set_group(t.run, 2, 19);
  set_limits(t.run.slimtz, 2, 0.0f, 999.0f, 10.0f);
  gtlmts(t.run);
  const Slimtz& sl = t.run.slimtz;
  EXPECT_FLOAT_EQ(sl.angend[0], 360.0f);
  EXPECT_FLOAT_EQ(sl.angend[1], 180.0f);
  EXPECT_FLOAT_EQ(sl.angend[2], 360.0f);
  // The increment of 10 given for theta2 is replaced too, unlike in an ordinary search, where a
  // given step is kept.
  for (float inc : sl.anginc) EXPECT_FLOAT_EQ(inc, 3.0f);
}

// The fast function sets only the theta2 interval; theta1 and theta3 follow its step.
TEST(Gtlmts, FastFunctionIncrement) {
  TestRun t;
  cross_search(t.run);
  t.run.cntrol.lfast = 1;
  set_group(t.run, 1, 1);
  set_group(t.run, 2, 1);
  // P1 against P1 puts the end of theta2 at 180, above the threshold of 90, so its automatic step
  // is 4 and not 3.
  set_limits(t.run.slimtz, 2, 0.0f, 999.0f, 0.0f);
  gtlmts(t.run);
  EXPECT_FLOAT_EQ(t.run.slimtz.anginc[1], 4.0f);  // theta2 up to 180
  // The value -9999 marks an unset increment. It remains because gtlmts is called alone;
  // complete_limits would put the step of the fast function there.
  EXPECT_FLOAT_EQ(t.run.slimtz.anginc[0], -9999.0f);
  EXPECT_TRUE(
      contains(t.prt.str(), "The grid interval in the angle theta_2 is set automatically\n"));
}

// Property: whatever the rotation, one of its equivalents under the symmetry of A
// (acting on the right) and of B (on the left) lies inside the assigned limits.
// Cartesian operators O = M S M^-1 with M the AXABZ orthogonalization of each cell;
// Eulerian ZYZ angles extracted here in double precision.

using Mat = std::array<std::array<double, 3>, 3>;

Mat mul(const Mat& a, const Mat& b) {
  // The result must start from zeros, since the loops add into it.
  Mat c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) c[i][j] += a[i][k] * b[k][j];
  return c;
}

Mat inverse(const Mat& m) {
  Mat r{};
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // Cyclic indices build the sign of each cofactor into the product, so no separate sign
      // factor is needed. Taking rows from j and columns from i gives the transposed cofactor
      // matrix that the inverse requires.
      const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
      r[i][j] = (m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1]) / det;
    }
  }
  return r;
}

struct Crystal {
  const char* name;
  // These numbers go through set_group in the property test as well, so the matrices here and the
  // limits under test describe the same symmetry.
  int number;  // space group (0: P 1 1 2, c-unique)
  // Lengths a, b, c, then the angles in degrees. The shape must suit the group, with a = b and a
  // right angle for a four-fold, for example; otherwise the operators would not be rotations in
  // the orthogonal frame.
  float cell[6];
};

// clang-format off
const Crystal kCrystals[] = {
    {"P1",      1, {50, 60, 70, 80, 95, 105}},
    {"P2 (b)",  3, {50, 60, 70, 90, 105, 90}},
    {"P112 (c)", 0, {50, 60, 70, 90, 90, 110}},
    {"P222",   16, {50, 60, 70, 90, 90, 90}},
    {"P4",     75, {50, 50, 70, 90, 90, 90}},
    {"P422",   89, {50, 50, 70, 90, 90, 90}},
    {"P3",    143, {50, 50, 70, 90, 90, 120}},
    {"P321",  150, {50, 50, 70, 90, 90, 120}},
    {"P312",  149, {50, 50, 70, 90, 90, 120}},
    {"P6",    168, {50, 50, 70, 90, 90, 120}},
    {"P622",  177, {50, 50, 70, 90, 90, 120}},
    {"P23",   195, {50, 50, 50, 90, 90, 90}},
    {"P432",  207, {50, 50, 50, 90, 90, 90}},
};
// clang-format on

// The crystal's rotations in the orthogonal frame.
std::vector<Mat> cartesian_group(const Crystal& x) {
  TestRun t;
  set_group(t.run, 1, x.number);
  const double d = std::acos(-1.0) / 180.0;
  double ca = 0.0, cb = 0.0, cg = 0.0, sa = 0.0, sb = 0.0, sg = 0.0;
  const double al = static_cast<double>(x.cell[3]) * d, be = static_cast<double>(x.cell[4]) * d,
               ga = static_cast<double>(x.cell[5]) * d;
  ca = std::cos(al), cb = std::cos(be), cg = std::cos(ga);
  sa = std::sin(al), sb = std::sin(be), sg = std::sin(ga);
  // Cosines of the reciprocal cell angles, from the standard relation cos(alpha*) = (cos(beta)
  // cos(gamma) - cos(alpha)) / (sin(beta) sin(gamma)) and its two counterparts. For a cell with
  // right angles all three are zero apart from rounding.
  const float rcos[3] = {static_cast<float>((cb * cg - ca) / (sb * sg)),
                         static_cast<float>((ca * cg - cb) / (sa * sg)),
                         static_cast<float>((ca * cb - cg) / (sa * sb))};
  float mf[3][3];
  // The matrix comes back in single precision and is copied to double before it is inverted, so
  // later products add little further error.
  EXPECT_TRUE(ortho_matrix(x.cell, rcos, "AXABZ", mf));
  Mat m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = mf[i][j];
  const Mat mi = inverse(m);
  std::vector<Mat> g;
  for (int n = 1; n <= t.run.spgcym.nsym(1); ++n) {
    Mat s{};
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) s[i][k] = t.run.spgcym.isymr(i + 1, k + 1, n, 1);
    // Read from the right: to fractional coordinates, the integer operator, then back to the
    // orthogonal frame.
    g.push_back(mul(mul(m, s), mi));
  }
  return g;
}

// A rotation uniform over SO(3), from a random unit quaternion.
Mat random_rotation(std::mt19937& gen) {
  // Four independent normal values have no preferred direction, so scaling them to unit length
  // gives points spread evenly over the quaternion sphere. Picking three random angles evenly
  // would not give uniform rotations.
  std::normal_distribution<double> nd;
  double q[4];
  double n = 0.0;
  for (double& v : q) {
    v = nd(gen);
    n += v * v;
  }
  n = std::sqrt(n);
  const double w = q[0] / n, x = q[1] / n, y = q[2] / n, z = q[3] / n;
  return {{{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
           {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
           {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}}};
}

// R = Rz(t1) Ry(t2) Rz(t3): the angles in degrees, t1 and t3 in [0, 360).
std::array<double, 3> zyz(const Mat& r) {
  const double deg = 180.0 / std::acos(-1.0);
  // atan2 returns values from -180 to 180, while the limits start at 0, so negative angles are
  // moved up by a turn: -90 becomes 270.
  auto turn = [](double a) { return a < 0.0 ? a + 360.0 : a; };
  // Rounding can push the element slightly outside -1 to 1, where acos would return NaN; the clamp
  // prevents that.
  return {turn(std::atan2(r[1][2], r[0][2]) * deg), std::acos(std::clamp(r[2][2], -1.0, 1.0)) * deg,
          turn(std::atan2(r[2][1], -r[2][0]) * deg)};
}

bool inside(const std::array<double, 3>& t, const float end[3]) {
  constexpr double tol = 1.0e-6;
  for (int a = 0; a < 3; ++a) {
    double v = t[static_cast<std::size_t>(a)];
    // An angle a hair below 360 is really zero with a rounding error. Moving it to just below 0
    // lets it pass the limit instead of counting as nearly a full turn.
    if (v > 360.0 - tol) v -= 360.0;
    // Only the upper limit needs testing, because zyz returns no negative angles and the limits
    // start at 0.
    if (v > static_cast<double>(end[a]) + tol) return false;
  }
  return true;
}

// Rotations (of n random ones) with no equivalent inside the limits.
int uncovered(const std::vector<Mat>& ga, const std::vector<Mat>& gb, const float end[3],
              std::mt19937& gen, int n) {
  int missed = 0;
  for (int trial = 0; trial < n; ++trial) {
    const Mat r = random_rotation(gen);
    bool found = false;
    // Equivalents are tried until one lies inside; for two P422 crystals that is up to 8 x 8 = 64
    // products. B multiplies on the left and changes theta1, A on the right and changes theta3,
    // matching the columns and rows of the table.
    for (std::size_t b = 0; b < gb.size() && !found; ++b) {
      const Mat br = mul(gb[b], r);
      for (std::size_t a = 0; a < ga.size() && !found; ++a)
        found = inside(zyz(mul(br, ga[a])), end);
    }
    if (!found) ++missed;
  }
  return missed;
}

TEST(Gtlmts, EveryRotationHasAnEquivalentInsideTheLimits) {
  // The groups are built once, in the order of kCrystals, so the same index picks a crystal's
  // name, number and matrices below.
  std::vector<std::vector<Mat>> groups;
  for (const Crystal& x : kCrystals) groups.push_back(cartesian_group(x));
  // A fixed seed makes the sequence repeatable, so a failing pair fails again on the next run. The
  // generator is shared by all pairs, so adding a crystal shifts the rotations that later pairs
  // see.
  std::mt19937 gen(20240611);
  for (std::size_t ia = 0; ia < std::size(kCrystals); ++ia) {
    for (std::size_t ib = 0; ib < std::size(kCrystals); ++ib) {
      SCOPED_TRACE(std::string("A ") + kCrystals[ia].name + ", B " + kCrystals[ib].name);
      TestRun t;
      cross_search(t.run);
      set_group(t.run, 1, kCrystals[ia].number);
      set_group(t.run, 2, kCrystals[ib].number);
      gtlmts(t.run);
      const float* end = t.run.slimtz.angend;
      // Thirteen crystals give 169 ordered pairs, each tested with 300 rotations. Both orders are
      // needed because the table is not symmetric.
      EXPECT_EQ(uncovered(groups[ia], groups[ib], end, gen, 300), 0)
          << "limits " << end[0] << "/" << end[1] << "/" << end[2];
    }
  }
  // The check has teeth: half the theta3 range of 4/mmm against 4/mmm leaves about
  // half of all rotations without an equivalent inside.
  const float half[3] = {90.0f, 90.0f, 22.5f};
  // Index 5 is P422. About 150 of the 300 rotations should be missed, so a bound of 100 leaves
  // ample room for chance.
  EXPECT_GT(uncovered(groups[5], groups[5], half, gen, 300), 100);
}

// ---------------------------------------------------------------------------
// The set-up steps of the locked functions

const Mat3 kRz90 = {{0.0f, -1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

// The cell goes in first, then gtcell and gtomdm run in that order for the crystal, numbered from
// 1.
void crystal_setup(RunContext& run, int icrys, std::initializer_list<float> cell) {
  std::copy(cell.begin(), cell.end(), run.celdim.cell[icrys - 1]);
  gtcell(run, icrys);
  gtomdm(run, icrys);
}

// In a hexagonal cell the three-fold of P3 is a rotation by 120 degrees about z, and
// its fractional matrix is no rotation at all: only U_A S U_B is.
TEST(SetupOrthSymops, HexagonalThreefold) {
  TestRun t;
  // Both crystals get the same cell because the operator product takes its right-hand matrix from
  // B; with B's cell left different the result would not be a pure rotation.
  crystal_setup(t.run, 1, {50, 50, 70, 90, 90, 120});
  crystal_setup(t.run, 2, {50, 50, 70, 90, 90, 120});
  set_group(t.run, 1, 143);
  setup_orth_symops(t.run);
  setup_orth_symops(t.run);  // recomputed, not compounded
  // The cosine and sine of 120 degrees.
  const float c = -0.5f, s = std::sqrt(3.0f) / 2.0f;
  // Operator 2 is (-y, x-y, z): 120 degrees about z. Stored transposed.
  const float want[3][3] = {{c, s, 0.0f}, {-s, c, 0.0f}, {0.0f, 0.0f, 1.0f}};
  // Index 1 is the second operator. The tolerance is absolute because several of the expected
  // elements are zero.
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(t.run.spgcym.ortsym[1][i][k], want[i][k], 1e-5f);
}

TEST(SetupLockedCross, AppliesTheParticleOrientationOnce) {
  TestRun t;
  cross_search(t.run);
  Loksym& l = t.run.loksym;
  l.nlocal = 2;
  // The first operator is the identity, so after the set-up it must equal the particle orientation
  // itself.
  matidt(l.rotmat[0]);
  const Mat3 twofold_x = {{1.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}};
  matcpy(twofold_x, l.rotmat[1]);
  matcpy(kRz90, t.run.updati.ormat);
  setup_locked_cross(t.run);
  // The second call has to change nothing. Applying the 90 degree turn again would make it 180
  // degrees, and the comparisons below would fail.
  setup_locked_cross(t.run);
  Mat3 want;
  // The expected product has the orientation on the left; these two matrices do not commute, so a
  // reversed order would be noticed.
  matmpy(kRz90, twofold_x, want);
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) {
      EXPECT_FLOAT_EQ(l.rotmat[0][i][k], kRz90[i][k]);
      EXPECT_FLOAT_EQ(l.rotmat[1][i][k], want[i][k]);
    }
  }
  // A self search keeps its operators.
  TestRun s;
  s.run.loksym.nlocal = 2;
  matcpy(twofold_x, s.run.loksym.rotmat[1]);
  matcpy(kRz90, s.run.updati.ormat);
  setup_locked_cross(s.run);
  // With the orientation applied this element would be 0, so -1 shows that the operator was left
  // alone.
  EXPECT_FLOAT_EQ(s.run.loksym.rotmat[1][1][1], -1.0f);
}

// ---------------------------------------------------------------------------
// The report of mode 1

TEST(Cklmts, ReportOfALockedSelfSearch) {
  TestRun t;
  crystal_setup(t.run, 1, {50, 50, 70, 90, 90, 90});
  crystal_setup(t.run, 2, {50, 50, 70, 90, 90, 90});
  set_group(t.run, 1, 75);  // P4
  // Text written while the crystals were being set up is dropped, so that the line positions below
  // count from the start of the report.
  t.prt.str("");
  t.run.loksym.nlocal = 2;
  t.run.slimtz.rcutlo = -100.0f;
  t.run.slimtz.rcuthi = 20.0f;
  t.run.acryst.avgint = 1234.5f;
  t.run.bcryst.avgint = 2000.0f;
  t.run.acryst.rfscal = 1.5e-6f;
  Slimtz& sl = t.run.slimtz;
  t.run.angtyp.santyp = "P";
  set_limits(sl, 1, 0.0f, 180.0f, 5.0f);
  set_limits(sl, 2, 0.0f, 90.0f, 5.0f);
  // Equal start and end with no increment hold the third angle at 180 as a single point; the grid
  // is 37 x 19 x 1 = 703.
  set_limits(sl, 3, 180.0f, 180.0f, 0.0f);
  cklmts(t.run, 1);
  const std::vector<std::string> got = lines_of(t.prt.str());
  // The body starts after six heading lines, so the size is asserted first; with fewer lines the
  // iterator below would run past the end.
  ASSERT_GT(got.size(), 6u);
  EXPECT_EQ(got[2], "1");
  const std::vector<std::string> body(got.begin() + 6, got.end());
  const std::vector<std::string> want_body = {
      "",
      "     Search Information --",
      "",
      "",
      "          Angle 1 --  Starting :    0.00, Ending :  180.00, Increment :    5.00, No. of Points   37",
      "          Angle 2 --  Starting :    0.00, Ending :   90.00, Increment :    5.00, No. of Points   19",
      "          Angle 3 --  Starting :  180.00, Ending :  180.00, Increment :    0.00, No. of Points    1",
      "",
      "          Total Number of Grid Points          703",
      "",
      "          Search is done in Polar angles, with the convention XZK",
      "",
      "          Besides the search angles, another set of angles will be output.",
      "          That set will be in Polar angles, with the convention XZK",
      "",
      "          Orthogonalized space group operators",
      "",
      "",
      "                1  1.0000  0.0000  0.0000      0.0000  1.0000  0.0000      0.0000  0.0000  1.0000",
      "                2 -1.0000  0.0000  0.0000      0.0000 -1.0000  0.0000      0.0000  0.0000  1.0000",
      "                3  0.0000 -1.0000  0.0000      1.0000  0.0000  0.0000      0.0000  0.0000  1.0000",
      "                4  0.0000  1.0000  0.0000     -1.0000  0.0000  0.0000      0.0000  0.0000  1.0000",
      "",
      "          The size of the integration box is    3   3   3",
      "",
      "          Rotation function value cut-offs (RCUTLO, RCUTHI)      -100.00       20.00",
      "",
      "          Calculating a Scale Factor --",
      "",
      "             Average Intensity for A Crystal Data    0.123E+04",
      "             Average Intensity for B Crystal Data    0.200E+04",
      "",
      "             All Rotation Function Values will be pre-scaled by    0.150000E-05",
  };
  // Comparing the whole list also catches a section that is missing, repeated or out of order,
  // which a search for single phrases would not.
  EXPECT_EQ(body, want_body);
  // The section order: across angle 1 (37 points), down angle 2, section angle 3.
  EXPECT_EQ(t.run.miscel.iacros, 1);
  EXPECT_EQ(t.run.miscel.idown, 2);
  EXPECT_EQ(t.run.miscel.isectn, 3);
  // Stored transposed for the symmetry test: operator 3 (-y, x, z) is 90 degrees about z.
  EXPECT_NEAR(t.run.spgcym.ortsym[2][0][1], 1.0f, 1e-6f);
  // The printed row for operator 3 begins 0, -1, 0, whereas the stored matrix has +1 in that place
  // and -1 across the diagonal.
  EXPECT_NEAR(t.run.spgcym.ortsym[2][1][0], -1.0f, 1e-6f);
}

TEST(Cklmts, ReportOfALockedCrossSearchWithCrystalC) {
  TestRun t;
  cross_search(t.run);
  // This flag adds the crystal C section to the report and also turns off the automatic unique
  // region, so the ranges stay as given.
  t.run.cntrol.lcobs = 1;
  Loksym& l = t.run.loksym;
  l.nlocal = 2;
  matidt(l.rotmat[0]);
  matidt(l.rotmat[1]);
  Updati& u = t.run.updati;
  u.orang[0] = 90.0f;
  // The leading E selects the word Eulerian and ZYZ is printed as the convention; the type of
  // crystal C below is split the same way but keeps its single letter.
  u.ortyp = "EZYZ";
  matcpy(kRz90, u.ormat);
  Ccryst& c = t.run.ccryst;
  c.nbtoc = 1;
  c.btcang[0][2] = 90.0f;
  c.btctyp[0] = "PXZK";
  matcpy(kRz90, c.btcmat[0]);
  // Distinct averages for A and C make it visible if the report printed one in place of the other.
  c.avgint = 500.0f;
  c.cscale = 2.0e-3f;
  t.run.acryst.avgint = 100.0f;
  set_limits(t.run.slimtz, 1, 0.0f, 90.0f, 10.0f);
  cklmts(t.run, 1);
  const std::string prt = t.prt.str();
  EXPECT_TRUE(contains(
      prt,
      "\n          Orientation of the particle for the locked cross rotation function\n"
      "\n"
      "               Eulerian rotation to be applied to the standard orientation     90.00     0.00     0.00 (Convention : ZYZ)\n"
      "\n"
      "               The corresponding rotation matrix\n"
      "                      0.0000 -1.0000  0.0000      1.0000  0.0000  0.0000      0.0000  0.0000  1.0000\n"
      "\n"));
  EXPECT_TRUE(contains(
      prt,
      "\n"
      "\n"
      "     Rotational relationships between the B and the C crystals -- \n"
      "\n"
      "          Total number of relationships  1\n"
      "\n"
      "              1. Angles :     0.000    0.000   90.000. Angle Type : P. Convention : XZK.\n"
      "                 Rotation Matrix :   0.0000 -1.0000  0.0000     1.0000  0.0000  0.0000     0.0000  0.0000  1.0000\n"
      "\n"
      "          Calculating a Scale Factor --\n"
      "\n"
      "             Average Intensity for A Crystal Data    0.100E+03\n"
      "             Average Intensity for C Crystal Data    0.500E+03\n"
      "\n"
      "             All rotation function values will be pre-scaled by    0.200000E-02 (C crystal)\n"
      "\n"
      "          The program will use the product between the B crystal rotation function value\n"
      "          and the average of the C crystal rotation function values.\n"));
  EXPECT_TRUE(contains(t.log.str(), " CKLMTS>  1 relationships between B and C crystals\n"));
  // The operators now carry the particle orientation, once.
  EXPECT_FLOAT_EQ(l.rotmat[1][1][0], 1.0f);
  // A second mode 1 call writes the report again and so reaches the set-up again. Were the
  // orientation applied twice, the operator would be a 180 degree turn, with -1 in its first
  // element and 0 below it.
  cklmts(t.run, 1);
  EXPECT_FLOAT_EQ(l.rotmat[1][1][0], 1.0f);
  EXPECT_FLOAT_EQ(l.rotmat[1][0][0], 0.0f);
}

TEST(Cklmts, ReportOfARealSpaceSearch) {
  TestRun t;
  Miscel& m = t.run.miscel;
  // Option 2 searches the centre in crystal A, which selects both the row label "A center" and the
  // finer smallest step.
  m.nrsrf = 2;
  m.rsrfpr[0][0] = 10.0f;
  m.rsrfpr[1][0] = 0.25f;
  m.rsrfpr[2][2] = 0.5f;
  set_limits(t.run.slimtz, 1, 0.0f, 0.01f, 0.005f);  // a centre offset: steps to 0.001
  cklmts(t.run, 1);
  const std::string prt = t.prt.str();
  // 0.01 / 0.005 is 2 steps, hence 3 points. The report shows the increment as 0.00 because its
  // field has two decimals, so the count is checked separately.
  EXPECT_EQ(t.run.slimtz.ngrid[0], 3);
  EXPECT_TRUE(contains(
      prt,
      "          A center 1 Offset  --  Starting :    0.00, Ending :    0.01, Increment :    0.00, No. of Points    3\n"
      "          A center 2 Offset  --  Starting :    0.00, Ending :    0.00, Increment :    0.00, No. of Points    1\n"));
  EXPECT_TRUE(contains(
      prt,
      "\n          Real space rotation function search for A center parameters.\n"
      "\n"
      "          Input real space relationship between A and B crystals -- \n"
      "\n"
      "               Rotation angles :     10.000     0.000     0.000\n"
      "               These are Eulerian angles, in convention ZYZ.\n"
      "\n"
      "               Molecular center in A crystal :      0.25000     0.00000     0.00000\n"
      "\n"
      "               Molecular center in B crystal :      0.00000     0.00000     0.50000\n"
      "\n"
      "          The size of the integration box is    3   3   3\n"
      "\n"
      "          Calculating a Scale Factor --\n"));
  // The box size and the scale factor are still reported for a real-space search, but the cut-offs
  // and the description of the search angles are left out.
  EXPECT_FALSE(contains(prt, "cut-offs"));
  EXPECT_FALSE(contains(prt, "Search is done"));
}

// ---------------------------------------------------------------------------
// Periods of the grid for the wrapped local-maximum test

// An angle wraps only when its grid holds a whole period: a turn, or under the fast
// function (Eulerian, one local operator at most) a turn divided by the fold about z of
// crystal B for theta_1 and of crystal A for theta_3, in whole steps.
TEST(GridPeriods, OnlyAGridThatCoversThePeriodWraps) {
  struct Case {
    const char* name;
    float beg, end, inc;  // angle 1 as given
    // The fold belongs to crystal B and so affects theta1, the angle under test; crystal A's fold
    // stays at 1.
    int fast, fold_b;
    const char* type;
    int nlocal, ntfun;
    // The expected period of angle 1 in grid steps, with 0 meaning that it does not wrap.
    int want;
  };
  // The start of the range does not matter, only its extent: -180 to 177 by 3 has 120 points just
  // like 0 to 357. In the fast rows the given step of 3 is replaced by 2.8125, so a two-fold gives
  // 180 / 2.8125 = 64. Ending at 170 leaves 61 points, too few for a period.
  const Case kCases[] = {
      {"0..357 by 3 is a whole turn", 0.0f, 357.0f, 3.0f, 0, 1, "E", 0, 0, 120},
      {"-180..177 by 3 too", -180.0f, 177.0f, 3.0f, 0, 1, "E", 0, 0, 120},
      {"0..360 by 3 holds 0 twice", 0.0f, 360.0f, 3.0f, 0, 1, "E", 0, 0, 120},
      {"0..354 by 3 falls short", 0.0f, 354.0f, 3.0f, 0, 1, "E", 0, 0, 0},
      {"by 7, a turn is no whole number of steps", 0.0f, 357.0f, 7.0f, 0, 1, "E", 0, 0, 0},
      {"polar phi over a turn", 0.0f, 355.0f, 5.0f, 0, 1, "P", 0, 0, 72},
      {"a fold without FAST is no period", 0.0f, 180.0f, 3.0f, 0, 2, "E", 0, 0, 0},
      {"fast, fold 1", 0.0f, 360.0f, 3.0f, 1, 1, "E", 0, 0, 128},
      {"fast, fold 2: 0..180", 0.0f, 180.0f, 3.0f, 1, 2, "E", 0, 0, 64},
      {"fast, fold 2, short of 180", 0.0f, 170.0f, 3.0f, 1, 2, "E", 0, 0, 0},
      {"fast, fold 3: 120 is no whole number of steps", 0.0f, 120.0f, 3.0f, 1, 3, "E", 0, 0, 0},
      {"fast, fold 4: 0..90", 0.0f, 90.0f, 3.0f, 1, 4, "E", 0, 0, 32},
      {"fast with local symmetry: a turn", 0.0f, 357.0f, 3.0f, 1, 2, "E", 2, 0, 120},
      {"translation function", 0.0f, 357.0f, 3.0f, 0, 1, "E", 0, 2, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TestRun t;
    RunContext& run = t.run;
    run.angtyp.santyp = c.type;
    run.cntrol.lfast = c.fast;
    run.frfdat.frfstp = 2.8125f;
    run.frfdat.nzfold[0] = 1;
    run.frfdat.nzfold[1] = c.fold_b;
    run.loksym.nlocal = c.nlocal;
    set_limits(run.slimtz, 1, c.beg, c.end, c.inc);
    // Under 10 points by steps of 10 cannot hold the 36 steps of a turn, so this angle has no
    // period in any row.
    set_limits(run.slimtz, 2, 10.0f, 80.0f, 10.0f);
    // 357.1875 is 127 steps of 2.8125, so this angle has 128 points, exactly a turn, with or
    // without the fast function.
    set_limits(run.slimtz, 3, 0.0f, 357.1875f, 2.8125f);
    cklmts(run, 2);
    // The translation flag is set only after the grid is complete, since grid_periods is what
    // reads it here; it must turn off the period of a grid that would otherwise wrap.
    run.tfuncn.ntfun = c.ntfun;
    int period[3];
    grid_periods(run, period);
    EXPECT_EQ(period[0], c.want) << run.slimtz.ngrid[0] << " points by " << run.slimtz.anginc[0];
    EXPECT_EQ(period[1], 0);  // 10..80
    EXPECT_EQ(period[2], c.ntfun == 0 ? 128 : 0);
  }
}

}  // namespace
}  // namespace zent

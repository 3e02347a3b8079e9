/*
 * Checks the unit cell routines against an independent double-precision calculation built on the
 * metric tensor, and against literal listings and fatal messages. Most tests follow the order the
 * routines depend on: write the six cell parameters into a fresh TestRun, call gtcell to complete
 * the cell and fill the reciprocal cell and metrics, then call gtomdm, gtresl, gtdist or cmplet,
 * which read those results from the shared RunContext. Listings are read back through the run's
 * print stream, and fatal ends are seen as a RunEnd exception plus the text in the log. Tests that
 * name no orthogonalization code rely on TestRun starting with AXABZ.
 */
#include "crystal/cell.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "crystal/spgtab.h"
#include "crystal/symtns.h"
#include "driver/core/layout.h"
#include "driver/test_support.h"
#include "geometry/matrix.h"

namespace zent {
namespace {

using testing::TestRun;
using Cell = std::array<double, 6>;
using Mat = std::array<std::array<double, 3>, 3>;

const double kPi = std::acos(-1.0);
double rad(double deg) { return deg * kPi / 180.0; }

// Inverts by cofactors over the determinant. The cyclic indices (i+1, i+2 modulo 3) build the
// cofactor signs in, so no alternating factor is needed, and writing to r[k][i] does the
// transpose. There is no test for a zero determinant: the caller must pass a matrix that spans a
// volume.
Mat inverse(const Mat& m) {
  const double d = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                   m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                   m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  Mat r{};
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) {
      const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, k1 = (k + 1) % 3, k2 = (k + 2) % 3;
      r[k][i] = (m[i1][k1] * m[i2][k2] - m[i1][k2] * m[i2][k1]) / d;
    }
  }
  return r;
}

// The metric tensor G of a cell and its inverse, the reciprocal metric: the reference
// against which the cell routines are checked (Giacovazzo, Fundamentals of
// Crystallography, ch. 2).
Mat metric(const Cell& c) {
  // Alpha lies between b and c, beta between a and c, gamma between a and b, so the cosine of
  // alpha belongs in element [1][2], not [0][1].
  const double ca = std::cos(rad(c[3])), cb = std::cos(rad(c[4])), cg = std::cos(rad(c[5]));
  return {{{c[0] * c[0], c[0] * c[1] * cg, c[0] * c[2] * cb},
           {c[0] * c[1] * cg, c[1] * c[1], c[1] * c[2] * ca},
           {c[0] * c[2] * cb, c[1] * c[2] * ca, c[2] * c[2]}}};
}

// The determinant of the metric tensor is the squared cell volume, hence the root. For 50, 60, 70
// with right angles it is 2500 * 3600 * 4900, giving 210000.
double volume(const Cell& c) {
  const Mat g = metric(c);
  return std::sqrt(g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[2][1]) -
                   g[0][1] * (g[1][0] * g[2][2] - g[1][2] * g[2][0]) +
                   g[0][2] * (g[1][0] * g[2][1] - g[1][1] * g[2][0]));
}

// a*, b*, c*, alpha*, beta*, gamma* (degrees).
Cell reciprocal(const Cell& c) {
  // The diagonal of the inverse metric holds the squared reciprocal edges and the off-diagonal
  // elements hold products such as b* c* cos alpha*. The edges must therefore be ready before the
  // angles are divided out.
  const Mat r = inverse(metric(c));
  Cell out{};
  for (int i = 0; i < 3; ++i) out[i] = std::sqrt(r[i][i]);
  out[3] = std::acos(r[1][2] / (out[1] * out[2])) * 180.0 / kPi;
  out[4] = std::acos(r[0][2] / (out[0] * out[2])) * 180.0 / kPi;
  out[5] = std::acos(r[0][1] / (out[0] * out[1])) * 180.0 / kPi;
  return out;
}

// Narrows to float and fills the cell alone; the reciprocal cell and metrics of that crystal stay
// as they were until gtcell runs.
void set_cell(RunContext& run, int icrys, const Cell& c) {
  for (int i = 0; i < 6; ++i) run.celdim.cell[icrys - 1][i] = static_cast<float>(c[i]);
}

// The tolerance is relative for wanted values above 1 in magnitude and absolute below that. With
// rel 2e-5, a wanted 70 may be off by 0.0014, while a wanted 0.02 may be off by 2e-5.
void expect_near_rel(double got, double want, double rel, const char* what) {
  EXPECT_NEAR(got, want, rel * std::max(1.0, std::fabs(want))) << what;
}

struct CellCase {
  // The cell as a user may give it, with cosines or reciprocal units, is paired with the direct
  // cell in Angstrom and degrees that gtcell must leave in its place.
  const char* what;
  Cell given;
  Cell direct;
};

// No angle is 90 degrees, so the cross terms are non-zero and an exchanged pair of axes or angles
// shows up in the results.
const Cell kTriclinic{30, 40, 50, 70, 80, 100};

// Must stay below kPi and kTriclinic: reciprocal() runs while this table is initialized, and
// objects in one translation unit are initialized in order of definition. The last two rows have a
// first edge below 1, which makes gtcell swap the direct and reciprocal cells; the two cosine rows
// go through its acos step, where 0.5 becomes 60 degrees and -0.5 becomes 120.
const CellCase kCells[] = {
    {"orthorhombic", {50, 60, 70, 90, 90, 90}, {50, 60, 70, 90, 90, 90}},
    {"hexagonal", {50, 50, 80, 90, 90, 120}, {50, 50, 80, 90, 90, 120}},
    {"monoclinic", {40, 50, 60, 90, 105, 90}, {40, 50, 60, 90, 105, 90}},
    {"triclinic", kTriclinic, kTriclinic},
    {"alpha as a cosine", {50, 60, 70, 0.5, 90, 90}, {50, 60, 70, 60, 90, 90}},
    {"cosines of 90 degrees", {50, 60, 70, 0, 0, -0.5}, {50, 60, 70, 90, 90, 120}},
    {"reciprocal units", {0.02, 1.0 / 60, 1.0 / 70, 90, 90, 90}, {50, 60, 70, 90, 90, 90}},
    {"reciprocal triclinic", reciprocal(kTriclinic), kTriclinic},
};

TEST(Gtcell, CellReciprocalCellAndMetrics) {
  for (int icrys = 1; icrys <= 3; ++icrys) {
    for (const CellCase& c : kCells) {
      SCOPED_TRACE(std::string(c.what) + " crystal " + std::to_string(icrys));
      TestRun t;
      set_cell(t.run, icrys, c.given);
      gtcell(t.run, icrys);
      const Celdim& cd = t.run.celdim;
      const float* p = cd.cell[icrys - 1];
      // gtcell converts the parameters in place, so the comparison is with the direct cell and not
      // with what was given.
      for (int i = 0; i < 6; ++i) expect_near_rel(p[i], c.direct[i], 2e-5, "cell");

      const Cell r = reciprocal(c.direct);
      const float* rc = cd.rcell[icrys - 1];
      const float* rm = cd.rmetr[icrys - 1];
      const float* dm = cd.dmetr[icrys - 1];
      for (int i = 0; i < 3; ++i) {
        expect_near_rel(rc[i], r[i], 2e-5, "reciprocal edge");
        // Once gtcell is done, these three slots hold cosines, although recell alone leaves
        // degrees there. The reference angle is in degrees and has to be converted first.
        EXPECT_NEAR(rc[i + 3], std::cos(rad(r[i + 3])), 2e-5) << "reciprocal cosine";
        expect_near_rel(rm[i], r[i] * r[i], 4e-5, "rmetr");
        expect_near_rel(dm[i], c.direct[i] * c.direct[i], 4e-5, "dmetr");
      }
      const Mat g = metric(c.direct);
      const Mat gs = inverse(g);
      // The stored cross terms are doubled because the quadratic form adds each index pair once,
      // while the symmetric tensor holds it twice.
      EXPECT_NEAR(rm[3], 2 * gs[1][2], 1e-8);
      EXPECT_NEAR(rm[4], 2 * gs[0][2], 1e-8);
      EXPECT_NEAR(rm[5], 2 * gs[0][1], 1e-8);
      // gtcell sets direct cross terms below 0.01 to zero, so the tolerance has to be wider than
      // that cut-off.
      EXPECT_NEAR(dm[3], 2 * g[1][2], 0.02);
      EXPECT_NEAR(dm[4], 2 * g[0][2], 0.02);
      EXPECT_NEAR(dm[5], 2 * g[0][1], 0.02);
      // Right angles give exact zeros, so that the cross terms drop out.
      for (int i = 0; i < 3; ++i) {
        // A right angle in the direct cell does not by itself give one in the reciprocal cell: cos
        // alpha* also depends on beta and gamma. Both are required here. In the monoclinic row
        // this selects alpha and gamma and skips beta.
        if (c.direct[i + 3] == 90 && r[i + 3] == 90) {
          EXPECT_EQ(rc[i + 3], 0.0f);
          EXPECT_EQ(rm[i + 3], 0.0f);
          EXPECT_EQ(dm[i + 3], 0.0f);
        }
      }
      // The volume is kept for crystal B alone. For a cell given in reciprocal units, recell first
      // finds 1/210000 and gtcell inverts it, so the direct volume is expected in both cases.
      if (icrys == 2) expect_near_rel(cd.volb, volume(c.direct), 2e-5, "volb");
    }
  }
}

TEST(Gtcell, WorkedValues) {
  TestRun t;
  set_cell(t.run, 1, {50, 50, 80, 90, 90, 120});
  gtcell(t.run, 1);
  // 2 * 50 * 50 * cos 120 = -2500.
  EXPECT_FLOAT_EQ(t.run.celdim.dmetr[0][5], -2500.0f);
  EXPECT_NEAR(t.run.celdim.rcell[0][5], 0.5f, 1e-6);  // gamma* = 60

  set_cell(t.run, 2, {50, 60, 70, 90, 90, 90});
  gtcell(t.run, 2);
  // The squared form is clamped at zero from below, so a remaining -1 would show that the output
  // was not written.
  float s = -1.0f;
  gtresl(t.run, 1, 0, 0, s, 2);
  EXPECT_FLOAT_EQ(s, 0.0004f);  // d = 50 A
  // The index 7 along an edge of 70 gives (7 / 70)^2 = 0.01.
  gtresl(t.run, 0, 0, 7, s, 2);
  EXPECT_FLOAT_EQ(s, 0.01f);  // d = 10 A
}

TEST(Gtcell, ListingBlock) {
  TestRun t;
  set_cell(t.run, 1, {50, 60, 70, 90, 90, 90});
  gtcell(t.run, 1);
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
  };
  EXPECT_EQ(t.listing(), want);
}

TEST(Gtcell, CrystalsBAndCStartANewPage) {
  TestRun t;
  set_cell(t.run, 3, {50, 60, 70, 90, 90, 90});
  gtcell(t.run, 3);
  const std::vector<std::string> got = t.listing();
  ASSERT_GE(got.size(), 5u);
  EXPECT_EQ(got[2], "1");
  // The header's date and time are compared literally, which needs the fixed clock of the test
  // run.
  EXPECT_EQ(got[3].substr(0, 19), "  5-Mar-26 09:07:03");
  // The title is searched for instead of indexed, so the test does not depend on how many lines
  // the page header takes.
  EXPECT_NE(std::find(got.begin(), got.end(), "     Unit Cell Parameters for Crystal C"),
            got.end());
}

// Cells that no crystal can have stop the run, naming the crystal.
struct BadCell {
  // The cell is passed through gtcell's cosine conversion before it is checked, so the log shows
  // converted angles where a value had magnitude 1 or less.
  Cell given;
  const char* ortcod;
  // The message between the GTCELL prefix and the abort line; the test adds both around it.
  const char* log;
};

// The volume rows fail on the radicand, which must exceed 1e-6: angles 60, 60, 170 give about
// -0.96, three angles of 120 give 1 - 0.75 - 0.25 = 0, and 179.99 gives about 3e-8. The two Y3XYC
// rows do span a volume (0.75 for 120, 90, 90) and so get past that check, to be stopped by the
// rhombohedral one, which looks at alpha alone.
const BadCell kBadCells[] = {
    {{0, 60, 70, 90, 90, 90},
     "AXABZ",
     "Impossible unit cell for Crystal A :     0.000    60.000    70.000    90.000    90.000    90.000"},
    {{50, -60, 70, 90, 90, 90},
     "AXABZ",
     "Impossible unit cell for Crystal A :    50.000   -60.000    70.000    90.000    90.000    90.000"},
    {{50, 60, 70, 180, 90, 90},
     "AXABZ",
     "Impossible unit cell for Crystal A :    50.000    60.000    70.000   180.000    90.000    90.000"},
    {{50, 60, 70, 90, -100, 90},
     "AXABZ",
     "Impossible unit cell for Crystal A :    50.000    60.000    70.000    90.000  -100.000    90.000"},
    {{50, 60, 70, 90, 90, 200},
     "AXABZ",
     "Impossible unit cell for Crystal A :    50.000    60.000    70.000    90.000    90.000   200.000"},
    // A cosine of 1 is an angle of 0 degrees.
    {{50, 60, 70, 1, 90, 90},
     "AXABZ",
     "Impossible unit cell for Crystal A :    50.000    60.000    70.000     0.000    90.000    90.000"},
    // Angles that span no volume.
    {{50, 60, 70, 60, 60, 170},
     "AXABZ",
     "Impossible unit cell for Crystal A :    50.000    60.000    70.000    60.000    60.000   170.000"},
    {{50, 50, 50, 120, 120, 120},
     "AXABZ",
     "Impossible unit cell for Crystal A :    50.000    50.000    50.000   120.000   120.000   120.000"},
    {{50, 60, 70, 90, 90, 179.99},
     "AXABZ",
     "Impossible unit cell for Crystal A :    50.000    60.000    70.000    90.000    90.000   179.990"},
    // The rhombohedral frame has no room for alpha of 120 degrees or more.
    {{40, 40, 40, 120, 90, 90},
     "Y3XYC",
     "Convention Y3XYC needs alpha below 120 degrees for Crystal A"},
    {{40, 40, 40, 130, 90, 90},
     "Y3XYC",
     "Convention Y3XYC needs alpha below 120 degrees for Crystal A"},
};

TEST(Gtcell, ImpossibleCellsAreFatal) {
  for (const BadCell& c : kBadCells) {
    SCOPED_TRACE(c.log);
    TestRun t;
    // The code has to be set before gtcell, which reads it for the rhombohedral check.
    t.run.angtyp.ortcod = c.ortcod;
    set_cell(t.run, 1, c.given);
    EXPECT_THROW(gtcell(t.run, 1), RunEnd);
    EXPECT_EQ(t.log.str(), std::string("\n GTCELL> *Fatal* ") + c.log + "\n PROGRAM ABORT\n");
  }
  TestRun t;
  set_cell(t.run, 2, {40, 40, 40, 90, 90, 90});
  // Crystal B is at index 1, since crystal numbers start at 1. The cell check comes before the
  // test for reciprocal units, so -40, though below 1, is refused and not swapped.
  t.run.celdim.cell[1][0] = -40.0f;
  EXPECT_THROW(gtcell(t.run, 2), RunEnd);
  EXPECT_NE(t.log.str().find("for Crystal B :"), std::string::npos);
}

// At 119.5 degrees the height factor t is still about 0.071, so each edge rises about 2.8 along Y
// and the matrix stays invertible. At 120 degrees t would reach zero.
TEST(Gtcell, Y3xycAcceptsAlphaJustBelow120) {
  TestRun t;
  t.run.angtyp.ortcod = "Y3XYC";
  set_cell(t.run, 1, {40, 40, 40, 119.5, 119.5, 119.5});
  gtcell(t.run, 1);
  gtomdm(t.run, 1);
  for (const auto& row : t.run.miscel.aortho) {
    for (float v : row) EXPECT_TRUE(std::isfinite(v));
  }
}

// The five conventions: M maps the cell edges onto Cartesian vectors of the right
// lengths and angles, right-handed, in the frame that the code names.
struct Frame {
  const char* code;
  // Elements of M (row, column) that the frame makes zero.
  std::vector<std::array<int, 2>> zeros;
};

// Y3XYC is left out because it builds its matrix from a and alpha alone and so cannot reproduce a
// general cell; it has its own test.
const Frame kFrames[] = {
    {"AXABZ", {{1, 0}, {2, 0}, {2, 1}}},  // a along X, b in the XY plane
    {"BYBCX", {{0, 1}, {2, 1}, {0, 2}}},  // b along Y, c in the YZ plane
    {"CZBCX", {{0, 2}, {1, 2}, {0, 1}}},  // c along Z, b in the YZ plane
    {"CXCAZ", {{1, 2}, {2, 2}, {2, 0}}},  // c along X, a in the XY plane
};

// The sign is kept on purpose: it is positive for a right-handed set of columns and negative for a
// left-handed one.
double det3(const float m[3][3]) {
  const auto e = [m](int i, int k) { return static_cast<double>(m[i][k]); };
  return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) -
         e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
         e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
}

// Recovers the six cell parameters from the matrix without knowing its frame: column lengths are
// the edges and the angles between columns are the cell angles. A rotated frame passes too, so
// callers check the axes separately.
void expect_cell_of_matrix(const float m[3][3], const Cell& c) {
  std::array<std::array<double, 3>, 3> col{};
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 3; ++i) col[k][i] = m[i][k];
  }
  auto dot = [&](int u, int v) {
    return col[u][0] * col[v][0] + col[u][1] * col[v][1] + col[u][2] * col[v][2];
  };
  for (int k = 0; k < 3; ++k) expect_near_rel(std::sqrt(dot(k, k)), c[k], 1e-5, "edge length");
  auto angle = [&](int u, int v) {
    return std::acos(dot(u, v) / std::sqrt(dot(u, u) * dot(v, v))) * 180.0 / kPi;
  };
  EXPECT_NEAR(angle(1, 2), c[3], 2e-3) << "alpha";
  EXPECT_NEAR(angle(0, 2), c[4], 2e-3) << "beta";
  EXPECT_NEAR(angle(0, 1), c[5], 2e-3) << "gamma";
  // volume() returns a positive root, so a mirrored frame with correct lengths and angles still
  // fails here.
  expect_near_rel(det3(m), volume(c), 1e-5, "volume, right-handed");
}

TEST(Gtomdm, FourGeneralConventions) {
  const Cell cells[] = {kTriclinic,
                        {50, 50, 80, 90, 90, 120},
                        {40, 50, 60, 90, 105, 90},
                        {50, 60, 70, 90, 90, 90},
                        {60, 70, 80, 110, 70, 95}};
  for (const Frame& f : kFrames) {
    for (const Cell& c : cells) {
      SCOPED_TRACE(std::string(f.code) + " cell " + std::to_string(c[0]) + " " +
                   std::to_string(c[3]));
      TestRun t;
      t.run.angtyp.ortcod = f.code;
      set_cell(t.run, 1, c);
      // gtomdm takes the reciprocal cosines from the slots gtcell fills, so it cannot run on a
      // cell that has only been set.
      gtcell(t.run, 1);
      gtomdm(t.run, 1);
      const auto& m = t.run.miscel.aortho;
      expect_cell_of_matrix(m, c);
      for (const auto& z : f.zeros) EXPECT_NEAR(m[z[0]][z[1]], 0.0f, 1e-4f) << z[0] << z[1];
    }
  }
}

// These cells have equal edges and equal angles, as the convention assumes; otherwise the check of
// all six parameters could not hold. For a = 30 and alpha = 60, s is 0.5 and t is 0.8165, so each
// edge has a Y component of about 24.49.
TEST(Gtomdm, RhombohedralConvention) {
  const Cell cells[] = {{40, 40, 40, 70, 70, 70},
                        {50, 50, 50, 100, 100, 100},
                        {30, 30, 30, 60, 60, 60},
                        {45, 45, 45, 89, 89, 89}};
  for (const Cell& c : cells) {
    SCOPED_TRACE(c[3]);
    TestRun t;
    t.run.angtyp.ortcod = "Y3XYC";
    set_cell(t.run, 1, c);
    gtcell(t.run, 1);
    gtomdm(t.run, 1);
    const auto& m = t.run.miscel.aortho;
    expect_cell_of_matrix(m, c);
    // The threefold axis a + b + c lies along Y; c lies in the XY plane.
    EXPECT_NEAR(m[0][0] + m[0][1] + m[0][2], 0.0f, 1e-4f);
    // The z components are a*s, -a*s and 0, so they cancel; the x components cancel as 1 + 1 - 2.
    EXPECT_NEAR(m[2][0] + m[2][1] + m[2][2], 0.0f, 1e-4f);
    EXPECT_GT(m[1][0] + m[1][1] + m[1][2], 0.0f);
    // Exact equality holds because this element is assigned a literal zero, not computed.
    EXPECT_EQ(m[2][2], 0.0f);
  }
}

TEST(Gtomdm, WorkedMatrices) {
  TestRun t;
  set_cell(t.run, 1, {50, 60, 70, 90, 90, 90});
  gtcell(t.run, 1);
  gtomdm(t.run, 1);
  const float diag[3][3] = {{50, 0, 0}, {0, 60, 0}, {0, 0, 70}};
  for (int i = 0; i < 3; ++i) {
    // Comparing with zero by EXPECT_FLOAT_EQ leaves almost no slack. It passes because
    // ortho_matrix sets cosines below 0.001 to zero; the float cosine of 90 degrees times an edge
    // would be too large.
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(t.run.miscel.aortho[i][k], diag[i][k]);
  }
  set_cell(t.run, 1, {50, 50, 80, 90, 90, 120});
  gtcell(t.run, 1);
  gtomdm(t.run, 1);
  // With gamma at 120, b is (50 cos 120, 50 sin 120, 0) = (-25, 43.301, 0).
  EXPECT_NEAR(t.run.miscel.aortho[0][1], -25.0f, 1e-4f);
  EXPECT_NEAR(t.run.miscel.aortho[1][1], 43.301f, 1e-3f);
  EXPECT_EQ(t.run.miscel.aortho[2][1], 0.0f);
}

TEST(Gtomdm, CrystalsBAndCKeepTheInverse) {
  for (const Frame& f : kFrames) {
    SCOPED_TRACE(f.code);
    TestRun t;
    t.run.angtyp.ortcod = f.code;
    for (int c = 1; c <= 3; ++c) {
      // The three crystals share one cell and one code, so the matrix kept for A is also the one
      // whose inverse is kept for B and C.
      set_cell(t.run, c, kTriclinic);
      gtcell(t.run, c);
      gtomdm(t.run, c);
    }
    for (const auto* inv : {&t.run.miscel.bdeort, &t.run.miscel.cdeort}) {
      for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) {
          // Element (i, k) of inverse times matrix, which must be the unit matrix.
          double s = 0;
          for (int j = 0; j < 3; ++j) s += double((*inv)[i][j]) * double(t.run.miscel.aortho[j][k]);
          EXPECT_NEAR(s, i == k ? 1.0 : 0.0, 1e-5);
        }
      }
    }
  }
}

TEST(Gtomdm, ListingBlocks) {
  TestRun t;
  set_cell(t.run, 1, {50, 60, 70, 90, 90, 90});
  set_cell(t.run, 2, {50, 50, 80, 90, 90, 120});
  gtcell(t.run, 1);
  gtcell(t.run, 2);
  // Drops what the gtcell calls listed, so that only the matrix blocks remain to compare.
  t.prt.str("");
  gtomdm(t.run, 1);
  gtomdm(t.run, 2);
  // The matrix is computed again but nothing is printed, so the expected text ends with crystal
  // B's block.
  gtomdm(t.run, -1);  // quiet
  // Matrices are printed row by row on one line. For crystal B the first row is 1/50 = 0.02 and 25
  // / (50 * 43.301) = 0.011547, and the second has 1/43.301 = 0.023094.
  const std::vector<std::string> want = {
      "",
      "",
      "     Orthogonalization Matrix for Crystal A (Convention : AXABZ)",
      "",
      "",
      "            50.000000   0.000000   0.000000      0.000000  60.000000   0.000000      0.000000   0.000000  70.000000",
      "",
      "",
      "     De-orthogonalization Matrix for Crystal B (Convention : AXABZ)",
      "",
      "",
      "             0.020000   0.011547   0.000000      0.000000   0.023094   0.000000      0.000000   0.000000   0.012500",
  };
  EXPECT_EQ(t.listing(), want);
}

TEST(Gtomdm, UnknownCodeIsFatal) {
  TestRun t;
  t.run.angtyp.ortcod = "XXXXX";
  set_cell(t.run, 1, {50, 60, 70, 90, 90, 90});
  // gtcell accepts the unknown code, because it compares the code with Y3XYC and nothing else; the
  // refusal comes from gtomdm.
  gtcell(t.run, 1);
  EXPECT_THROW(gtomdm(t.run, 1), RunEnd);
  EXPECT_EQ(t.log.str(),
            "\n GTOMDM> *Fatal* Unknown orthogonalization code XXXXX\n PROGRAM ABORT\n");
}

// A valid cell whose edges differ by a factor of 50 gives a matrix the 3x3 inverse
// refuses; that is said before the search for every crystal, A's included (its matrix
// is only inverted when the peaks are listed). A factor of 30 still passes.
TEST(Gtomdm, CellTooUnequalToInvertIsFatalEarly) {
  for (int c = 1; c <= 3; ++c) {
    SCOPED_TRACE(c);
    TestRun t;
    set_cell(t.run, c, {40, 40, 2000, 90, 90, 90});
    // The cell itself is valid, so gtcell must not throw here; the edge ratio of 2000 / 40 = 50
    // matters first in gtomdm.
    gtcell(t.run, c);
    EXPECT_THROW(gtomdm(t.run, c), RunEnd);
    const std::string letter(1, "ABC"[c - 1]);
    EXPECT_EQ(t.log.str(), "\n GTOMDM> *Fatal* Orthogonalization matrix of crystal " + letter +
                               " cannot be inverted (edges too unequal)\n GTOMDM> Cell :    "
                               "40.000    40.000  2000.000    90.000    90.000    90.000\n"
                               " PROGRAM ABORT\n");
  }
  TestRun t;
  set_cell(t.run, 1, {40, 40, 1200, 90, 90, 90});
  gtcell(t.run, 1);
  gtomdm(t.run, 1);
  Mat3 inv;
  // Crystal A's matrix is kept as it is, so the inversion is called directly to show that a ratio
  // of 1200 / 40 = 30 gets through both the early check and matinv itself.
  matinv(t.run, t.run.miscel.aortho, inv);
  EXPECT_EQ(t.log.str(), "");
}

TEST(Gtresl, QuadraticFormOfTheReciprocalMetric) {
  TestRun t;
  set_cell(t.run, 1, kTriclinic);
  gtcell(t.run, 1);
  const Mat gs = inverse(metric(kTriclinic));
  // Mixed signs test the signs of the cross terms, and (0, 0, 0) must give zero.
  const int hkl[][3] = {{1, 0, 0},   {0, 1, 0},   {0, 0, 1}, {1, 2, 3},
                        {-4, 5, -6}, {10, -3, 7}, {0, 0, 0}};
  for (const auto& h : hkl) {
    double want = 0;
    for (int i = 0; i < 3; ++i) {
      // Summing over both i and k counts each cross term twice, which corresponds to the doubled
      // terms in rmetr.
      for (int k = 0; k < 3; ++k) want += h[i] * gs[i][k] * h[k];
    }
    float s = -1.0f;
    gtresl(t.run, h[0], h[1], h[2], s, 1);
    expect_near_rel(s, want, 2e-5, "gtresl");
    float d = -1.0f;
    gtdist(t.run, static_cast<float>(h[0]), static_cast<float>(h[1]), static_cast<float>(h[2]), d,
           1);
    // gtdist leaves out cross terms that are zero and adds in another order, so agreement is asked
    // to within a few units in the last place, not bit for bit.
    EXPECT_FLOAT_EQ(d, s);
  }
  // Fractional coordinates can be given to gtdist but not to gtresl, whose indices are integers.
  const float x[3] = {0.5f, -1.25f, 2.75f};
  double want = 0;
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 3; ++k) want += double(x[i]) * gs[i][k] * double(x[k]);
  }
  float d = -1.0f;
  gtdist(t.run, x[0], x[1], x[2], d, 1);
  expect_near_rel(d, want, 2e-5, "gtdist");
}

TEST(Cmplet, CompletenessOfAPrimitiveLattice) {
  struct Case {
    Cell cell;
    const char* group;
    int n;
  };
  // The last case has far more reflections than the shell can hold and checks the cap at 100
  // percent.
  const Case cases[] = {{{50, 60, 70, 90, 90, 90}, "P212121", 1000},
                        {kTriclinic, "P1", 5000},
                        {{50, 50, 80, 90, 90, 120}, "P6122", 700},
                        {{50, 60, 70, 90, 90, 90}, "P212121", 10000000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    TestRun t;
    set_cell(t.run, 2, c.cell);
    gtcell(t.run, 2);
    // The symmetry set-up must come before cmplet, which divides by the number of operators of
    // this crystal.
    symtns(t.run, c.group, 2);
    spgsym(t.run, 2);
    t.prt.str("");
    cmplet(t.run, c.n, 2);
    // Unique reflections between 10 and 3.5 A: the shell of reciprocal space over the
    // reciprocal-cell volume 1/V, halved (Friedel) and shared among the operators.
    const double shell = 4.0 * kPi / 3.0 * (1.0 / std::pow(3.5, 3) - 1.0 / std::pow(10.0, 3));
    // Multiplying by the direct volume replaces division by the reciprocal one. In the first case
    // the shell is 0.09351, times 210000 and halved is about 9818, and shared among four operators
    // about 2455, so 1000 reflections are 40.7 percent.
    const double nposs = shell * volume(c.cell) * 0.5 / t.run.spgcym.nsym(2);
    const double pct = std::min(100.0, 100.0 * c.n / nposs);
    const std::vector<std::string> want = {
        "                   This accounts for about " + format_fixed(pct, 5, 1) +
            "% of the possible reflections (assuming Primitive lattice)",
        ""};
    EXPECT_EQ(t.listing(), want);
  }
}

TEST(CellRoutines, UnknownCrystalIsFatal) {
  struct Case {
    const char* log;
    std::function<void(RunContext&)> call;
  };
  float s = 0;
  const Case cases[] = {
      {"\n RECELL> *Fatal* Unknown Crystal Number    4\n PROGRAM ABORT\n",
       [](RunContext& r) { recell(r, 4); }},
      {"\n GTOMDM> *Fatal* Unknown Crystal Number    4\n PROGRAM ABORT\n",
       [](RunContext& r) { gtomdm(r, -4); }},
      {"\n GTRESL> *Fatal* Unknown crystal number    0\n PROGRAM ABORT\n",
       [&s](RunContext& r) { gtresl(r, 1, 0, 0, s, 0); }},
      {"\n GTDIST> *Fatal* Unknown crystal number    5\n PROGRAM ABORT\n",
       [&s](RunContext& r) { gtdist(r, 1, 0, 0, s, 5); }},
      {"\n CMPLET> *Fatal* Unrecognized Crystal Name\n PROGRAM ABORT\n",
       [](RunContext& r) { cmplet(r, 10, 4); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    TestRun t;
    EXPECT_THROW(c.call(t.run), RunEnd);
    EXPECT_EQ(t.log.str(), c.log);
  }
  TestRun t;
  // Tested apart from the table because gtcell writes this message to the print stream, not to the
  // log.
  EXPECT_THROW(gtcell(t.run, 0), RunEnd);
  const std::vector<std::string> got = t.listing();
  ASSERT_GE(got.size(), 3u);
  // The format starts with a line feed, so the message is the second line of the listing.
  EXPECT_EQ(got[1], " GTCELL> *Fatal* Unknow Crystal Number   0");
}

}  // namespace
}  // namespace zent

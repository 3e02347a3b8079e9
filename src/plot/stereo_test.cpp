#include "plot/stereo.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "crystal/spgtab.h"
#include "crystal/symtns.h"
#include "driver/test_support.h"
#include "plot/canvas.h"

namespace zent {
namespace {

using testing::TestRun;

TEST(Stproj, SpecialDirections) {
  struct Case {
    float phi, psi, x, y;
  };
  const Case kCases[] = {
      {0.0f, 0.0f, 0.0f, 1.0f},     // the pole at the top
      {0.0f, 180.0f, 0.0f, -1.0f},  // the opposite pole at the bottom
      {0.0f, 90.0f, 1.0f, 0.0f},
      {180.0f, 90.0f, -1.0f, 0.0f},
      {90.0f, 90.0f, 0.0f, 0.0f},   // perpendicular to the drawing: the centre (w = 2)
      {270.0f, 90.0f, 0.0f, 0.0f},  // the other hemisphere folds onto the same disc
      {0.0f, 45.0f, 0.70710678f, 0.70710678f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.phi << " " << c.psi);
    float x = 9.0f, y = 9.0f;
    stproj(c.phi, c.psi, x, y);
    EXPECT_NEAR(x, c.x, 1.0e-6f);
    EXPECT_NEAR(y, c.y, 1.0e-6f);
  }
  for (float phi = -180.0f; phi <= 360.0f; phi += 7.5f)
    for (float psi = 0.0f; psi <= 180.0f; psi += 2.5f) {
      float x, y;
      stproj(phi, psi, x, y);
      EXPECT_LE(x * x + y * y, 1.0f + 1.0e-5f) << phi << " " << psi;
    }
}

TEST(Stproj, OtherConventionIsFatal) {
  TestRun t;
  t.run.angtyp.polcnv = "ZXK";
  float x, y;
  EXPECT_THROW(stproj(t.run, 10.0f, 20.0f, x, y), RunEnd);
  EXPECT_NE(t.log.str().find(" STPROJ> *Fatal* Unrecognized Polar angle convention ZXK"),
            std::string::npos);
}

TEST(CrystalAxis, LabelsByOrthogonalizationAndLaueCode) {
  struct Case {
    const char* ortcod;
    int direction;  // 1 X, 2 Y, 3 Z, negative for the opposite way
    int laue;
    const char* label;
  };
  const Case kCases[] = {
      {"BYBCX", 1, 4, "a*"},    {"BYBCX", -1, 4, "-a*"},   {"BYBCX", 2, 1, "b"},
      {"BYBCX", -2, 9, "-b"},   {"BYBCX", 3, 2, "c"},      {"BYBCX", 3, 12, "c"},
      {"BYBCX", 3, 1, "c//"},   {"BYBCX", -3, 13, "-c//"}, {"AXABZ", 1, 4, "a"},
      {"AXABZ", -1, 4, "-a"},   {"AXABZ", 2, 3, "b*"},     {"AXABZ", 2, 7, "b*"},
      {"AXABZ", -2, 10, "-b*"}, {"AXABZ", 2, 2, "b"},      {"AXABZ", 2, 6, "b"},
      {"AXABZ", -2, 11, "-b"},  {"AXABZ", 2, 1, "b//"},    {"AXABZ", -2, 14, "-b//"},
      {"AXABZ", 3, 4, "c*"},    {"AXABZ", -3, 4, "-c*"},   {"CZBCX", 1, 4, "a*"},
      {"CZBCX", 2, 2, "b"},     {"CZBCX", -2, 12, "-b"},   {"CZBCX", 2, 13, "b//"},
      {"CZBCX", 3, 1, "c"},     {"CZBCX", -3, 1, "-c"},    {"CXCAZ", 1, 4, "c"},
      {"CXCAZ", -1, 4, "-c"},   {"CXCAZ", 2, 2, "a*"},     {"CXCAZ", -2, 2, "-a*"},
      {"CXCAZ", 2, 3, "a"},     {"CXCAZ", 2, 1, "a//"},    {"CXCAZ", -2, 14, "-a//"},
      {"CXCAZ", 3, 5, "b"},     {"CXCAZ", -3, 11, "-b"},   {"CXCAZ", 3, 3, "b*"},
      {"CXCAZ", -3, 1, "-b*"},  {"XYZAB", 1, 4, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.ortcod << " " << c.direction << " " << c.laue);
    EXPECT_EQ(crystal_axis(c.ortcod, c.direction, c.laue), c.label);
  }
}

// A run with a grid of n1 x n2 x 1 points from the given start angles by the given
// steps, the page frame centred on the data.
void grid(TestRun& t, const char* angles, float b1, float i1, int n1, float b2, float i2, int n2) {
  Slimtz& s = t.run.slimtz;
  t.run.angtyp.santyp = angles;
  s.angbeg[0] = b1;
  s.anginc[0] = i1;
  s.ngrid[0] = n1;
  s.angbeg[1] = b2;
  s.anginc[1] = i2;
  s.ngrid[1] = n2;
  s.angbeg[2] = 180.0f;
  s.anginc[2] = 0.0f;
  s.ngrid[2] = 1;
  Plotss& p = t.run.plotss;
  p.pgscal = t.run.angtyp.santyp.view() == "P" ? 3.0f : 0.02f;
  p.dxcen = 0.0f;
  p.dycen = 0.0f;
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The crystal axes at the special points of a self-rotation map (XZK, AXABZ unless
// said): c* at the pole, a and b on the equator; the opposite points stay unlabelled.
// Every special point on the section is labelled, also where the phi range runs past a
// whole half turn.
TEST(Border, CrystalAxesOfASelfRotationMap) {
  struct Case {
    const char* what;
    const char* group;
    const char* polcnv;
    const char* ortcod;
    float phi0, phistep;
    int nphi;
    std::vector<std::string> labels;
    std::vector<std::string> absent;
  };
  const Case kCases[] = {
      {"phi 0..180",
       "P212121",
       "XZK",
       "AXABZ",
       0.0f,
       15.0f,
       13,
       {"(c*) cshow", "(a) cshow", "(b) cshow"},
       {"(-c*) cshow", "(-a) cshow"}},
      {"phi -180..180: phi 0 and 90 lie inside the range",
       "P212121",
       "XZK",
       "AXABZ",
       -180.0f,
       30.0f,
       13,
       {"(c*) cshow", "(a) cshow", "(b) cshow"},
       {"(-a) cshow"}},
      {"phi 30..60: no point of the equator",
       "P212121",
       "XZK",
       "AXABZ",
       30.0f,
       15.0f,
       3,
       {"(c*) cshow"},
       {"(a) cshow", "(-a) cshow", "(b) cshow"}},
      {"phi 0..360 in P61: b* at the centre",
       "P61",
       "XZK",
       "AXABZ",
       0.0f,
       15.0f,
       25,
       {"(c*) cshow", "(a) cshow", "(b*) cshow"},
       {"(-a) cshow", "(-b*) cshow"}},
      {"phi 100..340 in P61: 180 inside, 270 folds onto 90",
       "P61",
       "XZK",
       "AXABZ",
       100.0f,
       30.0f,
       9,
       {"(c*) cshow", "(-a) cshow", "(b*) cshow"},
       {"(a) cshow"}},
      {"XYK: the pole is Y, the centre Z",
       "P212121",
       "XYK",
       "AXABZ",
       0.0f,
       15.0f,
       13,
       {"(b) cshow", "(a) cshow", "(c*) cshow"},
       {"(-b) cshow"}},
      {"XZK with CXCAZ: Q90 in an orthorhombic crystal",
       "P212121",
       "XZK",
       "CXCAZ",
       0.0f,
       15.0f,
       13,
       {"(b) cshow", "(c) cshow", "(a//) cshow"},
       {"(a*) cshow"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TestRun t;
    symtns(t.run, c.group, 1);
    spgsym(t.run, 1);
    t.run.angtyp.polcnv = c.polcnv;
    t.run.angtyp.ortcod = c.ortcod;
    grid(t, "P", c.phi0, c.phistep, c.nphi, 0.0f, 15.0f, 13);
    std::ostringstream out;
    PsCanvas ps(out);
    border(t.run, ps, section_frame(t.run, 1, 2), 3);
    const std::string text = out.str();
    for (const std::string& l : c.labels) EXPECT_EQ(count(text, " " + l + "\n"), 1) << l;
    for (const std::string& l : c.absent) EXPECT_EQ(count(text, " " + l + "\n"), 0) << l;
  }
}

// Ticks, their values and the edge titles: a polar map from pole to pole has neither
// on its psi edges; an Eulerian map has ticks on every edge, 7 points long and labelled
// every interval points, 5 points long otherwise; values left of the frame read
// unrotated from their end, values below and above it are turned by 270 degrees.
TEST(Border, TicksAndTitles) {
  {
    TestRun t;
    symtns(t.run, "P1", 1);
    spgsym(t.run, 1);
    grid(t, "P", 0.0f, 30.0f, 7, 0.0f, 30.0f, 7);
    std::ostringstream out;
    PsCanvas ps(out);
    border(t.run, ps, section_frame(t.run, 1, 2), 3);
    const std::string text = out.str();
    // The two phi edges only, and there not at the poles, where the tick has no length.
    EXPECT_EQ(count(text, "rlineto"), 10);
    EXPECT_EQ(count(text, " (y) cshow"), 2);
    EXPECT_EQ(count(text, " (j) cshow"), 0);
  }
  {
    TestRun t;
    grid(t, "E", 0.0f, 10.0f, 7, 20.0f, 10.0f, 4);
    std::ostringstream out;
    PsCanvas ps(out);
    border(t.run, ps, section_frame(t.run, 1, 2), 3);
    const std::string text = out.str();
    EXPECT_EQ(count(text, "rlineto"), 2 * 7 + 2 * 4);
    EXPECT_EQ(count(text, "   0.00000   -7.00000 rlineto"), 3);  // E1: points 1, 4, 7
    EXPECT_EQ(count(text, "   0.00000   -5.00000 rlineto"), 4);
    EXPECT_EQ(count(text, "  -7.00000    0.00000 rlineto"), 2);  // E3: points 1 and 4
    EXPECT_EQ(count(text, "  270.00 rotate"), 6);                // below and above the frame
    EXPECT_NE(text.find("  -7.00000    0.00000 rlineto\n    0.00000   -2.00000 rmoveto\n (20.00) "
                        "rshow\n"),
              std::string::npos);
    EXPECT_EQ(count(text, " (q1) cshow"), 2);
    EXPECT_EQ(count(text, " (q2) cshow"), 2);
  }
}

// A polar section whose phi range runs past a half turn folds the rest onto the first
// half turn (phi and 360 - phi project to one point, the meridians 0 and 360 are one):
// each tick value and each edge title is written once, the folded ones not at all, and
// the phi title stands at the middle of the first half turn (the centre of the
// equator, the page point (4.25, 6.2) of this frame). A range of a half turn is the
// control: its two psi edges are two meridians.
TEST(Border, FoldedPhiRangeLabelledOnce) {
  struct Case {
    const char* what;
    float phi0;
    int nphi;  // by 30 degrees
    std::vector<std::pair<std::string, int>> texts;
  };
  const Case kCases[] = {
      {"phi 0..360",
       0.0f,
       13,
       {{"(0.00) ", 1},
        {"(45.00) ", 1},
        {"(90.00) ", 2},
        {"(180.00) ", 1},
        {"(270.00) ", 0},
        {"(360.00) ", 0},
        {"(y) cshow\n", 1},
        {"(j) cshow\n", 1}}},
      {"phi -180..180",
       -180.0f,
       13,
       {{"(-180.00) ", 1},
        {"(-90.00) ", 1},
        {"(0.00) ", 1},
        {"(90.00) ", 1},
        {"(180.00) ", 0},
        {"(45.00) ", 1},
        {"(y) cshow\n", 1},
        {"(j) cshow\n", 1}}},
      {"phi 0..180",
       0.0f,
       7,
       {{"(0.00) ", 1}, {"(45.00) ", 2}, {"(90.00) ", 3}, {"(180.00) ", 1}, {"(y) cshow\n", 2}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TestRun t;
    symtns(t.run, "P1", 1);
    spgsym(t.run, 1);
    grid(t, "P", c.phi0, 30.0f, c.nphi, 0.0f, 15.0f, 7);
    std::ostringstream out;
    PsCanvas ps(out);
    border(t.run, ps, section_frame(t.run, 1, 2), 3);
    const std::string text = out.str();
    for (const auto& [label, n] : c.texts) EXPECT_EQ(count(text, " " + label), n) << label;
    EXPECT_EQ(count(text, "     4.2500 inch     6.2000 inch moveto\n"), 1);
  }
}

}  // namespace
}  // namespace zent

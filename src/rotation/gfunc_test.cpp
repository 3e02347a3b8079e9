#include "rotation/gfunc.h"

#include <gtest/gtest.h>

#include <cmath>

#include "crystal/cell.h"
#include "driver/test_support.h"

namespace zent {
namespace {

// A run with crystal A's cell set up and the listing emptied.
struct Fixture : testing::TestRun {
  // gtcell has to follow the copying of the cell, as it works from those numbers. Emptying the
  // listing last leaves just the builder's own output to search.
  explicit Fixture(std::initializer_list<float> cell) {
    int i = 0;
    for (float v : cell) run.celdim.cell[0][i++] = v;
    gtcell(run, 1);
    prt.str("");
  }
};

// Not defined at x = 0, where the tests compare with 1 directly.
double g_exact(double x) { return 3.0 * (std::sin(x) - x * std::cos(x)) / (x * x * x); }

TEST(GFunction, TableInHSquared) {
  Fixture f{50, 60, 70, 90, 90, 90};
  f.run.slimtz.radint = 30.0f;
  gtgfun(f.run);
  const Geegee& g = f.run.geegee;
  EXPECT_NEAR(g.gstep, 1.114e-5f, 0.001e-5f);
  EXPECT_EQ(g.gtable[0], 1.0f);
  // The first zero of G lies at x = 4.4934, that is H r = 0.7151.
  int i = 1;
  while (i < kGtableN && g.gtable[i] > 0.0f) ++i;
  // Entry i lies at |h|^2 = i gstep, so entries i - 1 and i enclose the zero: here 51 at H r =
  // 0.7150 and 52 at 0.7220.
  ASSERT_LT(i, kGtableN);
  double hr_before = std::sqrt(static_cast<double>(i - 1) * double{g.gstep}) * 30.0;
  double hr_after = std::sqrt(static_cast<double>(i) * double{g.gstep}) * 30.0;
  EXPECT_LT(hr_before, 0.7151);
  EXPECT_GT(hr_after, 0.7151);
  EXPECT_NEAR(g.gtable[99], g_exact(2 * M_PI * std::sqrt(99 * double{g.gstep}) * 30.0), 1e-6);
  EXPECT_NE(
      f.prt.str().find(
          "          The G function is sampled on a grid of   0.1114E-04 in H**2,  for a total of  400 grid points\n"),
      std::string::npos);
}

TEST(GFunction, FineGrid) {
  Fixture f{50, 60, 70, 90, 90, 90};
  f.run.slimtz.radint = 30.0f;
  gtggrd(f.run);
  const Geegee& g = f.run.geegee;
  EXPECT_EQ(g.gorign[0], -1.5f);
  EXPECT_EQ(g.ggrid_at(16, 16, 16), 1.0f);
  // Node (21, 16, 16) is the offset (0.5, 0, 0): |h| = 0.5/50, x = 2 pi 30 0.01.
  EXPECT_NEAR(g.ggrid_at(21, 16, 16), g_exact(2 * M_PI * 30.0 * 0.01), 2e-6);
  // Node 11 is the offset -0.5; G depends on the distance alone, so both sides agree.
  EXPECT_NEAR(g.ggrid_at(11, 16, 16), g.ggrid_at(21, 16, 16), 1e-6);
  // The last node in each direction is the offset 1.5, the far corner of the box.
  EXPECT_NEAR(
      g.ggrid_at(31, 31, 31),
      g_exact(2 * M_PI * 30.0 * std::sqrt(1.5 * 1.5 * (1.0 / 2500 + 1.0 / 3600 + 1.0 / 4900))),
      2e-6);
  const std::string prt = f.prt.str();
  EXPECT_NE(
      prt.find(
          "          Dumping of a Box around the Central Section (l = 16 with k across and h down)\n"),
      std::string::npos);
  // 13 blanks, then each number right-aligned in five places with two blanks between; node 9 needs
  // one more blank than the two-digit ones.
  std::string nodes(13, ' ');
  for (int j = 9; j <= 23; ++j)
    nodes += (j == 9 ? "" : "  ") + std::string(j < 10 ? "    " : "   ") + std::to_string(j);
  EXPECT_NE(prt.find(nodes + "\n"), std::string::npos);
  // Row 16 starts at node 9, offset -0.7 along k, and reaches 1.000 at node 16.
  EXPECT_NE(
      prt.find("\n           16  0.593  0.687  0.774  0.851  0.914  0.961  0.990  1.000  0.990"),
      std::string::npos)
      << prt;
}

// G is even, and the nodes of the fine grid lie at exactly opposite offsets about the
// centre, so that mirror nodes hold the same value to the last bit: through the centre
// in any cell, and across each axis in a cell with right angles.
TEST(GFunction, FineGridIsSymmetricAboutTheCentre) {
  struct Case {
    std::initializer_list<float> cell;
    int box;
    bool right_angles;
  };
  const Case kCases[] = {{{30, 35, 40, 90, 90, 90}, 3, true},
                         {{30, 35, 40, 90, 90, 90}, 4, true},
                         {{35, 30, 40, 90, 105, 90}, 3, false},
                         {{40, 40, 60, 90, 90, 120}, 5, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "box " << c.box << " beta " << *(c.cell.begin() + 4)
                                      << " gamma " << *(c.cell.begin() + 5));
    Fixture f{c.cell};
    f.run.slimtz.radint = 15.0f;
    for (int& b : f.run.slimtz.boxsiz) b = c.box;
    gtggrd(f.run);
    const Geegee& g = f.run.geegee;
    const int n = 10 * c.box + 1;
    int unequal = 0;
    for (int k = 1; k <= n; ++k)
      for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) {
          const float v = g.ggrid_at(i, j, k);
          unequal += v != g.ggrid_at(n + 1 - i, n + 1 - j, n + 1 - k);
          if (c.right_angles)
            unequal += (v != g.ggrid_at(n + 1 - i, j, k)) + (v != g.ggrid_at(i, n + 1 - j, k)) +
                       (v != g.ggrid_at(i, j, n + 1 - k));
        }
    EXPECT_EQ(unequal, 0);
  }
}

TEST(GFunction, BoxTableWithAnEvenSize) {
  Fixture f{50, 60, 70, 90, 90, 90};
  f.run.slimtz.radint = 30.0f;
  f.run.slimtz.boxsiz[0] = 4;
  f.run.slimtz.boxsiz[1] = 3;
  f.run.slimtz.boxsiz[2] = 3;
  filbox(f.run);
  const Geegee& g = f.run.geegee;
  // Offsets -2..1 along the first direction: offset 0 is a = 3.
  EXPECT_EQ(g.gbox[2][1][1], 1.0f);
  // The even box is lopsided: a = 1 is the offset -2, while a = 4 is only +1.
  EXPECT_NEAR(g.gbox[0][1][1], g_exact(2 * M_PI * 30.0 * 2.0 / 50.0), 1e-6);
  EXPECT_NEAR(g.gbox[3][1][1], g_exact(2 * M_PI * 30.0 / 50.0), 1e-6);
  EXPECT_NE(
      f.prt.str().find("     The G function Values in the Integration Box (Radius=   30.00) --\n"),
      std::string::npos);
}

}  // namespace
}  // namespace zent

#include "results/pksear.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "driver/messages.h"
#include "results/test_map.h"

namespace zent {
namespace {

using testing::MapRun;

// Eulerian ZYZ search on a grid clear of theta_2 = 0 and 180, where distinct grid
// points are distinct rotations; a flat background of 100.
void euler_grid(MapRun& t, int n1, int n2, int n3) {
  const float beg[3] = {0.0f, 10.0f, 0.0f};
  const float inc[3] = {10.0f, 10.0f, 10.0f};
  t.grid(n1, n2, n3, beg, inc);
  t.fill(100.0f);
}

// The grid points of the peak list, in list order.
std::vector<std::array<int, 3>> peaks(MapRun& t) {
  std::vector<std::array<int, 3>> out;
  const int nx = t.run.slimtz.ngrid[0], ny = t.run.slimtz.ngrid[1];
  for (int p = 1; p <= t.run.svpeak.npeak; ++p) {
    const int q = t.run.svpeak.ipeak(p) - 1;
    out.push_back({q % nx + 1, q / nx % ny + 1, q / (nx * ny) + 1});
  }
  return out;
}
using P = std::array<int, 3>;

// PKCUT 3 with average 100 and s.d. 50 gives the threshold 250; a point exactly at it
// is no peak, a point above it is one even in a corner of the grid, and an equal
// neighbour does not reject a point while a higher one does.
TEST(Pksear, ThresholdPlateausAndEdges) {
  MapRun t;
  euler_grid(t, 6, 6, 6);
  t.at(3, 3, 3) = 250.0f;  // at the threshold
  t.at(1, 1, 1) = 251.0f;  // corner
  t.at(6, 2, 4) = 400.0f;  // face: compared with its 17 neighbours
  t.at(5, 2, 4) = 390.0f;
  t.at(2, 5, 5) = t.at(3, 5, 5) = 300.0f;  // plateau of two
  t.at(5, 5, 1) = 350.0f;                  // beaten by its neighbour
  t.at(6, 6, 2) = 360.0f;
  pksear(t.run, 100.0f, 50.0f);
  EXPECT_EQ(peaks(t), (std::vector<P>{{6, 2, 4}, {6, 6, 2}, {2, 5, 5}, {3, 5, 5}, {1, 1, 1}}));
  EXPECT_NE(
      t.prt.str().find(
          "          Peaks are selected above  3.00 sigma level, or on absolute scale  250.00\n"),
      std::string::npos);
  EXPECT_NE(t.prt.str().find("          Total number of peaks located     5\n"), std::string::npos);
  EXPECT_EQ(t.messages(), " PKSEAR> Number of peaks found   5\n");
}

TEST(Pksear, OnlyTheTopPeaksAreListed) {
  MapRun t;
  euler_grid(t, 9, 3, 1);
  for (int i = 1; i <= 9; i += 2) t.at(i, 2, 1) = 300.0f + static_cast<float>(i * i % 7) * 10.0f;
  t.run.slimtz.npeaks = 3;
  pksear(t.run, 100.0f, 50.0f);
  EXPECT_EQ(t.run.svpeak.npeak, 5);
  // Heights 310, 320, 340, 300, 340: the tie keeps the order of the search.
  EXPECT_EQ(peaks(t), (std::vector<P>{{5, 2, 1}, {9, 2, 1}, {3, 2, 1}, {1, 2, 1}, {7, 2, 1}}));
  EXPECT_NE(t.prt.str().find("Listing of the Top    3 Peaks --"), std::string::npos);
  const std::vector<std::string> l = t.listing();
  EXPECT_EQ(l[l.size() - 1].substr(10, 3), "  3");
}

TEST(IsLocalMax, WholeBlockCutAtTheGridEdges) {
  // A 4 x 3 x 2 grid of zeros with a few raised points.
  const int n[3] = {4, 3, 2};
  std::vector<float> map(24, 0.0f);
  auto at = [&](int i, int j, int k) -> float& {
    return map[static_cast<std::size_t>((i - 1) + 4 * ((j - 1) + 3 * (k - 1)))];
  };
  at(2, 2, 1) = 5.0f;  // beaten by its diagonal neighbour on the next section
  at(3, 3, 2) = 6.0f;  // beaten by the plateau, diagonally
  at(1, 1, 1) = 5.5f;  // a corner of the grid: only its seven neighbours count
  at(4, 1, 2) = 7.0f;  // a plateau of two equal points: both are maxima
  at(4, 2, 2) = 7.0f;
  struct Case {
    int i, j, k;
    bool max;
  };
  const Case kCases[] = {{2, 2, 1, false}, {3, 3, 2, false}, {1, 1, 1, true},
                         {4, 1, 2, true},  {4, 2, 2, true},  {2, 1, 1, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.i) + "," + std::to_string(c.j) + "," + std::to_string(c.k));
    EXPECT_EQ(is_local_max(map, n, c.i, c.j, c.k), c.max);
  }
}

// More than 2000 peaks: the search stops at the 2001st with the warning, and the 2000
// found so far are sorted, highest first. (Merging is off, as in a locked search: the
// 0.05 tolerance of the rotation comparison would join some of these close grid points.)
TEST(Pksear, AtMost2000Peaks) {
  MapRun t;
  t.run.loksym.nlocal = 2;
  const float beg[3] = {0.0f, 10.0f, 0.0f};
  const float inc[3] = {1.5f, 2.0f, 0.0f};
  t.grid(200, 50, 1, beg, inc);
  t.fill(100.0f);
  int isolated = 0;
  for (int j = 1; j <= 50; j += 2)
    for (int i = 1; i <= 200; i += 2, ++isolated)
      t.at(i, j, 1) = 300.0f + static_cast<float>((i * 31 + j * 17) % 101);
  ASSERT_EQ(isolated, 2500);
  pksear(t.run, 100.0f, 50.0f);
  EXPECT_EQ(t.run.svpeak.npeak, 2000);
  EXPECT_EQ(t.messages(),
            " PKSEAR> *Warning* More than  2000 peaks found already, skipping to output\n"
            " PKSEAR> The PKCUT parameter of command PEAK should be increased\n"
            " PKSEAR> Number of peaks found ***\n");
  float last = 1.0e30f;
  for (const P& p : peaks(t)) {
    const float h = t.at(p[0], p[1], p[2]);
    EXPECT_LE(h, last);
    last = h;
    EXPECT_LE(p[1], 39) << "a peak from beyond the first 2000";
  }
}

// Polar angles (phi, psi, 180) and (phi + 180, 180 - psi, 180) are the same rotation:
// the two grid points make one peak, at the higher of the two.
TEST(Smpeak, SameRotationIsOnePeak) {
  struct Case {
    float first, second;  // heights at (30, 60, 180) and (210, 120, 180)
    int nlocal;
    std::vector<P> want;
  };
  const Case kCases[] = {
      {500.0f, 600.0f, 0, {{22, 13, 1}}},
      {600.0f, 500.0f, 0, {{4, 7, 1}}},
      {500.0f, 600.0f, 2, {{22, 13, 1}, {4, 7, 1}}},  // locked searches do not merge
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.nlocal);
    MapRun t;
    t("SANG P\nOANG P XZK");
    const float beg[3] = {0.0f, 0.0f, 180.0f};
    const float inc[3] = {10.0f, 10.0f, 0.0f};
    t.grid(36, 19, 1, beg, inc);
    t.fill(100.0f);
    t.at(4, 7, 1) = c.first;
    t.at(22, 13, 1) = c.second;
    t.run.loksym.nlocal = c.nlocal;
    pksear(t.run, 100.0f, 50.0f);
    EXPECT_EQ(peaks(t), c.want);
  }
}

TEST(Smpeak, DistinctRotationsAreNotMerged) {
  MapRun t;
  euler_grid(t, 4, 4, 4);
  t.run.svpeak.npeak = 1;
  t.run.svpeak.ipeak(1) = 1;  // grid point (1, 1, 1)
  EXPECT_EQ(smpeak(t.run, 2, 1, 1), 0);
  EXPECT_EQ(smpeak(t.run, 1, 1, 1), 1);
  t.run.ccryst.nbtoc = 1;  // searches with a crystal C do not merge
  EXPECT_EQ(smpeak(t.run, 1, 1, 1), 0);
}

// The listing: ZYZ (0, 90, 0) is a rotation of 90 degrees about Y, polar XZK
// (90, 90, 90); ZYZ (30, 0, 0) one of 30 degrees about Z, polar (0, 0, 30).
TEST(Pksear, ListingInBothConventions) {
  MapRun t;
  const float beg[3] = {0.0f, 0.0f, 0.0f};
  const float inc[3] = {30.0f, 45.0f, 0.0f};
  t.grid(4, 3, 1, beg, inc);
  t.fill(100.0f);
  t.at(2, 1, 1) = 800.0f;
  t.at(1, 3, 1) = 900.0f;
  pksear(t.run, 100.0f, 50.0f);
  const std::string page = t.prt.str().substr(t.prt.str().find("     Listing of the Top"));
  EXPECT_EQ(
      page,
      "     Listing of the Top    2 Peaks --\n"
      "\n"
      "          No.       I   J   K          S A N G L E                   O A N G L E           Height     Ht/Sigma\n"
      "                                       (Euler, ZYZ)                  (polar, XZK)\n"
      "                                   th_1     th_2     th_3        phi      psi      kap \n"
      "\n"
      "            1       1   3   1       0.000   90.000    0.000      90.000   90.000   90.000    900.00    16.00\n"
      "            2       2   1   1      30.000    0.000    0.000       0.000    0.000   30.000    800.00    14.00\n");
  // The page break comes before the listing.
  EXPECT_NE(t.prt.str().find("located     2\n\n\n1\n"), std::string::npos);
}

TEST(Pksear, FlatBackgroundShowsNoRatio) {
  MapRun t;
  euler_grid(t, 3, 3, 1);
  t.at(2, 2, 1) = 1000.0f;
  pksear(t.run, 100.0f, 0.0f);
  const std::vector<std::string> l = t.listing();
  EXPECT_EQ(l.back().substr(l.back().size() - 16), "1000.00   ******");
}

TEST(Pksear, NoPeaks) {
  MapRun t;
  euler_grid(t, 3, 3, 3);
  pksear(t.run, 100.0f, 50.0f);
  EXPECT_EQ(t.run.svpeak.npeak, 0);
  EXPECT_EQ(t.prt.str(),
            "\n\n     Search Function Map Peak Search --\n\n"
            "          Peaks are selected above  3.00 sigma level, or on absolute scale  250.00\n"
            "\n          No peaks found in the search function map\n");
  EXPECT_EQ(t.messages(), "");
}

TEST(Pksear, UnknownOutputConventionIsFatal) {
  MapRun t;
  t("OANG E XZK");
  euler_grid(t, 3, 3, 1);
  t.at(2, 2, 1) = 1000.0f;
  EXPECT_THROW(pksear(t.run, 100.0f, 50.0f), RunEnd);
  EXPECT_NE(
      t.messages().find("\n PKSEAR> *Fatal* Unknown Euler Angle Type : XZK\n PROGRAM ABORT\n"),
      std::string::npos)
      << t.messages();
}

// A translation-function map lists x, y, z, with the height and its ratio in the next
// two fields; it merges nothing.
TEST(Pksear, TranslationFunctionListing) {
  MapRun t;
  t.run.tfuncn.ntfun = 2;
  const float beg[3] = {0.0f, 0.0f, 0.0f};
  const float inc[3] = {0.25f, 0.25f, 0.5f};
  t.grid(4, 4, 2, beg, inc);
  t.fill(0.0f);
  t.at(2, 3, 2) = 700.0f;
  pksear(t.run, 0.0f, 100.0f);
  const std::string page = t.prt.str().substr(t.prt.str().find("     Listing of the Top"));
  EXPECT_EQ(page,
            "     Listing of the Top    1 Peaks --\n"
            "\n"
            "          No.      I  J  K            x     y     z             Height  Ht/Sigma\n"
            "\n"
            "            1       2   3   2       0.250    0.500    0.500     700.000    7.000\n");
}

}  // namespace
}  // namespace zent

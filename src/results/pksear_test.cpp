#include "results/pksear.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "driver/core/messages.h"
#include "geometry/rotation.h"
#include "results/test_map.h"

namespace zent {
namespace {

using testing::FullRun;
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
std::vector<std::array<int, 3>> peaks(testing::TestRun& t) {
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

// Where the grid covers the period of an angle, the block goes on across the wrap: the
// neighbours of the first point include the last. With n = period + 1 points the last
// repeats the first, and the step below the first is the point before the last. A
// neighbour removed by the symmetry reduction counts with its kept point's value.
TEST(IsLocalMax, WrapsWhereTheGridCoversThePeriod) {
  const int n[3] = {6, 3, 3};
  std::vector<float> map(54, 0.0f);
  auto off = [&](int i, int j, int k) {
    return static_cast<std::size_t>((i - 1) + 6 * ((j - 1) + 3 * (k - 1)));
  };
  map[off(1, 2, 1)] = 5.0f;
  map[off(6, 3, 1)] = 6.0f;  // across the wrap of angle 1 from (1, 2, 1)
  map[off(5, 2, 1)] = 5.5f;  // one step below the first when the period is 5
  map[off(3, 2, 1)] = 2.0f;
  map[off(3, 2, 3)] = 3.0f;     // across the wrap of angle 3 from (3, 2, 1)
  map[off(4, 1, 3)] = -999.0f;  // removed; its orbit keeps (6, 3, 1)
  map[off(5, 1, 3)] = 1.5f;     // beside the removed point
  std::vector<int> kept(54);
  for (std::size_t o = 0; o < kept.size(); ++o) kept[o] = static_cast<int>(o);
  kept[off(4, 1, 3)] = static_cast<int>(off(6, 3, 1));
  struct Case {
    const char* what;
    int i, j, k;
    int period1, period3;
    bool reduced;
    bool max;
  };
  const Case kCases[] = {
      {"no wrap: the edge cuts the block", 1, 2, 1, 0, 0, false, true},
      {"six points, period 6: the last is a neighbour", 1, 2, 1, 6, 0, false, false},
      {"the last point's neighbours include the first", 6, 3, 1, 6, 0, false, true},
      {"period 5: the step below the first is the fifth", 1, 2, 1, 5, 0, false, false},
      {"period 4: the step below the first is the fourth", 1, 2, 1, 4, 0, false, true},
      {"angle 3 of three points, period 3", 3, 2, 1, 0, 3, false, false},
      {"angle 3 of three points, no wrap", 3, 2, 1, 0, 0, false, true},
      {"the other end of angle 3, period 3", 3, 2, 3, 0, 3, false, true},
      {"a removed neighbour has no value in an unreduced map", 5, 1, 3, 0, 0, false, true},
      {"a removed neighbour counts with its kept point", 5, 1, 3, 0, 0, true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Neighbourhood nb;
    for (int a = 0; a < 3; ++a) nb.n[a] = n[a];
    nb.period[0] = c.period1;
    nb.period[2] = c.period3;
    if (c.reduced) nb.kept = kept;
    EXPECT_EQ(is_local_max(map, nb, c.i, c.j, c.k), c.max);
  }
}

// Theta_1 over a whole turn: the identity's neighbour across the wrap at 330 is no peak
// of its own. A grid that holds 0 and 360 has the same rotation at both ends: the two
// points make one peak, the first.
TEST(Pksear, PeaksAcrossTheWrap) {
  struct Case {
    const char* what;
    int n1;
    std::vector<P> want;
  };
  const Case kCases[] = {
      {"0..300 does not reach round", 11, {{1, 2, 1}, {11, 2, 1}}},
      {"0..330 wraps", 12, {{1, 2, 1}}},
      {"0..360 wraps and repeats 0", 13, {{1, 2, 1}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    MapRun t;
    const float beg[3] = {0.0f, 20.0f, 0.0f};
    const float inc[3] = {30.0f, 20.0f, 0.0f};
    t.grid(c.n1, 3, 1, beg, inc);
    t.fill(100.0f);
    t.at(1, 2, 1) = 900.0f;
    t.at(c.n1, 2, 1) = c.n1 == 13 ? 900.0f : 600.0f;
    if (c.n1 == 13) t.at(12, 2, 1) = 600.0f;
    pksear(t.run, 100.0f, 50.0f);
    EXPECT_EQ(peaks(t), c.want);
  }
}

// The fast function in P1 over theta_1 and theta_3 from 0 to 357: the identity at
// (0, 0, 0) is the one peak near it. Across both wraps, (357.2, 0, 357.2) is a turn of
// 5.6 degrees about -z, a shoulder of the identity and no peak.
TEST(Pksear, FastSearchIdentityAcrossTheWrap) {
  FullRun r("ACEL 50 55 60 80 95 105\nAOBS " + std::string(ZENT_SOURCE_DIR) +
            "/tests/data/ncs/p1dimer.hkl\nRESO 10 4\nRADI 20\nFAST T\n"
            "SLIM 1 0 357 0\nSLIM 2 0 180 6\nSLIM 3 0 357 0\nPEAK 3 10\n");
  ASSERT_EQ(r.status, 0) << r.log.str();
  ASSERT_EQ(r.run.slimtz.ngrid[0], 128);
  ASSERT_EQ(r.run.slimtz.ngrid[2], 128);
  const std::vector<P> found = peaks(r);
  ASSERT_GE(found.size(), 2u);
  EXPECT_EQ(found[0], (P{1, 1, 1}));
  EXPECT_GT(r.at(128, 1, 128), 600.0f);  // high above the threshold
  for (std::size_t p = 1; p < found.size(); ++p) {
    SCOPED_TRACE(p);
    EXPECT_NE(found[p], (P{128, 1, 128}));
    // Every other peak is a turn of more than 10 degrees.
    Mat3 m;
    build_rotation('E', "ZYZ", r.angle(0, found[p][0]), r.angle(1, found[p][1]),
                   r.angle(2, found[p][2]), m);
    EXPECT_LT(m[0][0] + m[1][1] + m[2][2], 1.0f + 2.0f * std::cos(10.0f * 3.14159265f / 180.0f));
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
  // The specified table, then the classes of its peaks.
  const std::string& prt = t.prt.str();
  const std::size_t top = prt.find("     Listing of the Top");
  const std::size_t unique = prt.find("\n     Unique peaks --");
  ASSERT_NE(unique, std::string::npos);
  const std::string page = prt.substr(top, unique - top);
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
  const std::string& prt = t.prt.str();
  const std::string row = prt.substr(0, prt.find("\n\n     Unique peaks --"));
  EXPECT_EQ(row.substr(row.size() - 16), "1000.00   ******");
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

#include "rotation/search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <sstream>
#include <string>

#include "driver/driver.h"
#include "driver/test_support.h"
#include "geometry/matrix.h"
#include "geometry/rotation.h"
#include "reflections/packing.h"
#include "rotation/chekin.h"
#include "rotation/kernels.h"
#include "rotation/test_prepared.h"

namespace zent {
namespace {

const std::string kNcs = std::string(ZENT_SOURCE_DIR) + "/tests/data/ncs/";

using testing::FullRun;

double rotation_angle_between(const Mat3& a, const Mat3& b) {
  double tr = 0;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) tr += static_cast<double>(a[k][i]) * static_cast<double>(b[k][i]);
  return std::acos(std::clamp((tr - 1.0) / 2.0, -1.0, 1.0)) * 180.0 / M_PI;
}

TEST(Search, SelfRotationFindsTheNcsTwofold) {
  FullRun r(
      "ACEL 60 70 80\nASYM P212121\nAOBS " + kNcs +
      "ncs2.hkl\nRESO 10 4\nRADI 20\nSANG P\nSLIM 1 0 90 5\nSLIM 2 0 180 5\nSLIM 3 180 180 0\nSTOP\n");
  ASSERT_EQ(r.status, 0) << r.log.str();
  // The highest point off the crystallographic twofolds (psi = 0 or 180; psi = 90 with
  // phi = 0 or 90) is the NCS axis (1, 1, 0): phi = 45, psi = 90.
  float best = -1e30f;
  float bphi = 0, bpsi = 0;
  for (int i = 1; i <= r.run.slimtz.ngrid[0]; ++i)
    for (int j = 1; j <= r.run.slimtz.ngrid[1]; ++j) {
      float phi = r.angle(0, i), psi = r.angle(1, j);
      bool crystallographic =
          psi < 20 || psi > 160 || (std::fabs(psi - 90) < 20 && (phi < 20 || phi > 70));
      if (crystallographic) continue;
      if (r.at(i, j, 1) > best) {
        best = r.at(i, j, 1);
        bphi = phi;
        bpsi = psi;
      }
    }
  EXPECT_NEAR(bphi, 45.0f, 5.0f);
  EXPECT_NEAR(bpsi, 90.0f, 5.0f);
  EXPECT_GT(best, 500.0f);
}

// The peak list of the listing: the highest peak off the crystallographic twofolds is
// the NCS axis, in the search angles (polar XZK: phi 45, psi 90) and in the output
// angles (polar XYK: the axis (1, 1, 0)/sqrt 2 is phi 0, psi 45).
TEST(Search, PeakListNamesTheNcsAxisInBothConventions) {
  FullRun r("ACEL 60 70 80\nASYM P212121\nAOBS " + kNcs +
            "ncs2.hkl\nRESO 10 4\nRADI 20\nSANG P\nOANG P XYK\nSLIM 1 0 90 5\nSLIM 2 0 180 5\n"
            "SLIM 3 180 180 0\nPEAK 3 30\nSTOP\n");
  ASSERT_EQ(r.status, 0) << r.log.str();
  std::istringstream prt(r.prt.str());
  std::string line;
  bool table = false, found = false;
  while (std::getline(prt, line)) {
    if (line.find("Peaks --") != std::string::npos) table = true;
    if (!table) continue;
    std::istringstream row(line);
    int no, i, j, k;
    float s1, s2, s3, o1, o2, o3, height;
    if (!(row >> no >> i >> j >> k >> s1 >> s2 >> s3 >> o1 >> o2 >> o3 >> height)) continue;
    bool crystallographic =
        s2 < 20 || s2 > 160 || (std::fabs(s2 - 90) < 20 && (s1 < 20 || s1 > 70));
    if (crystallographic) continue;
    EXPECT_NEAR(s1, 45.0f, 5.0f) << line;
    EXPECT_NEAR(s2, 90.0f, 5.0f) << line;
    EXPECT_NEAR(s3, 180.0f, 0.01f);
    EXPECT_TRUE(o1 < 5.0f || o1 > 355.0f) << line;
    EXPECT_NEAR(o2, 45.0f, 5.0f) << line;
    found = true;
    break;
  }
  EXPECT_TRUE(found) << r.prt.str();
}

TEST(Search, SelfRotationFindsTheNcsThreefold) {
  // Axis (1, 2, 2)/3 in the orthogonal frame: phi = 63.43, psi = 48.19; the twofold of
  // P21 along y gives the equivalent axis at phi = 116.57, psi = 131.81.
  FullRun r(
      "ACEL 70 60 80 90 100 90\nASYM P21\nAOBS " + kNcs +
      "ncs3.hkl\nRESO 10 4\nRADI 20\nSANG P\nSLIM 1 0 180 5\nSLIM 2 0 180 5\nSLIM 3 120 120 0\nSTOP\n");
  ASSERT_EQ(r.status, 0) << r.log.str();
  float best = -1e30f;
  float bphi = 0, bpsi = 0;
  for (int i = 1; i <= r.run.slimtz.ngrid[0]; ++i)
    for (int j = 1; j <= r.run.slimtz.ngrid[1]; ++j)
      if (r.at(i, j, 1) > best) {
        best = r.at(i, j, 1);
        bphi = r.angle(0, i);
        bpsi = r.angle(1, j);
      }
  bool first = std::fabs(bphi - 63.43f) <= 5.0f && std::fabs(bpsi - 48.19f) <= 5.0f;
  bool second = std::fabs(bphi - 116.57f) <= 5.0f && std::fabs(bpsi - 131.81f) <= 5.0f;
  EXPECT_TRUE(first || second) << bphi << " " << bpsi;
}

TEST(Search, LockedSelfRotationPeaksAtTheThreefold) {
  // The local threefold given about z; the locked function R L R^t peaks where R takes z
  // onto the NCS axis: theta1 = 63.43, theta2 = 48.19 (or its equivalent 296.57).
  FullRun r(
      "ACEL 70 60 80 90 100 90\nASYM P21\nAOBS " + kNcs +
      "ncs3.hkl\nRESO 10 4\nRADI 20\nLOCS 0 0 120 3 P\nSLIM 1 0 355 5\nSLIM 2 0 90 5\nSLIM 3 0 0 0\nSTOP\n");
  ASSERT_EQ(r.status, 0) << r.log.str();
  ASSERT_EQ(r.run.loksym.nlocal, 3);
  float best = -1e30f;
  float t1 = 0, t2 = 0;
  for (int i = 1; i <= r.run.slimtz.ngrid[0]; ++i)
    for (int j = 1; j <= r.run.slimtz.ngrid[1]; ++j)
      if (r.at(i, j, 1) > best) {
        best = r.at(i, j, 1);
        t1 = r.angle(0, i);
        t2 = r.angle(1, j);
      }
  EXPECT_NEAR(t2, 48.19f, 5.0f);
  EXPECT_TRUE(std::fabs(t1 - 63.43f) <= 5.0f || std::fabs(t1 - 296.57f) <= 5.0f) << t1;
}

TEST(Search, CrossRotationRecoversTheKnownRotation) {
  // Form 2 holds the model of form 1 turned by 40 degrees about (1, 0, 1).
  FullRun r(
      "ACEL 60 70 80\nASYM P212121\nBCEL 75 55 65\nBSYM P212121\nAOBS " + kNcs +
      "form1.hkl\nBOBS " + kNcs +
      "form2.hkl\nCROS\nRESO 10 4\nRADI 20\nSLIM 1 0 180 6\nSLIM 2 0 200 6\nSLIM 3 0 90 6\nSTOP\n");
  ASSERT_EQ(r.status, 0) << r.log.str();
  float best = -1e30f;
  int bi = 1, bj = 1, bk = 1;
  const int* n = r.run.slimtz.ngrid;
  for (int i = 1; i <= n[0]; ++i)
    for (int j = 1; j <= n[1]; ++j)
      for (int k = 1; k <= n[2]; ++k)
        if (r.at(i, j, k) > best) {
          best = r.at(i, j, k);
          bi = i, bj = j, bk = k;
        }
  Mat3 found, known;
  float a1 = r.angle(0, bi), a2 = r.angle(1, bj), a3 = r.angle(2, bk);
  euler1(Rot::kBuild, a1, a2, a3, found);
  float phi = 0, psi = 45, kappa = -40;  // the inverse of 40 degrees about (1, 0, 1)
  polar1(Rot::kBuild, phi, psi, kappa, known);
  // Closest equivalent under the 222 point groups of both crystals.
  double closest = 360;
  const float signs[4][3] = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
  for (const auto& sa : signs)
    for (const auto& sb : signs) {
      Mat3 e;
      for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y) e[x][y] = sa[x] * known[x][y] * sb[y];
      closest = std::min(closest, rotation_angle_between(found, e));
    }
  EXPECT_LT(closest, 6.0) << a1 << " " << a2 << " " << a3;
}

// Kappa sections 30 degrees apart: a low value on the kappa = 150 section lies in
// another peak's neighbourhood only by the numbering of the grid. The triclinic dimer's
// twofold (phi 45, psi 60) must come out of a run with a cut-off as it does from a run
// without one; excluding across sections used to hide it behind a point 3 degrees away.
TEST(Search, ExclusionKeepsThePeakOnFarApartSections) {
  const std::string cmds = "ACEL 50 55 60 80 95 105\nASYM P1\nAOBS " + kNcs +
                           "p1dimer.hkl\nRESO 10 3.5\nRADI 30\nSANG P\nSLIM 1 0 90 3\n"
                           "SLIM 2 0 90 3\nSLIM 3 60 180 30\nPEAK 3 3\n";
  FullRun cut(cmds + "RCUT 20\nSTOP\n");
  FullRun all(cmds + "RCUT -1000\nSTOP\n");
  ASSERT_EQ(cut.status, 0) << cut.log.str();
  ASSERT_EQ(all.status, 0) << all.log.str();
  // The cut-off did exclude points, and the top peak is the twofold in both runs.
  EXPECT_NE(cut.prt.str().find("contributed to the calculation"), std::string::npos);
  ASSERT_GE(cut.run.svpeak.npeak, 1);
  ASSERT_GE(all.run.svpeak.npeak, 1);
  EXPECT_EQ(cut.run.svpeak.ipeak(1), all.run.svpeak.ipeak(1));
  const auto top = static_cast<std::size_t>(all.run.svpeak.ipeak(1) - 1);
  EXPECT_EQ(cut.run.memory.map[top], all.run.memory.map[top]);
  EXPECT_EQ(cut.run.miscel.mapmax, all.run.miscel.mapmax);
  int i, j, k;
  int packed = all.run.svpeak.ipeak(1);
  pakind(all.run, i, j, k, packed);
  EXPECT_EQ(all.angle(0, i), 45.0f);
  EXPECT_EQ(all.angle(1, j), 60.0f);
  EXPECT_EQ(all.angle(2, k), 180.0f);
}

// Values the commands accept but no crystal has: the run ends with a message, never
// with a wrapped index or a signal (the sanitizer build runs these too).
TEST(Search, ExtremeSettingsEndCleanly) {
  const std::string data = std::string(ZENT_SOURCE_DIR) + "/tests/data/reflections/p212121.hkl";
  const std::string grid =
      "RESO 10 4\nRADI 15\nSANG P\nSLIM 1 0 90 10\nSLIM 2 0 90 10\n"
      "SLIM 3 180 180 0\n";
  struct Case {
    std::string commands;
    int status;
    const char* message;
  };
  // One edge far longer than the others is refused with the cell; the same length on
  // every edge reaches the index-range check.
  const char* kUnequal =
      " GTOMDM> *Fatal* Orthogonalization matrix of crystal A cannot be inverted";
  const Case kCases[] = {
      {"ACEL 1E11 70 80\nASYM P212121\nAOBS " + data +
           "\nCROS\nBCEL 30 35 40\nBSYM P212121\nBOBS " + data + "\n" + grid,
       1, kUnequal},
      {"ACEL 1E11 1E11 1E11\nASYM P212121\nAOBS " + data +
           "\nCROS\nBCEL 30 35 40\nBSYM P212121\nBOBS " + data + "\n" + grid,
       1, " CHEKIN> *Fatal* Cell edge   0.1000E+12 of crystal A at   4.00 A resolution"},
      {"ACEL 30 35 40\nASYM P212121\nBCEL 30 35 40\nCROS\nBSYM P212121\nAOBS " + data + "\nBOBS " +
           data + "\nACEL 3.1E5 35 40\n" + grid,
       1, kUnequal},
      {"ACEL 30 35 40\nASYM P212121\nAOBS " + data + "\n" + grid + "GEVA 1\nRADI 1E20\n", 0,
       " ZENT  > Program finished successfully."},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.commands);
    FullRun r(k.commands + "STOP\n");
    EXPECT_EQ(r.status, k.status);
    EXPECT_NE(r.log.str().find(k.message), std::string::npos) << r.log.str();
  }
}

// RCUT takes values down to -10000, which the map file must hold and read back.
TEST(Search, LowestRcutReadsBackFromTheMapFile) {
  const std::string data = std::string(ZENT_SOURCE_DIR) + "/tests/data/reflections/p212121.hkl";
  const std::string map = ::testing::TempDir() + "zent_rcut.map";
  FullRun w("ACEL 30 35 40\nASYM P212121\nAOBS " + data +
            "\nRESO 10 4\nRADI 15\nSANG P\nSLIM 1 0 90 10\nSLIM 2 0 90 10\nSLIM 3 180 180 "
            "0\nRCUT -10000\nMAPF " +
            map + "\nSTOP\n");
  ASSERT_EQ(w.status, 0) << w.log.str();
  FullRun r("PEAK 3 5 " + map + "\nSTOP\n");
  EXPECT_EQ(r.status, 0) << r.log.str();
  EXPECT_EQ(r.run.slimtz.rcutlo, -10000.0f);
  // The file holds the scaled values as integers.
  for (std::size_t p = 0; p < 100; ++p) EXPECT_NEAR(r.run.memory.map[p], w.run.memory.map[p], 0.5f);
}

// The locked average over the local operators: a self-rotation search leaves out the
// identity (operator 1), a cross-rotation search uses every operator.
TEST(Search, LockedAverageUsesTheIdentityOnlyInCrossSearches) {
  struct Case {
    int cross;
    int calls;
  };
  for (const Case& c : {Case{0, 2}, Case{1, 3}}) {
    SCOPED_TRACE(c.cross);
    testing::TestRun t;
    RunContext& run = t.run;
    run.cntrol.lcros = c.cross;
    run.slimtz.rcuthi = 20.0f;
    run.spgcym.nsym(1) = 1;
    matidt(run.spgcym.ortsym[0]);
    run.loksym.nlocal = 3;
    for (int k = 0; k < 3; ++k) {
      float phi = 0.0f, psi = 0.0f, kappa = 120.0f * static_cast<float>(k);
      polar1(Rot::kBuild, phi, psi, kappa, run.loksym.rotmat[k]);
    }
    Mat3 r;
    matidt(r);
    int calls = 0;
    const float v = locked_value(run, r, false, [&](const Mat3&, bool&) {
      ++calls;
      return 3.0f;
    });
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(v, 3.0f);
  }
}

// A large term (-150, 0, 0) in a cubic cell reaches the edge of the storable indices
// where the rotation carries a* onto an axis: on this grid first at theta2 = 180 for
// theta1 = 42.5 (point 95 of the walk, front 52 of the threads' fronts) and then at
// theta2 = 0 for theta1 = 47.5 (point 96, but front 20). Every number of threads stops
// where the walk does, after the same progress lines.
TEST(Search, ALookUpBeyondTheTableStopsWhereTheWalkStops) {
  auto log_of = [](int threads) {
    testing::Prepared p("ACEL 60 60 60\nAOBS " + kNcs +
                        "ncs2.hkl\nRESO 10 4\nRADI 20\nRCUT -10000\nSANG E\n"
                        "SLIM 1 22.5 112.5 5\nSLIM 2 0 180 10\nSLIM 3 42.5 42.5 0\n");
    std::vector<BigTerm>& big = p.run.memory.bigb;
    big.insert(big.begin() + p.run.bcryst.nbig, BigTerm{-150, 0, 0, 1.0f, 0.0f});
    ++p.run.bcryst.nbig;
    build_kernel_input(p.run);
    p.run.threads_option = threads;
    const std::size_t start = p.log.str().size();
    EXPECT_THROW(search(p.run), RunEnd);
    std::string log = p.log.str().substr(start);
    // The thread count line is the machine's.
    return std::regex_replace(log, std::regex(" ZENT  > Threads used: *[0-9]+\n"), "");
  };
  const std::string one = log_of(1);
  EXPECT_NE(one.find("Completed  19.9% of the search.\n"), std::string::npos) << one;
  EXPECT_EQ(one.find("Completed  29.9%"), std::string::npos) << one;
  EXPECT_NE(one.find("too small"), std::string::npos) << one;
  for (int threads : {2, 4, 7}) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(log_of(threads), one);
  }
}

TEST(Search, RunsWithRcutGivenAreIdentical) {
  const std::string cmds =
      "ACEL 60 70 80\nASYM P212121\nAOBS " + kNcs +
      "ncs2.hkl\nRESO 10 5\nRADI 20\nRCUT 100\nSANG P\nSLIM 1 0 90 5\nSLIM 2 0 180 5\nSLIM 3 180 180 0\nSTOP\n";
  FullRun a(cmds), b(cmds);
  ASSERT_EQ(a.status, 0);
  EXPECT_EQ(a.run.memory.map, b.run.memory.map);
  EXPECT_EQ(a.log.str().find("GTRCUT>"), std::string::npos);
}

TEST(Search, AutomaticCutOffLines) {
  FullRun r(
      "ACEL 60 70 80\nASYM P212121\nAOBS " + kNcs +
      "ncs2.hkl\nRESO 10 5\nRADI 20\nSANG P\nSLIM 1 0 90 3\nSLIM 2 0 180 3\nSLIM 3 170 180 5\nSTOP\n");
  ASSERT_EQ(r.status, 0);
  const std::string log = r.log.str();
  EXPECT_NE(log.find(" GTRCUT> Avg. and SD of rotation function values ( 500 grid points) "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" GTRCUT> Rotation function value cut-off"), std::string::npos);
  EXPECT_NE(log.find("% of the grid points were calculated\n NCOSRF> "), std::string::npos);
  EXPECT_NE(r.prt.str().find(
                "          Rotation function value cut-off for neighborhood correlation (RCUTLO) "),
            std::string::npos);
}

// The automatic cut-off samples the grid from a seed taken from the data: runs at other
// times of day give the same seed, the same cut-off and the same map.
TEST(Search, AutomaticCutOffIsTheSameAtAnyTime) {
  const std::string cmds =
      "ACEL 60 70 80\nASYM P212121\nAOBS " + kNcs +
      "ncs2.hkl\nRESO 10 5\nRADI 20\nSANG P\nSLIM 1 0 90 3\nSLIM 2 0 180 3\nSLIM 3 170 180 5\nSTOP\n";
  const int hours[] = {9, 13, 23};
  std::vector<float> first_map;
  std::string first_log, first_prt;
  const std::regex stamp("[ 0-9][0-9]-[A-Z][a-z][a-z]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]");
  for (int hour : hours) {
    SCOPED_TRACE(hour);
    testing::TestRun t(cmds);
    t.run.clock = [hour] {
      std::tm tm = testing::fixed_clock();
      tm.tm_hour = hour;
      tm.tm_min = 3 * hour;
      tm.tm_sec = 59 - hour;
      return tm;
    };
    ASSERT_EQ(run_program(t.run), 0);
    std::string log;
    for (const std::string& l : testing::lines_of(t.log.str()))
      if (l.find("GTRCUT>") != std::string::npos || l.find("NCOSRF>") != std::string::npos)
        log += l + "\n";
    EXPECT_NE(log.find(" GTRCUT> Random sample of grid points from the seed "), std::string::npos)
        << log;
    // The results file carries the seed and the cut-off as the log prints them.
    ASSERT_TRUE(t.run.results.first_pass.has_value());
    EXPECT_NE(
        log.find("from the seed " +
                 std::string(10 - std::to_string(t.run.results.first_pass->seed).size(), ' ') +
                 std::to_string(t.run.results.first_pass->seed)),
        std::string::npos);
    EXPECT_EQ(t.run.results.first_pass->cutoff, t.run.slimtz.rcutlo);
    const std::string prt = std::regex_replace(t.prt.str(), stamp, "DD-MMM-YY HH:MM:SS");
    if (first_map.empty()) {
      first_map = t.run.memory.map;
      first_log = log;
      first_prt = prt;
      continue;
    }
    EXPECT_EQ(t.run.memory.map, first_map);
    EXPECT_EQ(log, first_log);
    EXPECT_EQ(prt, first_prt);
  }
}

TEST(Search, RandomNumbersFromSeedMinusOne) {
  testing::TestRun s;
  int seed = -1;
  const float want[] = {157787 * 1.4005112e-6f, 119308 * 1.4005112e-6f, 399988 * 1.4005112e-6f};
  for (float w : want) EXPECT_EQ(rangen(s.run, seed), w);
}

TEST(Search, TrilinearInterpolation) {
  const float v[8] = {1.0f, 2.5f, -1.0f, 4.0f, 0.5f, 3.0f, 7.0f, -2.0f};
  // Corners (0,0,0), (1,0,0), (0,1,0), (0,0,1), (1,1,0), (1,0,1), (0,1,1), (1,1,1).
  const int c[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                       {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
  for (float f1 : {0.0f, 0.3f, 1.0f})
    for (float f2 : {0.0f, 0.6f})
      for (float f3 : {0.2f, 1.0f}) {
        double want = 0;
        for (int q = 0; q < 8; ++q)
          want += double{v[q]} * double{c[q][0] ? f1 : 1 - f1} * double{c[q][1] ? f2 : 1 - f2} *
                  double{c[q][2] ? f3 : 1 - f3};
        const float f[3] = {f1, f2, f3};
        EXPECT_NEAR(inter8(f, v), want, 1e-5);
      }
}

TEST(Search, MissingDataStops) {
  FullRun a("ACEL 60 70 80\nSTOP\n");
  EXPECT_EQ(a.status, 1);
  EXPECT_NE(
      a.log.str().find(
          "\n SEARCH> *Fatal* No reflection file has been specified for Crystal A\n PROGRAM ABORT\n"),
      std::string::npos);
  // A cross search given A's data but not B's names B, by the direct search and by the
  // fast function (which once read past the end of B's missing coefficients), also when
  // a second BOBS has turned B's data off.
  const std::string form1 = "AOBS " + kNcs + "form1.hkl\n";
  struct Case {
    std::string commands, who;
  };
  const Case kCases[] = {
      {form1, "SEARCH"},
      {form1 + "FAST T\n", "FRFSUM"},
      {form1 + "BOBS " + kNcs + "form2.hkl\nBOBS " + kNcs + "form2.hkl\nFAST T\n", "FRFSUM"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.commands);
    FullRun b("ACEL 60 70 80\nBCEL 60 70 80\nCROS\nRESO 10 5\n" + c.commands + "STOP\n");
    EXPECT_EQ(b.status, 1);
    EXPECT_NE(b.log.str().find("\n " + c.who +
                               "> *Fatal* No reflection file has been specified for Crystal B\n"),
              std::string::npos)
        << b.log.str();
  }
}

// The job flags after the first input check, for combinations of commands.
TEST(InputCheck, JobReconciliation) {
  struct Case {
    const char* commands;
    int self, cross, aobs, bobs, fast, data;
  };
  const Case kCases[] = {
      {"", 1, 0, 0, 0, 0, 1},
      {"AOBS a\nFAST T", 1, 0, 1, 0, 1, 1},
      {"FAST T", 1, 0, 0, 0, 0, 1},  // no data: no fast function
      {"AOBS a\nBOBS b\nCROS", 0, 1, 1, 1, 0, 1},
      {"AOBS a\nCROS", 0, 1, 0, 0, 0, 1},  // cross without B's data
      {"AOBS a\nBOBS b\nCROS\nXCOR T", 0, 1, 1, 1, 0, 1},
      {"AOBS a\nBOBS b\nLOCA 10 20 30", 1, 0, 0, 0, 0, 1},  // the locked self check
      {"AOBS a\nPEAK 3 10 map.dat", 1, 0, 0, 0, 0, 1},
      {"AOBS a\nBOBS b\nSELF F", 0, 0, 1, 1, 0, 0},
      {"AOBS a\nBOBS b\nLOCF 1", 1, 0, 1, 0, 0, 1},
      // crystal C makes a cross search
      {"AOBS a\nBOBS b\nCXTA CELL 50 50 50\nCXTA FOBS c\nCXTA BTOC 10 20 30", 0, 1, 1, 1, 0, 1},
      {"AOBS a\nBOBS b\nSYMS 10 20 30", 1, 0, 0, 0, 0, 1},        // symmetry-related angles
      {"AOBS a\nBOBS b\nLOCR 10 20 30", 1, 0, 1, 0, 0, 1},        // given angles, self
      {"AOBS a\nBOBS b\nCROS\nLOCR 10 20 30", 0, 1, 1, 1, 0, 1},  // given angles, cross
      {"AOBS a\nFAST T\nLOCR 10 20 30", 1, 0, 1, 0, 0, 1},
      {"AOBS a\nFAST T\nRSRF R 1 2 3 S", 1, 0, 1, 0, 0, 1},         // real-space function
      {"AOBS a\nBOBS b\nCROS\nTFUN 1 10 20 30", 1, 0, 1, 0, 0, 1},  // translation search
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.commands);
    testing::TestRun s;
    s(c.commands);
    chekin(s.run, 1);
    const Cntrol& f = s.run.cntrol;
    EXPECT_EQ(f.lself, c.self);
    EXPECT_EQ(f.lcros, c.cross);
    EXPECT_EQ(f.laobs, c.aobs);
    EXPECT_EQ(f.lbobs, c.bobs);
    EXPECT_EQ(f.lfast, c.fast);
    EXPECT_EQ(f.ldata, c.data);
  }
}

TEST(InputCheck, BoxResolutionAndDefaults) {
  testing::TestRun s;
  s("RESO 2\nAOBS a.hkl\nACUT 2 5 900");
  s.run.slimtz.boxsiz[1] = 7;
  chekin(s.run, 1);
  EXPECT_EQ(s.run.acryst.reslow, 3.5f);  // RESO 2 alone left the limits crossed
  EXPECT_EQ(s.run.acryst.reshig, 2.0f);
  EXPECT_EQ(s.run.slimtz.boxsiz[1], 5);
  EXPECT_EQ(s.run.bcryst.sigcut, 2.0f);
  EXPECT_EQ(s.run.bcryst.fmaxcu, 900.0f);
  EXPECT_EQ(s.run.bcryst.obsfil, "a.hkl");
  EXPECT_NE(s.log.str().find(" CHEKIN> *Warning* Resolution limits exchanged\n"),
            std::string::npos);
  EXPECT_NE(
      s.log.str().find(" CHEKIN> *Warning* Current box size  7 exceeds the maximum  5 allowed.\n"
                       " CHEKIN> Box size reset to the maximum size.\n"),
      std::string::npos);
}

}  // namespace
}  // namespace zent

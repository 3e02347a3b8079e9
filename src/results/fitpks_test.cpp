#include "results/fitpks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/results_file.h"
#include "driver/test_support.h"
#include "geometry/rotation.h"
#include "reflections/packing.h"

namespace zent {
namespace {

const std::string kNcs = std::string(ZENT_SOURCE_DIR) + "/tests/data/ncs/";

using testing::FullRun;

// The threefold of the P21 trimer, about (1, 2, 2): phi 63.43, psi 48.19, kappa 120,
// between the points of a 3-degree grid.
const std::string kThreefold =
    "ACEL 70 60 80 90 100 90\nASYM P21\nAOBS " + kNcs + "ncs3.hkl\nRESO 10 4\nRADI 20\nSANG P\n";

// The fitted peak is the maximum of the same function on a 0.5-degree grid around it,
// no fitted height is below its old one, and asking for more peaks than were found
// fits those found.
TEST(Fitpks, ReachesTheMaximumOfAFineGrid) {
  FullRun r(kThreefold +
            "SLIM 1 54 72 3\nSLIM 2 39 57 3\nSLIM 3 111 129 3\nPEAK 1 20\nPKFI 20\nSTOP\n");
  ASSERT_EQ(r.status, 0) << r.log.str();
  const Svpeak& pk = r.run.svpeak;
  ASSERT_GE(pk.npeak, 1);
  EXPECT_LT(pk.npeak, 20);
  EXPECT_EQ(pk.nfitted, pk.npeak);
  const std::string prt = r.prt.str();
  std::string count = std::to_string(pk.npeak);
  count.insert(0, 4 - count.size(), ' ');  // I4
  EXPECT_NE(prt.find("Listing of the fitted angles of the top " + count + " peaks"),
            std::string::npos);
  EXPECT_EQ(r.run.cntrol.lfast, 0);
  // Old and new heights of every listed peak: the new one is never lower.
  std::size_t at = prt.find("Listing of the fitted angles");
  for (int n = 1; n <= pk.nfitted; ++n) {
    SCOPED_TRACE(n);
    std::string head(n < 10 ? 13 : 12, ' ');  // appended: GCC 12 warns on "\n" + string
    head[0] = '\n';
    head += std::to_string(n);
    head += "   ";
    at = prt.find(head, at);
    ASSERT_NE(at, std::string::npos);
    const std::string row = prt.substr(at + 1, prt.find('\n', at + 1) - at - 1);
    const float old_height = std::stof(row.substr(row.size() - 20, 10));
    const float new_height = std::stof(row.substr(row.size() - 10));
    EXPECT_GE(new_height, old_height) << row;
  }

  const float* f = pk.fitang[0];
  auto lim = [](float c) {
    return std::to_string(c - 2.0f) + " " + std::to_string(c + 2.0f) + " 0.5\n";
  };
  FullRun fine(kThreefold + "SLIM 1 " + lim(f[0]) + "SLIM 2 " + lim(f[1]) + "SLIM 3 " + lim(f[2]) +
               "PEAK 1 1\nSTOP\n");
  ASSERT_EQ(fine.status, 0) << fine.log.str();
  int i, j, k;
  int packed = fine.run.svpeak.ipeak(1);
  pakind(fine.run, i, j, k, packed);
  EXPECT_EQ(i, 5);
  EXPECT_EQ(j, 5);
  EXPECT_EQ(k, 5);
  // Near the model's threefold (the function's own maximum lies a little off it).
  EXPECT_NEAR(f[0], 63.43f, 1.5f);
  EXPECT_NEAR(f[1], 48.19f, 1.5f);
  EXPECT_NEAR(f[2], 120.0f, 1.5f);
}

// The twofold of the P212121 dimer along (1, 1, 0) (phi 45, psi 90, kappa 180), with
// the grid shifted so that the nearest point is a degree off in phi and psi.
// The fit from a saved map: the header's commands bring back crystal A's data, and B is
// made A again, so the peaks are fitted as in the run that wrote the map.
TEST(Fitpks, FromASavedMapAsFromTheSearch) {
  const std::string map = (std::filesystem::temp_directory_path() /
                           ("zent_fitpks_" + std::to_string(getpid()) + ".map"))
                              .string();
  FullRun search(kThreefold + "SLIM 1 54 72 3\nSLIM 2 39 57 3\nSLIM 3 111 129 3\nMAPF " + map +
                 "\nPEAK 1 20\nPKFI 2\nSTOP\n");
  ASSERT_EQ(search.status, 0) << search.log.str();
  FullRun saved("PEAK 1 20 " + map + "\nPKFI 2\nSTOP\n");
  std::filesystem::remove(map);
  ASSERT_EQ(saved.status, 0) << saved.log.str();
  const Svpeak& a = search.run.svpeak;
  const Svpeak& b = saved.run.svpeak;
  ASSERT_EQ(b.nfitted, a.nfitted);
  ASSERT_GE(a.nfitted, 1);
  for (int n = 0; n < a.nfitted; ++n)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(b.fitang[n][c], a.fitang[n][c]) << n << " " << c;
}

TEST(Fitpks, OffGridTwofoldIsFittedOntoTheAxis) {
  FullRun r("ACEL 60 70 80\nASYM P212121\nAOBS " + kNcs +
            "ncs2.hkl\nRESO 10 4\nRADI 20\nSANG P\nSLIM 1 31 61 3\nSLIM 2 79 97 3\n"
            "SLIM 3 171 189 3\nPEAK 2 2\nPKFI 1\nSTOP\n");
  ASSERT_EQ(r.status, 0) << r.log.str();
  ASSERT_EQ(r.run.svpeak.nfitted, 1);
  const float* f = r.run.svpeak.fitang[0];
  EXPECT_NEAR(f[0], 45.0f, 0.25f);
  EXPECT_NEAR(f[1], 90.0f, 0.25f);
  EXPECT_NEAR(f[2], 180.0f, 0.25f);
}

// Along kappa below the dimer's twofold the function keeps rising: the walk moves ten
// times at the 1-degree step, the eleventh cycle warns, and the peak is listed with the
// angles reached (no 0.5-degree stage).
TEST(Fitpks, RidgeStopsAfterTenMoves) {
  FullRun r("ACEL 60 70 80\nASYM P212121\nAOBS " + kNcs +
            "ncs2.hkl\nRESO 10 4\nRADI 20\nSANG P\nSLIM 1 45 45 0\nSLIM 2 90 90 0\n"
            "SLIM 3 150 160 5\nPEAK 0.1 1\nPKFI 1\nSTOP\n");
  ASSERT_EQ(r.status, 0) << r.log.str();
  ASSERT_EQ(r.run.svpeak.nfitted, 1);
  EXPECT_NE(r.log.str().find(" FITPKS> *Warning* Too many cycles for peak number   1, skipping "
                             "search\n"),
            std::string::npos)
      << r.log.str();
  const float* f = r.run.svpeak.fitang[0];
  EXPECT_EQ(f[0], 45.0f);
  EXPECT_EQ(f[1], 90.0f);
  EXPECT_EQ(f[2], 170.0f);  // 160 and ten steps of 1 degree
}

// A general rotation between two crystal forms, Eulerian ZYZ (31.3, 47.6, 12.2), between
// the points of a 3-degree grid: the fitted rotation is within 0.5 degree of it (the
// angle of R_fit^T R_true).
TEST(Fitpks, PlantedGeneralRotationBetweenTwoForms) {
  FullRun r("ACEL 60 70 80\nASYM P212121\nAOBS " + kNcs +
            "general1.hkl\nBCEL 75 55 65\nBSYM P212121\nBOBS " + kNcs +
            "general2.hkl\nCROS\nRESO 10 3\nRADI 20\nSANG E\nSLIM 1 22 40 3\n"
            "SLIM 2 38 56 3\nSLIM 3 3 21 3\nPEAK 2 2\nPKFI 1\nSTOP\n");
  ASSERT_EQ(r.status, 0) << r.log.str();
  ASSERT_EQ(r.run.svpeak.nfitted, 1);
  const float* f = r.run.svpeak.fitang[0];
  Mat3 fit, truth;
  ASSERT_TRUE(build_rotation('E', "ZYZ", f[0], f[1], f[2], fit));
  ASSERT_TRUE(build_rotation('E', "ZYZ", 31.3f, 47.6f, 12.2f, truth));
  float trace = 0.0f;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) trace += fit[k][i] * truth[k][i];
  const double angle = std::acos(std::clamp((static_cast<double>(trace) - 1.0) / 2.0, -1.0, 1.0)) *
                       180.0 / std::acos(-1.0);
  EXPECT_LT(angle, 0.5) << f[0] << " " << f[1] << " " << f[2];
}

// A peak that is already the maximum at 1 and at 0.5 degree keeps its grid angles and
// its height.
TEST(Fitpks, PeakAlreadyAtItsMaximumStays) {
  FullRun r("ACEL 50 55 60 80 95 105\nASYM P1\nAOBS " + kNcs +
            "p1dimer.hkl\nRESO 10 3.5\nRADI 30\nSANG P\nSLIM 1 39 51 3\nSLIM 2 54 66 3\n"
            "SLIM 3 174 186 3\nPEAK 2 1\nPKFI 1\nSTOP\n");
  ASSERT_EQ(r.status, 0) << r.log.str();
  ASSERT_EQ(r.run.svpeak.nfitted, 1);
  const float* f = r.run.svpeak.fitang[0];
  EXPECT_EQ(f[0], 45.0f);
  EXPECT_EQ(f[1], 60.0f);
  EXPECT_EQ(f[2], 180.0f);
  const std::string prt = r.prt.str();
  const std::size_t row = prt.find("\n            1      45.000   60.000  180.000      45.000");
  ASSERT_NE(row, std::string::npos) << prt;
  const std::string line = prt.substr(row + 1, prt.find('\n', row + 1) - row - 1);
  EXPECT_EQ(line.substr(line.size() - 20, 10), line.substr(line.size() - 10)) << line;
}

// A cross search about a pre-rotated axis: only kappa has more than one grid point, so
// only kappa is refined; the recomputed top peak of a cross search is 1000.
TEST(Fitpks, CrossSearchAlongOneAngle) {
  FullRun r("ACEL 60 70 80\nASYM P212121\nAOBS " + kNcs +
            "form1.hkl\nBCEL 75 55 65\nBSYM P212121\nBOBS " + kNcs +
            "form2.hkl\nCROS\nRESO 10 4\nRADI 20\n"
            "PRER 1 0 0 0.88302 -0.61980 0.13497\nSLIM 3 0 357 3\nPEAK 3 2\nPKFI 2\nSTOP\n");
  ASSERT_EQ(r.status, 0) << r.log.str();
  const Svpeak& pk = r.run.svpeak;
  ASSERT_EQ(pk.nfitted, 2);
  const Slimtz& s = r.run.slimtz;
  for (int n = 0; n < pk.nfitted; ++n) {
    EXPECT_EQ(pk.fitang[n][0], s.angbeg[0]);
    EXPECT_EQ(pk.fitang[n][1], s.angbeg[1]);
  }
  const std::string prt = r.prt.str();
  const std::size_t at = prt.find("Listing of the fitted angles");
  ASSERT_NE(at, std::string::npos);
  const std::size_t row = prt.find("\n            1   ", at);
  ASSERT_NE(row, std::string::npos);
  EXPECT_EQ(prt.substr(prt.find('\n', row + 1) - 20, 10), "   1000.00") << prt.substr(row, 140);
}

// In a self-rotation search a peak at a rotation of the crystal's symmetry is exact by
// symmetry: it is listed at that rotation, with the height of the identity, without a
// fine search, and the count of PKFI goes to the other peaks. The kappa sections are 2
// degrees off the sixfold's multiples, so the exact rotations are not grid points.
TEST(Fitpks, CrystallographicPeaksAreExactWithoutAFineSearch) {
  const std::string data = std::string(ZENT_SOURCE_DIR) + "/tests/e2e/cases/p61_dimer_self/";
  FullRun r("ACEL 63 63 84 90 90 120\nASYM P61\nAOBS " + data +
            "p61dimer.hkl\nRESO 10 3.5\nRADI 18\nSANG P\nSLIM 1 0 180 10\nSLIM 2 0 180 10\n"
            "SLIM 3 58 178 60\nPEAK 3 20\nPKFI 2\nSTOP\n");
  ASSERT_EQ(r.status, 0) << r.log.str();
  const Svpeak& pk = r.run.svpeak;
  const std::vector<PeakRow>& fitted = r.run.results.fitted;
  ASSERT_EQ(static_cast<int>(fitted.size()), pk.nfitted);
  int exact = 0, fine = 0;
  for (const PeakRow& p : fitted) {
    SCOPED_TRACE(p.number);
    const bool cryst = p.symmetry_class == "crystallographic";
    if (!cryst) {
      ++fine;
      continue;
    }
    ++exact;
    // About c by a multiple of 60 degrees: psi 0 or 180, kappa 60, 120 or 180.
    EXPECT_TRUE(p.search[1] == 0.0f || p.search[1] == 180.0f) << p.search[1];
    const float k = p.search[2] / 60.0f;
    EXPECT_NEAR(k, std::round(k), 1.0e-4f) << p.search[2];
    EXPECT_NEAR(p.height, 1000.0f, 0.5f);
    EXPECT_LT(*p.old_height, p.height);  // the grid point is 2 degrees off
  }
  EXPECT_GE(exact, 3);
  EXPECT_EQ(fine, 2);
  // The last listed peak is the second one fitted.
  EXPECT_NE(fitted.back().symmetry_class, "crystallographic");
  EXPECT_NE(r.prt.str().find("are crystallographic rotations, exact by symmetry:"),
            std::string::npos);
  EXPECT_NE(r.prt.str().find("the   2 fine searches of PKFI go to the other peaks"),
            std::string::npos);
}

// The fitting uses the slow function, but the run stays a fast search: the results
// file says so, and the jobs that follow see the run's own choice.
TEST(Fitpks, AFastSearchStaysFastAfterTheFitting) {
  FullRun r("ACEL 70 60 80 90 100 90\nASYM P21\nAOBS " + kNcs +
            "ncs3.hkl\nRESO 10 4\nRADI 20\nSANG E\nFAST T\nSLIM 1 0 360 10\nSLIM 2 0 180 10\n"
            "SLIM 3 0 360 10\nPEAK 2 5\nPKFI 1\nSTOP\n");
  ASSERT_EQ(r.status, 0) << r.log.str();
  ASSERT_GE(r.run.svpeak.npeak, 1);
  EXPECT_NE(r.prt.str().find("PKFI"), std::string::npos);
  EXPECT_EQ(r.run.cntrol.lfast, 1);
  EXPECT_EQ(results_json(r.run, 0)["search"]["method"], "fast");
}

// The fitting reads the large terms with its own cut-off (PKFI's second value); the
// search's (CUTO) stays the run's, for the plot and the jobs that follow.
TEST(Fitpks, FittingCutOffLeavesTheSearchCutOff) {
  FullRun r(
      kThreefold +
      "CUTO 2.0\nSLIM 1 54 72 3\nSLIM 2 39 57 3\nSLIM 3 111 129 3\nPEAK 1 20\nPKFI 2 1.2\nSTOP\n");
  ASSERT_EQ(r.status, 0) << r.log.str();
  EXPECT_GE(r.run.svpeak.nfitted, 1);
  EXPECT_EQ(r.run.slimtz.bigcut, 2.0f);
  const std::string prt = r.prt.str();
  EXPECT_NE(prt.find("Reflections with I >  1.20 * I(average)"), std::string::npos);
  EXPECT_NE(prt.find("Reflections with I >  2.00 * I(average)"), std::string::npos);
}

}  // namespace
}  // namespace zent

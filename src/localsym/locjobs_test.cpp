// The locked self-rotation symmetry check (LOCA) and the local-symmetry fit (LOCF).
#include "localsym/locjobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "driver/test_support.h"
#include "geometry/rotation.h"

namespace zent {
namespace {

using testing::FullRun;
using testing::log_without_threads;
using testing::ThreadsRun;

const std::string kLoca = "ACEL 60 70 80\nASYM P212121\nLOCS 45 90 180\nLOCA 20 40 60\n";
const std::string kNcs2 = "ACEL 60 70 80\nASYM P212121\nAOBS " + std::string(ZENT_SOURCE_DIR) +
                          "/tests/data/ncs/ncs2.hkl\nRESO 10 4\nRADI 20\nLOCS 45 90 180\n";

std::vector<float> numbers(const std::string& line) {
  std::istringstream s(line);
  std::vector<float> v;
  for (float x; s >> x;) v.push_back(x);
  return v;
}

// The lines after the first that holds `key`, skipping `skip` - 1 more.
std::vector<std::string> lines_after(const std::vector<std::string>& lines, const std::string& key,
                                     std::size_t skip) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].find(key) != std::string::npos)
      return {lines.begin() + static_cast<long>(std::min(lines.size(), i + skip)), lines.end()};
  return {};
}

// The test orientation lies on the grid: it is listed with score 0.
TEST(Locasu, FindsItsOwnTestAngle) {
  FullRun r(kLoca + "SLIM 1 0 60 10\nSLIM 2 0 60 10\nSLIM 3 0 90 10\n");
  ASSERT_EQ(r.status, 0) << r.log.str();
  bool found = false;
  for (const std::string& row : lines_after(r.listing(), "are related to the test", 1)) {
    const std::vector<float> n = numbers(row);
    if (n.empty()) continue;
    if (n.size() != 5u) break;
    if (n[1] == 20.0f && n[2] == 40.0f && n[3] == 60.0f) {
      found = true;
      EXPECT_LT(n[4], 1.0e-3f);
    }
  }
  EXPECT_TRUE(found);
}

// Every listed orientation R reproduces the tested operator: R L R^T in A's fractional
// frame equals the test orientation's T L T^T up to a pair of crystal rotations, element by
// element within the printed tolerance. The identity is never the match: in the case
// below, orientations that only put the local twofold near a crystallographic axis
// (53-56 degrees from the tested operator) were once listed beside the real ones.
TEST(Locasu, EveryRelatedOrientationReproducesTheTestedOperator) {
  FullRun r(kLoca + "SLIM 1 0 60 10\nSLIM 2 0 60 10\nSLIM 3 0 90 10\n");
  ASSERT_EQ(r.status, 0) << r.log.str();
  const std::vector<std::string> lines = r.listing();
  const std::vector<std::string> tol = lines_after(lines, "Maximum matrix element difference", 0);
  ASSERT_FALSE(tol.empty());
  const double rsmall = numbers(tol[0].substr(tol[0].find("allowed") + 7))[0];

  // The cell is orthorhombic: fractional coordinates are x / edge.
  const double edge[3] = {60.0, 70.0, 80.0};
  const auto& lop = r.run.loksym.rotmat[1];
  auto fractional_conjugate = [&](float a1, float a2, float a3, double f[3][3]) {
    Mat3 m;
    ASSERT_TRUE(build_rotation('E', "ZYZ", a1, a2, a3, m));
    double w[3][3] = {};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k)
          for (int l = 0; l < 3; ++l)
            w[i][j] += static_cast<double>(m[i][k]) * static_cast<double>(lop[k][l]) *
                       static_cast<double>(m[j][l]);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) f[i][j] = w[i][j] * edge[j] / edge[i];
  };
  double v[3][3] = {};
  fractional_conjugate(20.0f, 40.0f, 60.0f, v);
  // The rotations of P212121 are the diagonal sign matrices of determinant +1.
  const int signs[4][3] = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};

  int rows = 0;
  for (const std::string& row : lines_after(lines, "are related to the test", 1)) {
    const std::vector<float> n = numbers(row);
    if (n.empty()) continue;
    if (n.size() != 5u) break;
    ++rows;
    SCOPED_TRACE(row);
    double w[3][3] = {};
    fractional_conjugate(n[1], n[2], n[3], w);
    double best = 1e9;
    for (const auto& sa : signs)
      for (const auto& sb : signs) {
        double worst = 0.0;
        for (int i = 0; i < 3; ++i)
          for (int j = 0; j < 3; ++j)
            worst = std::max(worst, std::fabs(sa[i] * w[i][j] * sb[j] - v[i][j]));
        best = std::min(best, worst);
      }
    EXPECT_LE(best, rsmall + 1e-5);
  }
  EXPECT_GT(rows, 0);
}

// The element tolerance is half an increment of each angle, taken from the completed
// limits: an angle given no limits adds nothing, not the sine of its unset mark.
TEST(Locasu, ToleranceFromTheCompletedIncrements) {
  FullRun r(kLoca + "SLIM 1 0 60 10\n");
  ASSERT_EQ(r.status, 0) << r.log.str();
  const double d = std::acos(-1.0) / 180.0;
  double want = 0.0;
  for (float inc : r.run.slimtz.anginc) {
    EXPECT_GE(inc, 0.0f);
    want += std::sin(0.5 * static_cast<double>(inc) * d);
  }
  const std::vector<std::string> tol =
      lines_after(r.listing(), "Maximum matrix element difference", 0);
  ASSERT_FALSE(tol.empty());
  EXPECT_NEAR(numbers(tol[0].substr(tol[0].find("allowed") + 7))[0], want, 1e-6);
}

// More orientations than can be kept: the run stops and says what to change.
TEST(Locasu, TooManyPositionsNamesTheSetting) {
  FullRun r(kLoca + "SLIM 1 0 350 10\nSLIM 2 0 180 10\nSLIM 3 0 350 10\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.log.str().find(" LOCASU> *Fatal* Too many positions to save 1001\n LOCASU> Search "
                             "a smaller region or with larger increments (SLIM)\n PROGRAM ABORT\n"),
            std::string::npos);
}

// The check on one thread and on four: the orientations are found column by column of
// the grid and joined in the order of one thread, so that the list of every match on
// the log, the clusters (each kept by its best member, ties to the first found) and the
// limit of 1000 saved orientations, with its message, come out the same.
TEST(Locasu, SameOnOneThreadAndOnFour) {
  struct Case {
    std::string slim;
    int status;
  };
  const Case kCases[] = {
      {"SLIM 1 0 60 10\nSLIM 2 0 60 10\nSLIM 3 0 90 10\n", 0},
      {"SLIM 1 0 180 5\nSLIM 2 0 90 5\nSLIM 3 0 180 5\n", 0},
      {"SLIM 1 0 350 10\nSLIM 2 0 180 10\nSLIM 3 0 350 10\n", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.slim);
    ThreadsRun one(kLoca + c.slim, 1), four(kLoca + c.slim, 4);
    ASSERT_EQ(one.status, c.status) << one.log.str();
    ASSERT_EQ(four.status, c.status) << four.log.str();
    EXPECT_NE(four.log.str().find(" ZENT  > Threads used:  4"), std::string::npos);
    EXPECT_EQ(log_without_threads(one.log.str()), log_without_threads(four.log.str()));
    EXPECT_EQ(one.prt.str(), four.prt.str());
    if (c.status != 0) continue;
    ASSERT_TRUE(one.run.results.loca && four.run.results.loca);
    const auto& a = one.run.results.loca->related;
    const auto& b = four.run.results.loca->related;
    EXPECT_GT(a.size(), 1u);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].angles, b[i].angles) << i;
      EXPECT_EQ(a[i].score, b[i].score) << i;
    }
  }
}

// LOCF: the table of an exact twofold peaks at its centre; half ranges that give more
// than ten steps are cut to ten with a warning, one step or less gives no table.
TEST(Locfit, TableOfAnExactTwofold) {
  struct Case {
    const char* locf;
    int k;  // steps each side of the centre; 0: no table
    bool warning;
  };
  const Case kCases[] = {
      {"LOCF 2 4", 2, false}, {"LOCF 0.5 6", 10, true}, {"LOCF 1 1.2", 0, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.locf);
    FullRun r(kNcs2 + c.locf + "\n");
    ASSERT_EQ(r.status, 0) << r.log.str();
    EXPECT_EQ(r.log.str().find("LOCFIT> *Warning* Too many search points - reset to 21") !=
                  std::string::npos,
              c.warning);
    // The rows: the lines of numbers after the column heading, up to the next page.
    std::vector<std::vector<float>> rows;
    bool heading = false;
    for (const std::string& l : lines_after(r.listing(), "Psi across and Phi down", 1)) {
      if (l.empty()) continue;
      if (l.find_first_not_of(" -.0123456789") != std::string::npos || l == "1") break;
      if (heading) rows.push_back(numbers(l));
      heading = true;
    }
    const auto n = static_cast<std::size_t>(2 * c.k + 1);
    if (c.k == 0) {
      EXPECT_TRUE(rows.empty());
      continue;
    }
    ASSERT_EQ(rows.size(), n);
    float best = -1.0e9f;
    std::size_t bi = 0, bj = 0;
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_EQ(rows[i].size(), n + 1);
      for (std::size_t j = 1; j <= n; ++j)
        if (rows[i][j] > best) {
          best = rows[i][j];
          bi = i;
          bj = j - 1;
        }
    }
    EXPECT_EQ(bi, n / 2);
    EXPECT_EQ(bj, n / 2);
  }
}

// The tables on one thread and on four: every point of every operator's table is its
// own evaluation, listed in order.
TEST(Locfit, SameOnOneThreadAndOnFour) {
  const std::string commands = kNcs2 + "LOCS 0 0 180\nLOCE T\nLOCF 1 5\n";
  ThreadsRun one(commands, 1), four(commands, 4);
  ASSERT_EQ(one.status, 0) << one.log.str();
  ASSERT_EQ(four.status, 0) << four.log.str();
  EXPECT_EQ(log_without_threads(one.log.str()), log_without_threads(four.log.str()));
  EXPECT_EQ(one.prt.str(), four.prt.str());
  ASSERT_EQ(one.run.results.locf.size(), 3u);
  ASSERT_EQ(four.run.results.locf.size(), 3u);
  for (std::size_t op = 0; op < 3; ++op) {
    SCOPED_TRACE(op);
    EXPECT_EQ(one.run.results.locf[op].op, four.run.results.locf[op].op);
    EXPECT_EQ(one.run.results.locf[op].values, four.run.results.locf[op].values);
    EXPECT_EQ(one.run.results.locf[op].values.size(), 11u);
  }
}

}  // namespace
}  // namespace zent

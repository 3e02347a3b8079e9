#include "refine/realrf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/test_support.h"
#include "rotation/kernels.h"

namespace zent {
namespace {

// Phased P1 data of a dimer (tools/make_phased.py); crystal B is crystal A itself.
const std::string kData = std::string(ZENT_SOURCE_DIR) + "/tests/data/phased/dimer.hkl";
const std::string kCrystal = "ACEL 40 45 50\nASYM P1\nAOBS " + kData + "\nRESO 10 4\nRADI 15\n";

// A whole run from command lines; the map and the records stay for inspection.
struct FullRun : testing::FullRun {
  using testing::FullRun::FullRun;
  std::vector<std::string> progress() const {
    std::vector<std::string> out;
    for (const std::string& l : testing::lines_of(log.str()))
      if (l.rfind(" REALRF> Completed", 0) == 0) out.push_back(l);
    return out;
  }
};

// Same data in both crystals: the rotation that fits best is the identity.
TEST(Realrf, RotationSearchPeaksAtTheIdentity) {
  FullRun r(kCrystal +
            "SANG P\nRSRF A 0.3 0.3 0.25\nRSRF B 0.3 0.3 0.25\nRSRF R 30 60 0 S\n"
            "SLIM 1 0 0 0\nSLIM 2 0 0 0\nSLIM 3 -20 20 10\nSTOP\n");
  ASSERT_EQ(r.status, 0) << r.log.str();
  ASSERT_EQ(r.run.slimtz.ngrid[2], 5);
  EXPECT_FLOAT_EQ(r.at(1, 1, 3), 1000.0f);
  for (int k : {1, 2, 4, 5}) EXPECT_LT(r.at(1, 1, k), 990.0f) << k;
  // Five points: a progress line after every one.
  const std::vector<std::string> expected = {
      " REALRF> Completed  20.0% of the search.", " REALRF> Completed  40.0% of the search.",
      " REALRF> Completed  60.0% of the search.", " REALRF> Completed  80.0% of the search.",
      " REALRF> Completed 100.0% of the search."};
  EXPECT_EQ(r.progress(), expected);
}

// A centre searched along one axis at a time over -1 .. 1: the function has period 1 in
// every component (360 h.c with integer h), and its maximum at zero offset.
TEST(Realrf, CentreSearchesArePeriodicWithTheMaximumAtZeroOffset) {
  for (char option : {'A', 'B'}) {
    for (int axis = 1; axis <= 3; ++axis) {
      SCOPED_TRACE(std::string("option ") + option + ", axis " + std::to_string(axis));
      std::string slim;
      for (int a = 1; a <= 3; ++a)
        slim += "SLIM " + std::to_string(a) + (a == axis ? " -1 1 0.5\n" : " 0 0 0\n");
      const std::string other = option == 'A' ? "B" : "A";
      FullRun r(kCrystal + "RSRF R 0 0 0\nRSRF " + other + " 0.3 0.3 0.25\nRSRF " + option +
                " 0.3 0.3 0.25 S\n" + slim + "STOP\n");
      ASSERT_EQ(r.status, 0) << r.log.str();
      ASSERT_EQ(r.run.slimtz.ngrid[axis - 1], 5);
      auto v = [&](int n) {
        int idx[3] = {1, 1, 1};
        idx[axis - 1] = n;
        return r.at(idx[0], idx[1], idx[2]);
      };
      EXPECT_FLOAT_EQ(v(3), 1000.0f);
      EXPECT_NEAR(v(1), v(3), 0.05f);
      EXPECT_NEAR(v(5), v(3), 0.05f);
      EXPECT_NEAR(v(2), v(4), 0.05f);  // the half-cell shifts are one point
      EXPECT_LT(v(2), 900.0f);
      EXPECT_EQ(r.progress().size(), 5u);
    }
  }
}

// The box sums formed once per term and re-phased per centre equal the sum over the box
// points as stated, for matrices near and far from the best one and for centres where
// the half-cell phase shift of odd indices matters.
TEST(Realrf, SeparatedPhasesEqualTheLiteralSum) {
  FullRun r(kCrystal +
            "RSRF R 0 0 0\nRSRF A 0.3 0.3 0.25 S\nSLIM 1 0 0 0\nSLIM 2 0 0 0\n"
            "SLIM 3 0 0 0\nSTOP\n");
  ASSERT_EQ(r.status, 0) << r.log.str();
  struct Case {
    float angles[3];  // Eulerian ZYZ
    float ca[3];
    float cb[3];
  };
  const Case kCases[] = {
      {{0, 0, 0}, {0.3f, 0.3f, 0.25f}, {0.3f, 0.3f, 0.25f}},
      {{0, 0, 0}, {0.8f, 0.3f, 0.25f}, {0.3f, 0.3f, 0.25f}},
      {{0, 0, 0}, {0.1f, -0.2f, 0.45f}, {0.6f, 0.05f, 0.9f}},
      {{5, 8, 12}, {0.3f, 0.3f, 0.25f}, {0.31f, 0.28f, 0.26f}},
      {{40, 70, 200}, {0.12f, 0.5f, 0.77f}, {0.5f, 0.5f, 0.5f}},
  };
  const RunContext& run = r.run;
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.angles[0] << " " << c.angles[1] << " " << c.angles[2]
                                      << " / " << c.ca[0] << " " << c.cb[0]);
    Mat3 rot, t;
    float a1 = c.angles[0], a2 = c.angles[1], a3 = c.angles[2];
    euler1(Rot::kBuild, a1, a2, a3, rot);
    kernel_matrix(run, rot, t);
    const float literal = rsrf02(run, t, c.ca, c.cb);
    RsrfTerms terms(run, t);
    terms.set_a_centre(c.ca);
    const float separated = terms.value(c.cb);
    const float best = [&] {
      Mat3 id, ti;
      float z1 = 0, z2 = 0, z3 = 0;
      euler1(Rot::kBuild, z1, z2, z3, id);
      kernel_matrix(run, id, ti);
      return rsrf02(run, ti, c.ca, c.ca);
    }();
    ASSERT_GT(best, 0.0f);
    EXPECT_NEAR(separated, literal, 2.0e-4f * best);
  }
}

// Rotated indices far beyond crystal A's table (and beyond the storable 150) read as
// empty: every box sum is 0 and so is the value.
TEST(Realrf, IndicesBeyondTheTableAddNothing) {
  FullRun r(kCrystal +
            "RSRF R 0 0 0\nRSRF A 0.3 0.3 0.25 S\nSLIM 1 0 0 0\nSLIM 2 0 0 0\n"
            "SLIM 3 0 0 0\nSTOP\n");
  ASSERT_EQ(r.status, 0) << r.log.str();
  const Mat3 far = {{12.0f, 0.0f, 0.0f}, {0.0f, 12.0f, 0.0f}, {0.0f, 0.0f, 12.0f}};
  const float c[3] = {0.3f, 0.3f, 0.25f};
  EXPECT_EQ(rsrf02(r.run, far, c, c), 0.0f);
  RsrfTerms terms(r.run, far);
  terms.set_a_centre(c);
  EXPECT_EQ(terms.value(c), 0.0f);
}

TEST(Realrf, WithoutASearchOptionNothingIsDone) {
  testing::TestRun t;
  t.run.miscel.nrsrf = 4;
  realrf(t.run);
  EXPECT_TRUE(t.log.str().empty());
  EXPECT_TRUE(t.prt.str().empty());
  EXPECT_TRUE(t.run.memory.map.empty());
}

}  // namespace
}  // namespace zent

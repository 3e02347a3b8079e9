// Spherical Bessel functions, their zeros and table against scipy's spherical_jn
// (tools/bessel_reference.py), the choice of the largest order, and the folds about z.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "driver/test_support.h"
#include "rotation/chekin.h"
#include "rotation/frf.h"

namespace zent {
namespace {

using testing::TestRun;

struct Reference {
  std::vector<std::tuple<int, double, double>> values;  // l, x, j_l(x)
  std::map<std::pair<int, int>, double> zeros;          // (l, n) -> zero
};

const Reference& reference() {
  static const Reference ref = [] {
    Reference r;
    std::ifstream in(std::string(ZENT_SOURCE_DIR) + "/tests/data/frf/bessel_scipy.txt");
    for (std::string line; std::getline(in, line);) {
      std::istringstream s(line);
      std::string tag;
      s >> tag;
      if (tag == "J") {
        int l;
        double x, v;
        s >> l >> x >> v;
        r.values.emplace_back(l, x, v);
      } else if (tag == "Z") {
        int l, n;
        double z;
        s >> l >> n >> z;
        r.zeros[{l, n}] = z;
      }
    }
    return r;
  }();
  return ref;
}

TEST(FrfBessel, WorkedValues) {
  double v = 0.0;
  gtbess(2, 1.0, v);
  EXPECT_NEAR(v, 0.062035, 1e-6);
  // j_0 at the origin: the result is left as it was.
  v = 7.0;
  gtbess(0, 0.0, v);
  EXPECT_EQ(v, 7.0);
}

TEST(FrfBessel, MatchesScipyAboveTheOrder) {
  // The upward recurrence is accurate for x above the order; below it the table is cut.
  const Reference& ref = reference();
  ASSERT_GT(ref.values.size(), 700u);
  for (const auto& [l, x, want] : ref.values) {
    if (x < l) continue;
    double got = 0.0;
    gtbess(l, x, got);
    EXPECT_NEAR(got, want, 1e-9 + 1e-7 * std::fabs(want)) << "l=" << l << " x=" << x;
  }
}

TEST(FrfBessel, ZerosWithinHalfAStep) {
  TestRun t;
  gtzero(t.run);
  EXPECT_EQ(t.messages(), " GTZERO> Calculating Bessel function zeros\n");
  EXPECT_NEAR(t.run.frfdat.bzero[0][0], 5.765f, 0.005f);
  const Reference& ref = reference();
  ASSERT_EQ(ref.zeros.size(), 900u);
  for (const auto& [key, want] : ref.zeros) {
    const float got = t.run.frfdat.bzero[key.first / 2 - 1][key.second - 1];
    EXPECT_NEAR(got, want, 0.0051) << "l=" << key.first << " n=" << key.second;
  }
}

// The table of zeros is the march's result, bit for bit.
TEST(FrfBessel, ZeroTableIsTheSearch) {
  static float searched[kFrfOrders][kFrfZeros];
  search_bessel_zeros(searched);
  TestRun t;
  gtzero(t.run);
  for (int i = 0; i < kFrfOrders; ++i)
    for (int n = 0; n < kFrfZeros; ++n)
      ASSERT_EQ(t.run.frfdat.bzero[i][n], searched[i][n]) << "l=" << 2 * (i + 1) << " n=" << n + 1;
}

// The set-up of the fast function for a radius and a resolution.
struct FastSetup : TestRun {
  FastSetup(float radius, float dmin) {
    std::ostringstream c;
    c << "ACEL 60 70 80\nASYM P212121\nRESO 10 " << dmin << "\nRADI " << radius << "\nFAST T";
    (*this)(c.str());
    chekin(run, 1);
    chkfrf(run);
  }
};

TEST(FrfBessel, LargestOrderFromRadiusAndResolution) {
  struct Case {
    float radius, dmin;
    int lmax;
    float radius_after;
  };
  const Case kCases[] = {{30, 3.5f, 46, 30}, {30, 3.0f, 54, 30}, {40, 3.0f, 58, 32}};
  const Reference& ref = reference();
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.radius) + " A, dmin " + std::to_string(c.dmin));
    FastSetup s(c.radius, c.dmin);
    const Frfdat& f = s.run.frfdat;
    EXPECT_EQ(f.lmax, c.lmax);
    EXPECT_EQ(s.run.slimtz.radint, c.radius_after);
    const double x = 2.0 * M_PI * static_cast<double>(c.radius_after / c.dmin);
    // nmaxl(l) counts the zeros below x (within the half-step of the zero search).
    for (int l = 2; l <= 60; l += 2) {
      int below = 0;
      for (int n = 1; n <= 30; ++n)
        if (ref.zeros.at({l, n}) <= x) ++below;
      const int got = f.nmaxl[l / 2 - 1];
      EXPECT_LE(std::abs(got - below), 1) << "l=" << l;
      if (l > c.lmax) {
        EXPECT_EQ(got, 0) << "l=" << l;
      } else {
        // The zeros in use are radial wave numbers now.
        EXPECT_NEAR(f.bzero[l / 2 - 1][0] * c.radius_after, ref.zeros.at({l, 1}), 0.006);
      }
    }
    const bool reduced = c.radius_after != c.radius;
    EXPECT_EQ(s.messages().find("The radius has been reduced to  32.0") != std::string::npos,
              reduced);
  }
  // r = 30 A, dmin = 3.5 A: x = 53.86 lies just above the first zero of j_46 (53.46).
  EXPECT_NEAR(2.0f * std::acos(-1.0f) * 30.0f / 3.5f, 53.86f, 0.005f);
}

TEST(FrfBessel, ListingPage) {
  FastSetup s(30, 3.5f);
  const std::string prt = s.prt.str();
  EXPECT_NE(prt.find("     The fast rotation function will be used in the calculation -- \n"),
            std::string::npos);
  EXPECT_NE(prt.find("          The integration radius  30.0\n"), std::string::npos);
  EXPECT_NE(prt.find("             The maximum Bessel function order 46\n"), std::string::npos);
  EXPECT_NE(prt.find("             Maximum N for even L\n"), std::string::npos);
  EXPECT_NE(prt.find("(L = 2 - 46)"), std::string::npos);
  EXPECT_NE(
      prt.find("Rotational symmetry around Z for crystal A is 2-fold, for crystal B is 2-fold"),
      std::string::npos);
  EXPECT_NE(s.messages().find(" CHKFRF> Maximum Bessel function order 46\n"), std::string::npos);
}

TEST(FrfBessel, TableAgainstScipy) {
  TestRun t;
  t.run.frfdat.lmax = 60;
  sphbes(t.run, 80.0);
  const std::vector<float>& tbl = t.run.frfdat.bestbl;
  for (const auto& [l, x, want] : reference().values) {
    if (l < 2 || l % 2) continue;
    const int j = static_cast<int>(std::lround(x / 0.2)) + 1;
    const float got = tbl[static_cast<std::size_t>((l / 2 - 1) * kBesTbl + j - 1)];
    // Far below the order the table holds 0 where j_l is negligible.
    EXPECT_NEAR(got, want, 2e-7 + 1e-6 * std::fabs(want)) << "l=" << l << " x=" << x;
  }
  // More points than the table holds: fatal.
  TestRun big;
  big.run.frfdat.lmax = 2;
  EXPECT_THROW(sphbes(big.run, 200.0), RunEnd);
  EXPECT_NE(
      big.log.str().find(" SPHBES> *Fatal* Need to increase the dimension of the BESTBL array"),
      std::string::npos);
}

TEST(FrfBessel, FoldAboutZ) {
  struct Case {
    const char* group;
    const char* orth;
    int fold;
  };
  const Case kCases[] = {
      {"P1", "AXABZ", 1},     {"P21", "AXABZ", 1}, {"P212121", "AXABZ", 2}, {"P4", "AXABZ", 4},
      {"P41212", "AXABZ", 4}, {"P3", "AXABZ", 3},  {"P321", "AXABZ", 3},    {"P6", "AXABZ", 6},
      {"P6122", "AXABZ", 6},  {"I23", "AXABZ", 2}, {"P432", "AXABZ", 4},    {"P4", "CZBCX", 4},
      {"P4", "BYBCX", 4},     {"P4", "CXCAZ", 1},  {"P212121", "CXCAZ", 1}, {"P6", "Y3XYC", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.group) + " " + c.orth);
    TestRun t;
    t(std::string("ACEL 60 60 80 90 90 90\nASYM ") + c.group + "\nBCEL 60 60 80 90 90 90\nBSYM " +
      c.group + "\nORTH " + c.orth + "\nCROS");
    chekin(t.run, 1);
    gtnzsy(t.run);
    EXPECT_EQ(t.run.frfdat.nzfold[0], c.fold);
    EXPECT_EQ(t.run.frfdat.nzfold[1], c.fold);
  }
  // A self search gives B the fold of A.
  TestRun s;
  s("ACEL 60 60 80\nASYM P4\nBSYM P1");
  chekin(s.run, 1);
  gtnzsy(s.run);
  EXPECT_EQ(s.run.frfdat.nzfold[1], 4);
}

}  // namespace
}  // namespace zent

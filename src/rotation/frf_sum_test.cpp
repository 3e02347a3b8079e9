// The fast rotation function summed by sections: its transform against a direct DFT, and
// whole runs of the fast and the direct function on the same data and grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/test_support.h"
#include "geometry/rotation.h"
#include "results/symrot.h"
#include "rotation/frf.h"
#include "rotation/search_map.h"
#include "rotation/test_prepared.h"

namespace zent {
namespace {

const std::string kNcs = std::string(ZENT_SOURCE_DIR) + "/tests/data/ncs/";
const std::string kExample = std::string(ZENT_SOURCE_DIR) + "/examples/selfrot/";

TEST(FrfSum, TransformAgainstDirectDft) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (int n : {2, 8, 16, 128}) {
    SCOPED_TRACE("n=" + std::to_string(n));
    const auto nn = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    std::vector<std::complex<float>> t(nn);
    for (auto& v : t) v = {u(gen), u(gen)};
    const std::vector<std::complex<float>> in = t;
    frffft(t, n);
    // Every output for the small sizes, a sample of them for n = 128.
    const int stride = n > 16 ? 37 : 1;
    for (int j = 0; j < n; j += stride)
      for (int k = 0; k < n; k += stride) {
        std::complex<double> sum = 0.0;
        for (int a = 0; a < n; ++a)
          for (int b = 0; b < n; ++b) {
            const double ph = -2.0 * M_PI * static_cast<double>((j * a + k * b) % n) / n;
            sum += std::complex<double>(in[static_cast<std::size_t>(a + n * b)]) *
                   std::complex<double>(std::cos(ph), std::sin(ph));
          }
        const std::complex<double> got(t[static_cast<std::size_t>(j + n * k)]);
        EXPECT_NEAR(std::abs(got - sum), 0.0, 2e-5 * n) << j << " " << k;
      }
  }
}

// Each section of the map is the whole transform of its coefficients: the sums
// C_lmm' d^l_mm'(theta2) with the Friedel orders m' < 0, through frffft, real part,
// bit for bit, on several threads (whose work arrays go from one section to the next).
TEST(FrfSum, SectionsAreTheWholeTransformOfTheirSums) {
  testing::Prepared t("ACEL 60 70 80\nASYM P212121\nAOBS " + kNcs +
                      "ncs2.hkl\nRESO 10 4\nRADI 20\nFAST T\nTHRE 3\nSLIM 1 0 180 0\n"
                      "SLIM 2 0 180 12\nSLIM 3 0 180 0\n");
  frfsum(t.run);
  const Frfdat& f = t.run.frfdat;
  const Slimtz& s = t.run.slimtz;
  ASSERT_EQ(s.ngrid[1], 16);
  const int fa = f.nzfold[0], fb = f.nzfold[1];
  std::vector<std::vector<double>> d;
  for (int sect = 1; sect <= s.ngrid[1]; ++sect) {
    SCOPED_TRACE("section " + std::to_string(sect));
    const float beta = s.angbeg[1] + static_cast<float>(sect - 1) * s.anginc[1];
    wigner_d(f.lmax, static_cast<double>(beta), fa, fb, d);
    std::vector<std::complex<float>> tr(128 * 128);
    auto cell = [&](int mp, int m) -> std::complex<float>& {
      return tr[static_cast<std::size_t>((mp + 128) % 128 + 128 * ((m + 128) % 128))];
    };
    std::size_t e = 0;
    for_each_lmm(f, [&](int l, int mp, int m) {
      const auto dl = static_cast<float>(
          d[static_cast<std::size_t>(l)][static_cast<std::size_t>((m + l) * (2 * l + 1) + mp + l)]);
      cell(mp, m) += std::complex<float>(f.clmm_re[e] * dl, f.clmm_im[e] * dl);
      ++e;
    });
    for (int mp = -(f.lmax / fb) * fb; mp <= -1; mp += fb)
      for (int m = -(f.lmax / fa) * fa; m <= f.lmax; m += fa)
        cell(mp, m) = std::conj(cell(-mp, -m));
    frffft(tr, 128);
    for (int k = 1; k <= s.ngrid[2]; ++k)
      for (int i = 1; i <= s.ngrid[0]; ++i)
        ASSERT_EQ(t.run.memory.map[grid_offset(s, i, sect, k)],
                  tr[static_cast<std::size_t>((i - 1) + 128 * (k - 1))].real())
            << i << " " << k;
  }
}

// A whole run from command lines; the map and the peak list stay for inspection.
struct FullRun : testing::TestRun {
  int status;
  explicit FullRun(const std::string& commands) : TestRun(commands), status(run_program(run)) {}
  const int* n() const { return run.slimtz.ngrid; }
  float at(std::size_t offset) const { return run.memory.map[offset]; }
  // Grid indices (0-based) of peak p (1-based) of the peak list.
  std::array<int, 3> peak(int p) const {
    int q = run.svpeak.ipeak(p) - 1;
    std::array<int, 3> ijk{};
    ijk[0] = q % n()[0];
    q /= n()[0];
    ijk[1] = q % n()[1];
    ijk[2] = q / n()[1];
    return ijk;
  }
};

// The rotation of the grid point (0-based indices, possibly one step outside the grid).
void point_rotation(const FullRun& r, const std::array<int, 3>& ijk, Mat3& m) {
  const Slimtz& s = r.run.slimtz;
  float t[3];
  for (int a = 0; a < 3; ++a) t[a] = s.angbeg[a] + static_cast<float>(ijk[a]) * s.anginc[a];
  euler1(Rot::kBuild, t[0], t[1], t[2], m);
}

double rotation_angle_between(const Mat3& a, const Mat3& b) {
  double tr = 0;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) tr += static_cast<double>(a[k][i]) * static_cast<double>(b[k][i]);
  return std::acos(std::clamp((tr - 1.0) / 2.0, -1.0, 1.0)) * 180.0 / M_PI;
}

// True when peak p of `a` lies within one grid step of one of the first `among` peaks of
// b: the rotation between them is no larger than the largest rotation between peak p and
// a grid point one step away in any of the angles. (On the sections theta2 = 0 and 180
// whole lines of grid points are one rotation.)
bool near_a_peak(const FullRun& a, int p, const FullRun& b, int among) {
  const auto x = a.peak(p);
  Mat3 rx;
  point_rotation(a, x, rx);
  double step = 0.0;
  for (int d0 = -1; d0 <= 1; ++d0)
    for (int d1 = -1; d1 <= 1; ++d1)
      for (int d2 = -1; d2 <= 1; ++d2) {
        Mat3 rn;
        point_rotation(a, {x[0] + d0, x[1] + d1, x[2] + d2}, rn);
        step = std::max(step, rotation_angle_between(rx, rn));
      }
  for (int q = 1; q <= std::min(among, b.run.svpeak.npeak); ++q) {
    Mat3 ry;
    point_rotation(b, b.peak(q), ry);
    if (rotation_angle_between(rx, ry) <= step + 1e-3) return true;
  }
  return false;
}

// Correlation of two maps over the grid points where both have a value.
double correlation(const FullRun& a, const FullRun& b) {
  const std::size_t total = static_cast<std::size_t>(a.n()[0]) * a.n()[1] * a.n()[2];
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  long count = 0;
  for (std::size_t i = 0; i < total; ++i) {
    const double x = a.at(i), y = b.at(i);
    if (x <= -998.0 || y <= -998.0) continue;
    sa += x, sb += y, saa += x * x, sbb += y * y, sab += x * y;
    ++count;
  }
  const double c = static_cast<double>(count);
  return (sab / c - sa / c * sb / c) /
         std::sqrt((saa / c - sa / c * sa / c) * (sbb / c - sb / c * sb / c));
}

// Peak p of the list stands more than three standard deviations above the background.
bool significant(const FullRun& r, int p) {
  const float h = r.at(static_cast<std::size_t>(r.run.svpeak.ipeak(p) - 1));
  return h > r.run.miscel.mapavg + 3.0f * r.run.miscel.mapsd;
}

// The same data and Eulerian grid: theta1 and theta3 at the fast function's step, a
// coarser theta2, a modest resolution to keep the direct search short. Nearly every
// reflection is a large term (CUTO 0.1), so that both functions sum the same terms.
const std::string kSelfGrid =
    "RESO 10 6\nRADI 20\nCUTO 0.1\nSLIM 1 0 90 2.8125\nSLIM 2 0 180 9\nSLIM 3 0 90 2.8125\n";
const std::string kCrossGrid =
    "RESO 10 4\nRADI 20\nCUTO 0.1\nSLIM 1 0 90 2.8125\nSLIM 2 0 60 10\nSLIM 3 0 90 2.8125\n";

struct Comparison {
  const char* name;
  std::string commands;
};

const Comparison kComparisons[] = {
    {"example_self",
     "ACEL 62 74 88\nASYM P212121\nAOBS " + kExample + "ncs-dimer.hkl\n" + kSelfGrid},
    {"twofold_ncs", "ACEL 60 70 80\nASYM P212121\nAOBS " + kNcs + "ncs2.hkl\n" + kSelfGrid},
    {"threefold_ncs", "ACEL 70 60 80 90 100 90\nASYM P21\nAOBS " + kNcs + "ncs3.hkl\n" + kSelfGrid},
    {"cross", "ACEL 60 70 80\nASYM P212121\nBCEL 75 55 65\nBSYM P212121\nAOBS " + kNcs +
                  "form1.hkl\nBOBS " + kNcs + "form2.hkl\nCROS\n" + kCrossGrid},
};

class FastAndDirect : public ::testing::TestWithParam<Comparison> {};

TEST_P(FastAndDirect, TopPeaksAgree) {
  const Comparison& c = GetParam();
  FullRun fast(c.commands + "PEAK 1 30\nFAST T\nSTOP\n");
  FullRun direct(c.commands + "PEAK 1 30\nSTOP\n");
  ASSERT_EQ(fast.status, 0) << fast.log.str();
  ASSERT_EQ(direct.status, 0) << direct.log.str();
  for (int a = 0; a < 3; ++a) ASSERT_EQ(fast.n()[a], direct.n()[a]) << a;
  // The top five peaks that stand out of each map; equal peaks may come in either
  // order, so each lies within a grid step of one of the top ten of the other map.
  ASSERT_TRUE(significant(fast, 1));
  ASSERT_TRUE(significant(direct, 1));
  for (int p = 1; p <= std::min(5, fast.run.svpeak.npeak); ++p)
    if (significant(fast, p)) {
      EXPECT_TRUE(near_a_peak(fast, p, direct, 10)) << "fast peak " << p;
    }
  for (int p = 1; p <= std::min(5, direct.run.svpeak.npeak); ++p)
    if (significant(direct, p)) {
      EXPECT_TRUE(near_a_peak(direct, p, fast, 10)) << "direct peak " << p;
    }
  const double r = correlation(fast, direct);
  std::printf("[ FRF      ] %-16s correlation of the fast and the direct map %.3f\n", c.name, r);
  EXPECT_GT(r, 0.75);
}

INSTANTIATE_TEST_SUITE_P(FrfSum, FastAndDirect, ::testing::ValuesIn(kComparisons),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Data made from models with a known rotation (tests/data/ncs/README.md), searched
// with the default large terms and origin treatment of both functions.
struct Planted {
  const char* name;
  std::string commands;  // crystals, data, grid and resolution
  bool self;
  char type;  // the planted rotation: E (Euler ZYZ) or P (polar XZK)
  float angle[3];
};
void PrintTo(const Planted& p, std::ostream* os) { *os << p.name; }

// The smallest rotation between s and any symmetry form B_b r A_a^-1 of r; in a self
// search r and its inverse describe one solution.
double apart(const OrthoSymmetry& sym, bool self, const Mat3& r, const Mat3& s) {
  double best = 360.0;
  for (int inverse = 0; inverse <= (self ? 1 : 0); ++inverse) {
    Mat3 q;
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) q[i][k] = inverse ? r[k][i] : r[i][k];
    for (int a = 1; a <= static_cast<int>(sym.a_inverse.size()); ++a)
      for (int b = 1; b <= static_cast<int>(sym.b.size()); ++b) {
        Mat3 f;
        sym.related(a, b, q, f);
        best = std::min(best, rotation_angle_between(f, s));
      }
  }
  return best;
}

// The largest rotation between a grid point and its 26 neighbours: what one grid step
// means there.
double grid_step(const FullRun& r, const std::array<int, 3>& x) {
  Mat3 rx;
  point_rotation(r, x, rx);
  double step = 0.0;
  for (int d0 = -1; d0 <= 1; ++d0)
    for (int d1 = -1; d1 <= 1; ++d1)
      for (int d2 = -1; d2 <= 1; ++d2) {
        Mat3 rn;
        point_rotation(r, {x[0] + d0, x[1] + d1, x[2] + d2}, rn);
        step = std::max(step, rotation_angle_between(rx, rn));
      }
  return step;
}

// The highest listed peak that is not a crystallographic form of the identity (in a
// self search the origin peak and its symmetry mates, with their flanks); 0 if none.
int top_noncrystallographic(const FullRun& r, const OrthoSymmetry& sym, bool self) {
  const Mat3 one = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
  for (int p = 1; p <= r.run.svpeak.npeak; ++p) {
    Mat3 m;
    point_rotation(r, r.peak(p), m);
    if (!self || apart(sym, false, m, one) > 15.0) return p;
  }
  return 0;
}

float height_in_sd(const FullRun& r, int p) {
  const float h = r.at(static_cast<std::size_t>(r.run.svpeak.ipeak(p) - 1));
  return (h - r.run.miscel.mapavg) / r.run.miscel.mapsd;
}

// The direct search steps 5.625 degrees in theta1 and theta3, twice the fast function's
// own step (which the fast search takes whatever is asked), and 6 degrees in theta2; the
// two maps are compared by rotation, not by grid point. The ranges hold a symmetry form
// of the planted rotation: the unique region of mmm with mmm in the cross searches, an
// eighth or a quarter of rotation space in the self searches.
const std::string kPeaks = "RADI 20\nPEAK 1 50\n";
const std::string kPlantedSelfEighth =
    kPeaks + "SLIM 1 0 180 5.625\nSLIM 2 0 180 6\nSLIM 3 0 90 5.625\n";
const std::string kPlantedSelfQuarter =
    kPeaks + "SLIM 1 0 180 5.625\nSLIM 2 0 180 6\nSLIM 3 0 180 5.625\n";
const std::string kPlantedCross222 =
    kPeaks + "SLIM 1 0 180 5.625\nSLIM 2 0 90 6\nSLIM 3 0 90 5.625\n";
const std::string kForm = "ACEL 60 70 80\nASYM P212121\nBCEL 75 55 65\nBSYM P212121\nAOBS " + kNcs +
                          "form1.hkl\nBOBS " + kNcs + "form2.hkl\nCROS\n" + kPlantedCross222;
const std::string kGeneral = "ACEL 60 70 80\nASYM P212121\nBCEL 75 55 65\nBSYM P212121\nAOBS " +
                             kNcs + "general1.hkl\nBOBS " + kNcs + "general2.hkl\nCROS\n" +
                             kPlantedCross222;
const std::string kNcs2 =
    "ACEL 60 70 80\nASYM P212121\nAOBS " + kNcs + "ncs2.hkl\n" + kPlantedSelfEighth;
const std::string kNcs3 =
    "ACEL 70 60 80 90 100 90\nASYM P21\nAOBS " + kNcs + "ncs3.hkl\n" + kPlantedSelfEighth;
const std::string kDimer =
    "ACEL 50 55 60 80 95 105\nASYM P1\nAOBS " + kNcs + "p1dimer.hkl\n" + kPlantedSelfQuarter;

// The 3.5 A cases are those whose data reach 3.5 A (3 A for general1/2, 3.5 A for the
// dimer); ncs2, ncs3 and form1/2 end at 4 A.
// clang-format off
const Planted kPlanted[] = {
    {"ncs2_4A",      kNcs2 + "RESO 10 4\n",      true,  'P', {45.0f, 90.0f, 180.0f}},
    {"ncs3_4A",      kNcs3 + "RESO 10 4\n",      true,  'P', {63.43f, 48.19f, 120.0f}},
    {"p1dimer_4A",   kDimer + "RESO 10 4\n",     true,  'P', {45.0f, 60.0f, 180.0f}},
    {"p1dimer_3.5A", kDimer + "RESO 10 3.5\n",   true,  'P', {45.0f, 60.0f, 180.0f}},
    {"form_4A",      kForm + "RESO 10 4\n",      false, 'P', {0.0f, 45.0f, -40.0f}},
    {"general_4A",   kGeneral + "RESO 10 4\n",   false, 'E', {31.3f, 47.6f, 12.2f}},
    {"general_3.5A", kGeneral + "RESO 10 3.5\n", false, 'E', {31.3f, 47.6f, 12.2f}},
};
// clang-format on

class DefaultFastAndDirect : public ::testing::TestWithParam<Planted> {};

TEST_P(DefaultFastAndDirect, SameTopPeakAtThePlantedRotation) {
  const Planted& c = GetParam();
  FullRun fast(c.commands + "FAST T\nSTOP\n");
  FullRun direct(c.commands + "STOP\n");
  ASSERT_EQ(fast.status, 0) << fast.log.str();
  ASSERT_EQ(direct.status, 0) << direct.log.str();
  const OrthoSymmetry sym = ortho_symmetry(direct.run);
  const int pf = top_noncrystallographic(fast, sym, c.self);
  const int pd = top_noncrystallographic(direct, sym, c.self);
  ASSERT_GT(pf, 0);
  ASSERT_GT(pd, 0);
  Mat3 rf, rd, truth;
  point_rotation(fast, fast.peak(pf), rf);
  point_rotation(direct, direct.peak(pd), rd);
  ASSERT_TRUE(build_rotation(c.type, c.type == 'E' ? "ZYZ" : "XZK", c.angle[0], c.angle[1],
                             c.angle[2], truth));
  const double step = grid_step(direct, direct.peak(pd));
  const double between = apart(sym, c.self, rf, rd);
  const double fast_off = apart(sym, c.self, rf, truth);
  const double direct_off = apart(sym, c.self, rd, truth);
  std::printf(
      "[ FRF      ] %-13s fast top %4.1f sd, %4.1f deg off; direct top %4.1f sd, %4.1f deg off; "
      "%4.1f deg apart (step %4.1f)\n",
      c.name, static_cast<double>(height_in_sd(fast, pf)), fast_off,
      static_cast<double>(height_in_sd(direct, pd)), direct_off, between, step);
  EXPECT_LE(between, step + 1e-3);
  EXPECT_LE(fast_off, step + 1e-3);
  EXPECT_LE(direct_off, step + 1e-3);
}

INSTANTIATE_TEST_SUITE_P(FrfSum, DefaultFastAndDirect, ::testing::ValuesIn(kPlanted),
                         [](const auto& param_info) {
                           std::string n = param_info.param.name;
                           std::replace(n.begin(), n.end(), '.', '_');
                           return n;
                         });

// The best point of a map over theta1 and theta2 (theta3 fixed), as the rotation axis
// that R takes z onto.
std::array<double, 3> best_axis(const FullRun& r) {
  float best = -1e30f;
  int bi = 1, bj = 1;
  for (int i = 1; i <= r.n()[0]; ++i)
    for (int j = 1; j <= r.n()[1]; ++j) {
      const float v = r.at(static_cast<std::size_t>((i - 1) + r.n()[0] * (j - 1)));
      if (v > best) best = v, bi = i, bj = j;
    }
  const Slimtz& s = r.run.slimtz;
  Mat3 m;
  float t1 = grid_angle(s, 0, bi), t2 = grid_angle(s, 1, bj), t3 = 0.0f;
  euler1(Rot::kBuild, t1, t2, t3, m);
  return {m[0][2], m[1][2], m[2][2]};
}

TEST(FrfSum, LockedFastSearchFindsTheAxisOfTheDirectOne) {
  // The local threefold given about z: the locked function peaks where R takes z onto the
  // NCS axis (1, 2, 2)/3 or an equivalent.
  const std::string kCommands = "ACEL 70 60 80 90 100 90\nASYM P21\nAOBS " + kNcs +
                                "ncs3.hkl\nRESO 10 4\nRADI 20\nLOCS 0 0 120 3 P\n"
                                "SLIM 1 0 355 5\nSLIM 2 0 90 5\nSLIM 3 0 0 0\n";
  FullRun fast(kCommands + "FAST T\nSTOP\n");
  FullRun direct(kCommands + "STOP\n");
  ASSERT_EQ(fast.status, 0) << fast.log.str();
  ASSERT_EQ(direct.status, 0) << direct.log.str();
  ASSERT_EQ(fast.run.loksym.nlocal, 3);
  EXPECT_NE(fast.messages().find(" FRFSUM> Number of sections in theta_2    61\n"),
            std::string::npos);
  EXPECT_NE(fast.messages().find(" ORFLRF> Completed  90.1% of the search.\n"), std::string::npos);
  const auto a = best_axis(fast), b = best_axis(direct);
  // The same axis up to its sign and the crystal's rotations (the twofold along b turns
  // the axis into one of equal height), within one grid step (5 degrees) in theta1 and
  // in theta2: at theta2 near 48 degrees that moves the axis by 6.2 degrees.
  double dot = 0.0;
  for (const OrthoSymmetry::M& s : ortho_symmetry(direct.run).b) {
    double sb[3] = {};
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k)
        sb[i] += static_cast<double>(s.m[i][k]) * b[static_cast<std::size_t>(k)];
    dot = std::max(dot, std::fabs(a[0] * sb[0] + a[1] * sb[1] + a[2] * sb[2]));
  }
  EXPECT_GT(dot, std::cos(6.5 * M_PI / 180.0))
      << a[0] << " " << a[1] << " " << a[2] << " / " << b[0] << " " << b[1] << " " << b[2];
}

TEST(FrfSum, PolarSearchThroughTheFixedGrid) {
  // Polar angles: the 61 fixed sections, then the user's grid by interpolation; the
  // kappa = 180 section shows the NCS twofold along (1, 1, 0): phi 45, psi 90.
  FullRun r("ACEL 60 70 80\nASYM P212121\nAOBS " + kNcs +
            "ncs2.hkl\nRESO 10 4\nRADI 20\nFAST T\nSANG P\nSLIM 1 0 90 5\nSLIM 2 0 180 5\n"
            "SLIM 3 180 180 0\nSTOP\n");
  ASSERT_EQ(r.status, 0) << r.log.str();
  const std::string log = r.messages();
  EXPECT_NE(log.find(" FRFSUM> Number of sections in theta_2    61\n"), std::string::npos);
  EXPECT_NE(log.find(" FRFSUM> Completed 60 sections\n"), std::string::npos);
  EXPECT_NE(log.find(" ORFSTO> Scale factor applied to rotation function values"),
            std::string::npos);
  float best = -1e30f, bphi = 0, bpsi = 0;
  const Slimtz& s = r.run.slimtz;
  for (int i = 1; i <= s.ngrid[0]; ++i)
    for (int j = 1; j <= s.ngrid[1]; ++j) {
      const float phi = grid_angle(s, 0, i), psi = grid_angle(s, 1, j);
      const bool crystallographic =
          psi < 20 || psi > 160 || (std::fabs(psi - 90) < 20 && (phi < 20 || phi > 70));
      const float v = r.at(static_cast<std::size_t>((i - 1) + s.ngrid[0] * (j - 1)));
      if (!crystallographic && v > best) best = v, bphi = phi, bpsi = psi;
    }
  EXPECT_NEAR(bphi, 45.0f, 5.0f);
  EXPECT_NEAR(bpsi, 90.0f, 5.0f);
  EXPECT_GT(best, 500.0f);
}

}  // namespace
}  // namespace zent

// Legendre values, reduced rotation matrices and expansion coefficients of the fast
// rotation function against independent formulas and the symmetry they must show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "driver/test_support.h"
#include "geometry/matrix.h"
#include "reflections/expand.h"
#include "rotation/chekin.h"
#include "rotation/frf.h"

namespace zent {
namespace {

using testing::TestRun;

double factorial(int n) { return std::tgamma(n + 1.0); }

double d_at_of(const std::vector<std::vector<double>>& d, int l, int m, int mp) {
  return d[static_cast<std::size_t>(l)][static_cast<std::size_t>((m + l) * (2 * l + 1) + mp + l)];
}

// P_l^m(x), normalized to unit integral of the square over [-1, 1], by the recursion in
// l at fixed m (no Condon-Shortley phase).
double legendre_by_l(int l, int m, double theta) {
  const double x = std::cos(theta), s = std::sin(theta);
  double pmm = 1.0;
  for (int i = 1; i <= m; ++i) pmm *= (2.0 * i - 1.0) * s;
  double p = pmm;
  if (l > m) {
    double prev = pmm, cur = x * (2.0 * m + 1.0) * pmm;
    for (int k = m + 2; k <= l; ++k) {
      const double next = (x * (2.0 * k - 1.0) * cur - (k + m - 1.0) * prev) / (k - m);
      prev = cur;
      cur = next;
    }
    p = cur;
  }
  return std::sqrt((2.0 * l + 1.0) / 2.0 * factorial(l - m) / factorial(l + m)) * p;
}

TEST(FrfCoeffs, LegendreAgainstTheRecursionInL) {
  const int kOrders[] = {2, 10, 30, 60};
  const double kTheta[] = {2.0, 30.0, 90.0, 150.0};
  std::vector<double> p;
  for (int l : kOrders) {
    for (double deg : kTheta) {
      SCOPED_TRACE("l=" + std::to_string(l) + " theta=" + std::to_string(deg));
      const double th = deg * M_PI / 180.0;
      legendre_row(l, std::sin(th), std::cos(th) / std::sin(th), p);
      double scale = 0.0;
      for (int m = 0; m <= l; ++m) scale = std::max(scale, std::fabs(legendre_by_l(l, m, th)));
      for (int m = 0; m <= l; ++m)
        EXPECT_NEAR(p[static_cast<std::size_t>(m)], legendre_by_l(l, m, th), 1e-9 * scale)
            << "m=" << m;
    }
  }
  // Near the z axis the double-precision recursion keeps P(0): 1.2436 at l = 60, 2 degrees.
  const double th = 2.0 * M_PI / 180.0;
  legendre_row(60, std::sin(th), std::cos(th) / std::sin(th), p);
  EXPECT_NEAR(p[0], 1.2436, 5e-5);
  // On the axis only m = 0 is left.
  legendre_row(8, 0.0, 0.0, p);
  EXPECT_DOUBLE_EQ(p[0], std::sqrt(8.5));
  for (int m = 1; m <= 8; ++m) EXPECT_EQ(p[static_cast<std::size_t>(m)], 0.0);
}

// The table's rows are legendre_row's values bit for bit, on and off the axis.
TEST(FrfCoeffs, LegendreTableRowsAreTheRecursionsValues) {
  const LegendreTable table(60);
  std::vector<double> want, got;
  for (int l = 0; l <= 60; l += 2) {
    for (double deg : {0.0, 0.004, 2.0, 30.0, 90.0, 133.7, 179.0}) {
      SCOPED_TRACE("l=" + std::to_string(l) + " theta=" + std::to_string(deg));
      const double th = deg * M_PI / 180.0;
      const double st = std::sin(th), t = st > 0.0 ? std::cos(th) / st : 0.0;
      legendre_row(l, st, t, want);
      table.row(l, st, t, got);
      EXPECT_EQ(got, want);
    }
  }
}

// Rows made side by side, a block of points at a time, are the rows of one point each,
// bit for bit: on and off the axis, for every block size.
TEST(FrfCoeffs, LegendreRowsOfABlockAreEachPointsRow) {
  const LegendreTable table(60);
  const double kDegrees[] = {0.0, 0.004, 2.0, 30.0, 90.0, 133.7, 179.0, 61.2};
  double st[8], t[8];
  for (int q = 0; q < 8; ++q) {
    const double th = kDegrees[q] * M_PI / 180.0;
    st[q] = std::sin(th);
    t[q] = st[q] > 0.0 ? std::cos(th) / st[q] : 0.0;
  }
  std::vector<double> block, one;
  for (int l = 2; l <= 60; l += 2)
    for (int count = 1; count <= 8; ++count) {
      SCOPED_TRACE("l=" + std::to_string(l) + " count=" + std::to_string(count));
      table.rows(l, count, st, t, block);
      ASSERT_EQ(block.size(), static_cast<std::size_t>((l + 3) * count));
      for (int q = 0; q < count; ++q) {
        table.row(l, st[q], t[q], one);
        for (int m = 0; m <= l + 2; ++m)
          ASSERT_EQ(block[static_cast<std::size_t>(m * count + q)],
                    one[static_cast<std::size_t>(m)])
              << "q=" << q << " m=" << m;
      }
    }
}

// The d-matrices of a section's pairs only are the full ones' values there, bit for bit.
TEST(FrfCoeffs, SectionPairsOfTheDMatricesAreTheFullOnes) {
  std::vector<std::vector<double>> full, some;
  for (double beta : {0.2, 37.5, 90.0, 151.0, 179.8}) {
    wigner_d(40, beta, full);
    for (const auto& [fa, fb] : {std::pair{1, 1}, {2, 3}, {4, 2}, {6, 6}}) {
      SCOPED_TRACE("beta=" + std::to_string(beta) + " folds " + std::to_string(fa) + "," +
                   std::to_string(fb));
      wigner_d(40, beta, fa, fb, some);
      for (int l = 0; l <= 40; ++l)
        for (int m = -l; m <= l; m += 1)
          for (int mp = 0; mp <= l; mp += fb) {
            if (m % fa != 0) continue;
            const auto at = static_cast<std::size_t>((m + l) * (2 * l + 1) + mp + l);
            ASSERT_EQ(some[static_cast<std::size_t>(l)][at], full[static_cast<std::size_t>(l)][at])
                << l << " " << m << " " << mp;
          }
    }
  }
}

// A section's d-matrices from the table made once per run are wigner_d's values in the
// running order, bit for bit: at the identity and the anti-diagonal, at general angles,
// for folds of both crystals.
TEST(FrfCoeffs, SectionTableGivesTheDMatricesInTheRunningOrder) {
  struct Case {
    int lmax, fa, fb;
  };
  const Case kCases[] = {{2, 1, 1},  {40, 1, 1}, {54, 2, 2}, {30, 2, 3},
                         {60, 4, 2}, {24, 6, 6}, {16, 3, 1}};
  std::vector<std::vector<double>> d;
  std::vector<float> got;
  for (const Case& c : kCases) {
    Frfdat f;
    f.lmax = c.lmax;
    f.nzfold[0] = c.fa;
    f.nzfold[1] = c.fb;
    const SectionD table(f);
    for (float beta : {0.0f, 0.3f, 12.0f, 37.5f, 90.0f, 151.0f, 179.7f, 180.0f}) {
      SCOPED_TRACE("lmax=" + std::to_string(c.lmax) + " folds " + std::to_string(c.fa) + "," +
                   std::to_string(c.fb) + " beta=" + std::to_string(beta));
      table.section(beta, got);
      wigner_d(c.lmax, static_cast<double>(beta), c.fa, c.fb, d);
      std::size_t e = 0;
      for_each_lmm(f, [&](int l, int mp, int m) {
        ASSERT_LT(e, got.size());
        const float want = static_cast<float>(d_at_of(d, l, m, mp));
        ASSERT_EQ(got[e], want) << "l=" << l << " m'=" << mp << " m=" << m;
        ++e;
      });
      EXPECT_EQ(e, got.size());
      EXPECT_EQ(table.size(), got.size());
    }
  }
}

// d^l_{m m'}(beta) by the explicit sum over k (Wigner), for small l.
double wigner_explicit(int j, int m, int mp, double beta) {
  const double c = std::cos(beta / 2.0), s = std::sin(beta / 2.0);
  double sum = 0.0;
  for (int k = 0; k <= 2 * j; ++k) {
    if (j + mp - k < 0 || k < 0 || m - mp + k < 0 || j - m - k < 0) continue;
    // d^j_{m m'} = sum_k (-1)^(m - m' + k) sqrt((j+m)!(j-m)!(j+m')!(j-m')!) /
    //              ((j + m' - k)! k! (m - m' + k)! (j - m - k)!) c^(2j + m' - m - 2k) s^(m - m' +
    //              2k)
    const double num =
        std::sqrt(factorial(j + m) * factorial(j - m) * factorial(j + mp) * factorial(j - mp));
    const double den =
        factorial(j + mp - k) * factorial(k) * factorial(m - mp + k) * factorial(j - m - k);
    const double sign = ((m - mp + k) % 2 == 0) ? 1.0 : -1.0;
    sum += sign * num / den * std::pow(c, 2 * j + mp - m - 2 * k) * std::pow(s, m - mp + 2 * k);
  }
  return sum;
}

double d_at(const std::vector<std::vector<double>>& d, int l, int m, int mp) {
  return d[static_cast<std::size_t>(l)][static_cast<std::size_t>((m + l) * (2 * l + 1) + mp + l)];
}

TEST(FrfCoeffs, ReducedRotationMatrix) {
  const double kBeta[] = {3.0, 45.0, 90.0, 137.0, 177.0};
  std::vector<std::vector<double>> d;
  for (double beta : kBeta) {
    SCOPED_TRACE("beta=" + std::to_string(beta));
    wigner_d(60, beta, d);
    // The column m' = l of the convention: sqrt((2l)!/((l+m)!(l-m)!)) ch^(l+m) sh^(l-m) >= 0.
    EXPECT_GT(d_at(d, 4, 1, 4), 0.0);
    // The explicit sum for small orders.
    for (int l = 0; l <= 8; ++l)
      for (int m = -l; m <= l; ++m)
        for (int mp = -l; mp <= l; ++mp)
          EXPECT_NEAR(d_at(d, l, m, mp), wigner_explicit(l, m, mp, beta * M_PI / 180.0), 1e-10)
              << "l=" << l << " m=" << m << " m'=" << mp;
    // Orthogonal at every even order up to 60.
    double worst = 0.0;
    for (int l = 2; l <= 60; l += 2)
      for (int m = -l; m <= l; ++m)
        for (int n = -l; n <= l; ++n) {
          double dot = 0.0;
          for (int k = -l; k <= l; ++k) dot += d_at(d, l, m, k) * d_at(d, l, n, k);
          worst = std::max(worst, std::fabs(dot - (m == n ? 1.0 : 0.0)));
        }
    EXPECT_LT(worst, 1e-6);
  }
  // The identity at 0 and the signed anti-diagonal at 180 degrees.
  for (double beta : {0.0, 0.3, 180.0, 179.7}) {
    wigner_d(6, beta, d);
    const bool flip = beta > 90.0;
    for (int m = -6; m <= 6; ++m)
      for (int mp = -6; mp <= 6; ++mp) {
        const double want = flip ? (m == -mp ? ((mp % 2 == 0) ? 1.0 : -1.0) : 0.0) : (m == mp);
        EXPECT_EQ(d_at(d, 6, m, mp), want) << beta << " " << m << " " << mp;
      }
  }
}

// A self search set up to the coefficients, with the given large terms (on the given
// number of threads, 0 for the run's default).
struct Coefficients : TestRun {
  Coefficients(const std::string& cell, const std::string& group, const std::vector<BigTerm>& terms,
               int threads = 0) {
    (*this)("ACEL " + cell + "\nASYM " + group + "\nRESO 10 4\nRADI 15\nFAST T");
    run.threads_option = threads;
    chekin(run, 1);
    chkfrf(run);
    run.memory.bigb = terms;
    gtalmn(run, 1);
  }
  std::complex<double> a(int l, int m, int n) const {
    const std::size_t i = almn_index(l, m, n);
    return {static_cast<double>(run.frfdat.are[0][i]), static_cast<double>(run.frfdat.aim[0][i])};
  }
};

TEST(FrfCoeffs, ReflectionAlongZGivesOnlyMZero) {
  Coefficients c("40 40 40", "P1", {BigTerm{0, 0, 4, 1.0f}});
  const Frfdat& f = c.run.frfdat;
  ASSERT_EQ(f.nzfold[0], 1);
  double m0 = 0.0;
  for (int l = 2; l <= f.lmax; l += 2)
    for (int n = 1; n <= f.nmaxl[l / 2 - 1]; ++n) {
      m0 = std::max(m0, std::abs(c.a(l, 0, n)));
      for (int m = 1; m <= l; ++m) EXPECT_EQ(std::abs(c.a(l, m, n)), 0.0) << l << " " << m;
    }
  EXPECT_GT(m0, 0.0);
}

TEST(FrfCoeffs, FourfoldAboutZKeepsMultiplesOfFour) {
  // P4 with one general term, against P1 with its four equivalents written out: the same
  // coefficients at m = 0, 4, 8, ..., and in P1 the other orders cancel.
  Coefficients p4("40 40 60", "P4", {BigTerm{3, 1, 2, 1.0f}});
  Coefficients p1("40 40 60", "P1",
                  {BigTerm{3, 1, 2, 1.0f}, BigTerm{-3, -1, 2, 1.0f}, BigTerm{-1, 3, 2, 1.0f},
                   BigTerm{1, -3, 2, 1.0f}});
  const Frfdat& f = p4.run.frfdat;
  ASSERT_EQ(f.nzfold[0], 4);
  ASSERT_EQ(p1.run.frfdat.nzfold[0], 1);
  double scale = 0.0;
  for (int l = 2; l <= f.lmax; l += 2)
    for (int n = 1; n <= f.nmaxl[l / 2 - 1]; ++n)
      for (int m = 0; m <= l; ++m) scale = std::max(scale, std::abs(p1.a(l, m, n)));
  ASSERT_GT(scale, 0.0);
  for (int l = 2; l <= f.lmax; l += 2)
    for (int n = 1; n <= f.nmaxl[l / 2 - 1]; ++n)
      for (int m = 0; m <= l; ++m) {
        SCOPED_TRACE("l=" + std::to_string(l) + " m=" + std::to_string(m));
        if (m % 4 == 0) {
          EXPECT_NEAR(std::abs(p4.a(l, m, n) - p1.a(l, m, n)), 0.0, 1e-5 * scale);
        } else {
          EXPECT_EQ(std::abs(p4.a(l, m, n)), 0.0);
          EXPECT_NEAR(std::abs(p1.a(l, m, n)), 0.0, 1e-5 * scale);
        }
      }
  // The listing of one order: lmax = 16 here, so L = 8, m = 0, 4, 8.
  ASSERT_EQ(f.lmax, 16);
  const std::string prt = p4.prt.str();
  EXPECT_NE(prt.find("     The Spherical Bessel Function Coefficients for Crystal A --"),
            std::string::npos);
  EXPECT_NE(prt.find("          L= 8, M= 8, N=1, 3\n"), std::string::npos);
  EXPECT_EQ(prt.find("          L= 8, M= 2,"), std::string::npos);
  EXPECT_NE(p4.messages().find(" GTALMN> Calculating Almn coefficients for crystal A\n"),
            std::string::npos);
}

// Large terms with random indices and intensities, from a fixed seed.
std::vector<BigTerm> random_terms(int count, int seed) {
  std::mt19937 gen(static_cast<unsigned>(seed));
  std::uniform_int_distribution<int> index(-9, 9);
  std::uniform_real_distribution<float> inten(1.0f, 100.0f);
  std::vector<BigTerm> out;
  while (static_cast<int>(out.size()) < count) {
    const BigTerm t{index(gen), index(gen), index(gen), inten(gen)};
    if (t.h != 0 || t.k != 0 || t.l != 0) out.push_back(t);
  }
  return out;
}

// a_lmn of crystal A by their definition, summed term by term in double precision: each
// equivalent of each large term at s = h U, the Bessel value interpolated in the table,
// the normalized Legendre value by the recursion in l at the polar angle of s, the angle
// l pi/2 - m phi with phi = atan2(s_y, s_x), and the radial term k_ln / ((2 pi S)^2 -
// k_ln^2), left out within 1e-4 of its node. [l][m * 30 + n - 1], m = 0..l.
std::vector<std::vector<std::complex<double>>> almn_by_definition(RunContext& run) {
  const Frfdat& f = run.frfdat;
  Mat3 u;
  matinv(run, run.miscel.aortho, u);
  const double twopi = 2.0 * M_PI, r = static_cast<double>(run.slimtz.radint);
  const int fold = f.nzfold[0];
  std::vector<std::vector<std::complex<double>>> a(static_cast<std::size_t>(f.lmax) + 1);
  for (int l = 2; l <= f.lmax; l += 2) a[static_cast<std::size_t>(l)].assign(30 * (l + 1), 0.0);
  for (const BigTerm& t : run.memory.bigb) {
    const int hkl[3] = {t.h, t.k, t.l};
    for (const Equiv& e : expan1(run, hkl, 1)) {
      // The indices as 4-byte reals into reciprocal coordinates, as the program takes them.
      const float hv[3] = {static_cast<float>(e.h), static_cast<float>(e.k),
                           static_cast<float>(e.l)};
      double sv[3];
      for (int k = 0; k < 3; ++k)
        sv[k] = static_cast<double>(hv[0] * u[0][k] + hv[1] * u[1][k] + hv[2] * u[2][k]);
      const double slen = std::sqrt(sv[0] * sv[0] + sv[1] * sv[1] + sv[2] * sv[2]);
      const double rho = std::hypot(sv[0], sv[1]);
      const double phi = rho > 1e-4 ? std::atan2(sv[1], sv[0]) : 0.0;
      const double theta = std::atan2(rho, sv[2]);
      const double pos = 5.0 * twopi * slen * r + 1.0;
      const int j = static_cast<int>(pos);
      const double frac = pos - j;
      for (int l = 2; l <= f.lmax; l += 2) {
        const float* row = &f.bestbl[static_cast<std::size_t>(l / 2 - 1) * kBesTbl];
        const double jl =
            (static_cast<double>(row[j - 1]) * (1.0 - frac) + static_cast<double>(row[j]) * frac) *
            static_cast<double>(t.f);
        for (int m = 0; m <= l; m += fold) {
          const double p =
              rho / slen > 1e-4 ? legendre_by_l(l, m, theta) : (m == 0 ? std::sqrt(l + 0.5) : 0.0);
          const double angle = l * M_PI / 2.0 - m * phi;
          for (int n = 1; n <= f.nmaxl[l / 2 - 1]; ++n) {
            const double k = static_cast<double>(f.bzero[l / 2 - 1][n - 1]);
            const double dd = twopi * twopi * slen * slen - k * k;
            if (std::fabs(dd) < 1e-4) continue;
            const double v = k * p * jl / dd;
            a[static_cast<std::size_t>(l)][static_cast<std::size_t>(m * 30 + n - 1)] +=
                std::complex<double>(v * std::cos(angle), m > 0 ? v * std::sin(angle) : 0.0);
          }
        }
      }
    }
  }
  return a;
}

// The coefficients against their definition, in crystals with folds 1, 2, 4 and 6 about
// z, an oblique cell, and more large terms than one share of the threads' work.
TEST(FrfCoeffs, CoefficientsAgainstTheirDefinition) {
  struct Case {
    const char* cell;
    const char* group;
    int terms, fold;
  };
  const Case kCases[] = {{"40 50 60", "P1", 40, 1},
                         {"40 50 60 90 100 90", "P21", 40, 1},
                         {"60 70 80", "P212121", 300, 2},
                         {"40 40 60", "P4", 30, 4},
                         {"50 50 70 90 90 120", "P6", 30, 6}};
  int seed = 5;
  for (const Case& k : kCases) {
    SCOPED_TRACE(std::string(k.group) + " " + k.cell);
    Coefficients c(k.cell, k.group, random_terms(k.terms, seed++));
    const Frfdat& f = c.run.frfdat;
    ASSERT_EQ(f.nzfold[0], k.fold);
    const auto want = almn_by_definition(c.run);
    for (int l = 2; l <= f.lmax; l += 2) {
      const auto& wl = want[static_cast<std::size_t>(l)];
      double scale = 0.0;
      for (const auto& v : wl) scale = std::max(scale, std::abs(v));
      ASSERT_GT(scale, 0.0) << "l=" << l;
      for (int m = 0; m <= l; ++m)
        for (int n = 1; n <= f.nmaxl[l / 2 - 1]; ++n) {
          const std::complex<double> w = wl[static_cast<std::size_t>(m * 30 + n - 1)];
          const std::complex<double> got = c.a(l, m, n);
          // Orders m off the fold are never summed.
          if (m % k.fold != 0) {
            ASSERT_EQ(got, std::complex<double>(0.0, 0.0)) << l << " " << m << " " << n;
            continue;
          }
          EXPECT_NEAR(got.real(), w.real(), 2e-6 * scale + 1e-5 * std::abs(w))
              << "l=" << l << " m=" << m << " n=" << n;
          EXPECT_NEAR(got.imag(), w.imag(), 2e-6 * scale + 1e-5 * std::abs(w))
              << "l=" << l << " m=" << m << " n=" << n;
          if (m == 0) {
            EXPECT_EQ(got.imag(), 0.0);
          }
        }
    }
  }
}

// The work is shared out by order and by share of the large terms; the coefficients are
// the same, bit for bit, on any number of threads.
TEST(FrfCoeffs, SameCoefficientsOnAnyNumberOfThreads) {
  const auto terms = random_terms(700, 17);
  Coefficients one("60 70 80", "P212121", terms, 1);
  for (int threads : {2, 5, 16}) {
    SCOPED_TRACE("threads=" + std::to_string(threads));
    Coefficients many("60 70 80", "P212121", terms, threads);
    EXPECT_EQ(many.run.frfdat.are[0], one.run.frfdat.are[0]);
    EXPECT_EQ(many.run.frfdat.aim[0], one.run.frfdat.aim[0]);
  }
}

// A term on the node of a radial term (2 pi S = k_ln: the reflection 001 of a 16.348 A
// axis at r = 15 A sits on the first zero of j_2) adds nothing to that term and its
// share to the others.
TEST(FrfCoeffs, TermOnANodeIsLeftOutOfThatRadialTerm) {
  const BigTerm other{3, 2, 1, 10.0f}, on_node{0, 0, 1, 50.0f};
  Coefficients with("40 40 16.348", "P1", {other, on_node});
  Coefficients without("40 40 16.348", "P1", {other});
  const double k21 = static_cast<double>(with.run.frfdat.bzero[0][0]);
  ASSERT_NEAR(2.0 * M_PI / 16.348, k21, 1e-4);
  EXPECT_EQ(with.a(2, 0, 1), without.a(2, 0, 1));
  EXPECT_GT(std::abs(with.a(2, 0, 2) - without.a(2, 0, 2)), 1e-3 * std::abs(without.a(2, 0, 2)));
}

TEST(FrfCoeffs, ProductsInTheRunningOrder) {
  TestRun t;
  Frfdat& f = t.run.frfdat;
  f.lmax = 2;
  f.nmaxl[0] = 2;
  f.are[0].assign(kAlmnSize, 0.0f);
  f.aim[0].assign(kAlmnSize, 0.0f);
  // a_2,m,n = (m + 1 + n) + i (m - n) for m = 0..2, n = 1..2 (a_2,0,n real).
  for (int m = 0; m <= 2; ++m)
    for (int n = 1; n <= 2; ++n) {
      f.are[0][almn_index(2, m, n)] = static_cast<float>(m + 1 + n);
      f.aim[0][almn_index(2, m, n)] = m == 0 ? 0.0f : static_cast<float>(m - n);
    }
  gtclmm(t.run);
  ASSERT_EQ(f.clmm_re.size(), 15u);  // m' = 0, 1, 2 times m = -2..2
  auto a = [&](int m, int n) {
    const std::complex<double> v(f.are[0][almn_index(2, std::abs(m), n)],
                                 f.aim[0][almn_index(2, std::abs(m), n)]);
    return m >= 0 ? v : ((m % 2 == 0) ? 1.0 : -1.0) * std::conj(v);
  };
  int e = 0;
  for (int mp = 0; mp <= 2; ++mp)
    for (int m = -2; m <= 2; ++m, ++e) {
      const std::complex<double> want =
          a(m, 1) * std::conj(a(mp, 1)) + a(m, 2) * std::conj(a(mp, 2));
      EXPECT_NEAR(f.clmm_re[static_cast<std::size_t>(e)], want.real(), 1e-5) << mp << " " << m;
      EXPECT_NEAR(f.clmm_im[static_cast<std::size_t>(e)], want.imag(), 1e-5) << mp << " " << m;
    }
}

// The products with folds about z (A twofold, B threefold, a cross search) against the
// sum over n written out: every m of A's fold against every m' >= 0 of B's.
TEST(FrfCoeffs, ProductsWithFoldsInTheRunningOrder) {
  TestRun t;
  t.run.cntrol.lcros = 1;
  Frfdat& f = t.run.frfdat;
  f.lmax = 6;
  f.nzfold[0] = 2;
  f.nzfold[1] = 3;
  for (int i = 0; i < 3; ++i) f.nmaxl[i] = 3 - i;
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> u(-2.0f, 2.0f);
  for (int c = 0; c < 2; ++c) {
    f.are[c].assign(kAlmnSize, 0.0f);
    f.aim[c].assign(kAlmnSize, 0.0f);
    for (int l = 2; l <= 6; l += 2)
      for (int m = 0; m <= l; ++m)
        for (int n = 1; n <= f.nmaxl[l / 2 - 1]; ++n) {
          f.are[c][almn_index(l, m, n)] = u(gen);
          f.aim[c][almn_index(l, m, n)] = m == 0 ? 0.0f : u(gen);
        }
  }
  gtclmm(t.run);
  auto a = [&](int c, int l, int m, int n) {
    const std::complex<double> v(f.are[c][almn_index(l, std::abs(m), n)],
                                 f.aim[c][almn_index(l, std::abs(m), n)]);
    return m >= 0 ? v : ((m % 2 == 0) ? 1.0 : -1.0) * std::conj(v);
  };
  std::size_t e = 0;
  for (int l = 2; l <= 6; l += 2)
    for (int mp = 0; mp <= l; mp += 3)
      for (int m = -(l / 2) * 2; m <= l; m += 2, ++e) {
        std::complex<double> want = 0.0;
        for (int n = 1; n <= f.nmaxl[l / 2 - 1]; ++n)
          want += a(0, l, m, n) * std::conj(a(1, l, mp, n));
        ASSERT_LT(e, f.clmm_re.size());
        EXPECT_NEAR(f.clmm_re[e], want.real(), 1e-5) << l << " " << mp << " " << m;
        EXPECT_NEAR(f.clmm_im[e], want.imag(), 1e-5) << l << " " << mp << " " << m;
      }
  EXPECT_EQ(e, f.clmm_re.size());
}

}  // namespace
}  // namespace zent

// Legendre values, reduced rotation matrices and expansion coefficients of the fast
// rotation function against independent formulas and the symmetry they must show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "driver/test_support.h"
#include "rotation/chekin.h"
#include "rotation/frf.h"

namespace zent {
namespace {

using testing::TestRun;

double factorial(int n) { return std::tgamma(n + 1.0); }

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

// A self search set up to the coefficients, with the given large terms.
struct Coefficients : TestRun {
  Coefficients(const std::string& cell, const std::string& group,
               const std::vector<BigTerm>& terms) {
    (*this)("ACEL " + cell + "\nASYM " + group + "\nRESO 10 4\nRADI 15\nFAST T");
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

}  // namespace
}  // namespace zent

// Expansion coefficients of the fast rotation function: a_lmn of each crystal's Patterson
// function from its large terms, the products C_lmm' of crystals A and B, and the reduced
// rotation matrices d^l(theta2) of one section.
#include <algorithm>
#include <cmath>
#include <complex>
#include <span>

#include "driver/core/layout.h"
#include "driver/core/messages.h"
#include "driver/core/threads.h"
#include "geometry/matrix.h"
#include "reflections/expand.h"
#include "rotation/frf.h"

namespace zent {

namespace {

constexpr double kPi = 3.14159265358979323846;

// a_l,m,n of a crystal's table for any m: a_l,-m,n = (-1)^m conj(a_l,|m|,n).
std::complex<double> coefficient(const Frfdat& f, int c, int l, int m, int n) {
  const std::size_t at = almn_index(l, std::abs(m), n);
  const std::complex<double> a(static_cast<double>(f.are[c][at]),
                               static_cast<double>(f.aim[c][at]));
  if (m >= 0) return a;
  return (m % 2 == 0 ? 1.0 : -1.0) * std::conj(a);
}

// The edge value d^j_{m m'} with j = max(|m|, |m'|), from the column m' = j,
// d^j_{m j} = sqrt((2j)! / ((j + m)! (j - m)!)) ch^(j + m) sh^(j - m), and the symmetries
// d_{m m'} = (-1)^(m - m') d_{m' m} = d_{-m', -m}.
double edge_value(int m, int mp, double ch, double sh) {
  const int j = std::max(std::abs(m), std::abs(mp));
  auto column = [&](int k) {  // d^j_{k j}
    const double binom =
        std::lgamma(2.0 * j + 1.0) - std::lgamma(j + k + 1.0) - std::lgamma(j - k + 1.0);
    return std::exp(0.5 * binom) * std::pow(ch, j + k) * std::pow(sh, j - k);
  };
  auto sign = [](int e) { return (e % 2 == 0) ? 1.0 : -1.0; };
  if (mp == j) return column(m);                  // d_{m j}
  if (-mp == j) return sign(j + m) * column(-m);  // d_{m,-j} = d_{j,-m}
  if (m == j) return sign(j - mp) * column(mp);   // d_{j m'} = (-1)^(j-m') d_{m' j}
  return column(-mp);                             // d_{-j,m'} = d_{-m',j}
}

}  // namespace

// Double precision: near the z axis the values span hundreds of decades.
void legendre_row(int l, double sin_theta, double t, std::vector<double>& p) {
  p.assign(static_cast<std::size_t>(l) + 3, 0.0);
  if (sin_theta > 1.0e-4) {
    double v = std::sqrt(static_cast<double>(l) + 0.5);
    for (int u = 1; u <= l; ++u)
      v *= std::sqrt(static_cast<double>(l + u) / static_cast<double>(u)) * sin_theta * 0.5;
    p[static_cast<std::size_t>(l)] = v;
    for (int m = l - 1; m >= 0; --m) {
      const auto i = static_cast<std::size_t>(m);
      p[i] = (2.0 * (m + 1) * t * p[i + 1] -
              std::sqrt(static_cast<double>((m + l + 2) * (l - m - 1))) * p[i + 2]) /
             std::sqrt(static_cast<double>((l - m) * (l + m + 1)));
    }
  } else {
    p[0] = std::sqrt(static_cast<double>(l) + 0.5);
  }
}

LegendreTable::LegendreTable(int lmax) : orders_(static_cast<std::size_t>(std::max(lmax, 0)) + 1) {
  for (int l = 0; l <= lmax; ++l) {
    Order& o = orders_[static_cast<std::size_t>(l)];
    o.start = std::sqrt(static_cast<double>(l) + 0.5);
    for (int u = 1; u <= l; ++u)
      o.rise.push_back(std::sqrt(static_cast<double>(l + u) / static_cast<double>(u)));
    o.up.assign(static_cast<std::size_t>(l) + 1, 0.0);
    o.below.assign(static_cast<std::size_t>(l) + 1, 0.0);
    for (int m = l - 1; m >= 0; --m) {
      const auto i = static_cast<std::size_t>(m);
      o.up[i] = std::sqrt(static_cast<double>((m + l + 2) * (l - m - 1)));
      o.below[i] = std::sqrt(static_cast<double>((l - m) * (l + m + 1)));
    }
  }
}

void LegendreTable::row(int l, double sin_theta, double t, std::vector<double>& p) const {
  const Order& o = orders_[static_cast<std::size_t>(l)];
  p.assign(static_cast<std::size_t>(l) + 3, 0.0);
  if (sin_theta > 1.0e-4) {
    double v = o.start;
    for (int u = 1; u <= l; ++u) v *= o.rise[static_cast<std::size_t>(u - 1)] * sin_theta * 0.5;
    p[static_cast<std::size_t>(l)] = v;
    for (int m = l - 1; m >= 0; --m) {
      const auto i = static_cast<std::size_t>(m);
      p[i] = (2.0 * (m + 1) * t * p[i + 1] - o.up[i] * p[i + 2]) / o.below[i];
    }
  } else {
    p[0] = o.start;
  }
}

void wigner_d(int lmax, double beta, std::vector<std::vector<double>>& d) {
  wigner_d(lmax, beta, 0, 0, d);
}

// fa = fb = 0: every pair, m' < 0 included.
void wigner_d(int lmax, double beta, int fa, int fb, std::vector<std::vector<double>>& d) {
  const bool all = fa == 0;
  d.resize(static_cast<std::size_t>(lmax) + 1);
  for (int l = 0; l <= lmax; ++l)
    d[static_cast<std::size_t>(l)].assign(static_cast<std::size_t>((2 * l + 1) * (2 * l + 1)), 0.0);
  auto at = [&](int l, int m, int mp) -> double& {
    return d[static_cast<std::size_t>(l)][static_cast<std::size_t>((m + l) * (2 * l + 1) + mp + l)];
  };
  if (std::fabs(beta) < 0.5) {
    for (int l = 0; l <= lmax; ++l)
      for (int m = -l; m <= l; ++m) at(l, m, m) = 1.0;
    return;
  }
  if (std::fabs(beta - 180.0) < 0.5) {
    for (int l = 0; l <= lmax; ++l)
      for (int mp = -l; mp <= l; ++mp) at(l, -mp, mp) = (mp % 2 == 0) ? 1.0 : -1.0;
    return;
  }
  // For each (m, m'), the three-term recursion in l upwards from the edge value at
  // l = max(|m|, |m'|). Unlike the recursion in m' from the column m' = l, it stays
  // accurate to the highest orders at every beta.
  const double b = beta * kPi / 180.0;
  const double ch = std::cos(0.5 * b), sh = std::sin(0.5 * b), cb = std::cos(b);
  for (int m = -lmax; m <= lmax; ++m) {
    if (!all && m % fa != 0) continue;
    for (int mp = all ? -lmax : 0; mp <= lmax; mp += all ? 1 : fb) {
      const int l0 = std::max(std::abs(m), std::abs(mp));
      double prev = 0.0, cur = edge_value(m, mp, ch, sh);
      at(l0, m, mp) = cur;
      const double mm = static_cast<double>(m) * mp;
      const double m2 = static_cast<double>(m) * m, mp2 = static_cast<double>(mp) * mp;
      for (int j = l0; j < lmax; ++j) {
        const double jj = j, j1 = j + 1.0;
        const double a = j1 * (2.0 * jj + 1.0) / std::sqrt((j1 * j1 - m2) * (j1 * j1 - mp2));
        const double c1 = j == 0 ? cb : cb - mm / (jj * j1);
        const double c2 =
            j == 0 ? 0.0 : std::sqrt((jj * jj - m2) * (jj * jj - mp2)) / (jj * (2.0 * jj + 1.0));
        const double next = a * (c1 * cur - c2 * prev);
        prev = cur;
        cur = next;
        at(j + 1, m, mp) = cur;
      }
    }
  }
}

void gtalmn(RunContext& run, int p) {
  const char* letter = p == 1 ? "A" : "B";
  put(run.log(), "(' GTALMN> ','Calculating Almn coefficients for ','crystal ',A)", letter);
  Frfdat& f = run.frfdat;
  const int c = p - 1;
  std::vector<double> are(kAlmnSize, 0.0), aim(kAlmnSize, 0.0);

  // Indices (row vector) to orthogonal reciprocal coordinates.
  Mat3 u;
  if (p == 1) {
    matinv(run, run.miscel.aortho, u);
  } else {
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) u[i][k] = run.miscel.bdeort[i][k];
  }
  const double twopi = 2.0 * std::acos(-1.0);
  const double r = static_cast<double>(run.slimtz.radint);
  const int fold = f.nzfold[c];
  const int nbt = static_cast<int>(f.bestbl.size() / kBesTbl);
  // The geometry of every equivalent of every large term, in their order; then each order
  // l sums over them in that order, on its own coefficients, so that the threads share
  // the orders and every sum is the one a single thread makes.
  struct Point {
    double inten, sin_theta, cot, phi, k2, frac;
    int j;
  };
  std::vector<Point> points;
  for (const BigTerm& t : run.memory.bigb) {
    const int hkl[3] = {t.h, t.k, t.l};
    const double inten = static_cast<double>(t.f);
    for (const Equiv& e : expan1(run, hkl, p)) {
      const float hv[3] = {static_cast<float>(e.h), static_cast<float>(e.k),
                           static_cast<float>(e.l)};
      double s[3];
      for (int k = 0; k < 3; ++k)
        s[k] = static_cast<double>(hv[0] * u[0][k] + hv[1] * u[1][k] + hv[2] * u[2][k]);
      const double slen = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
      if (slen <= 0.0) continue;
      const double rho = std::sqrt(s[0] * s[0] + s[1] * s[1]);
      double phi = 0.0, cot = 0.0;
      if (rho > 1.0e-4) {
        phi = std::atan2(s[1], s[0]);
        cot = s[2] / rho;
      }
      const double x = twopi * slen * r;
      const double pos = 5.0 * x + 1.0;
      const int j = static_cast<int>(pos);
      points.push_back(Point{inten, rho / slen, cot, phi, twopi * twopi * slen * slen, pos - j, j});
    }
  }
  const LegendreTable legendre(f.lmax);
  parallel_for(job_threads(run), static_cast<std::size_t>(f.lmax / 2), [&](std::size_t order) {
    const int i = static_cast<int>(order) + 1;
    const int l = 2 * i;
    std::vector<double> leg;
    // The radial terms of one reflection: k_ln, and k^2 - k_ln^2 (0 on a node).
    const int nmax = f.nmaxl[i - 1];
    std::vector<double> kln_of(static_cast<std::size_t>(std::max(nmax, 0)));
    std::vector<double> dd_of(kln_of.size());
    for (const Point& q : points) {
      double bes = 0.0;
      if (i <= nbt && q.j >= 1 && q.j + 1 <= kBesTbl) {
        const float* row = &f.bestbl[static_cast<std::size_t>(i - 1) * kBesTbl];
        bes = static_cast<double>(row[q.j - 1]) * (1.0 - q.frac) +
              static_cast<double>(row[q.j]) * q.frac;
      }
      const double jl = bes * q.inten;
      legendre.row(l, q.sin_theta, q.cot, leg);
      for (int n = 1; n <= nmax; ++n) {
        const double kln = static_cast<double>(f.bzero[i - 1][n - 1]);
        const double dd = q.k2 - kln * kln;
        kln_of[static_cast<std::size_t>(n - 1)] = kln;
        // On the node of this radial term: left out.
        dd_of[static_cast<std::size_t>(n - 1)] = std::fabs(dd) < 1.0e-4 ? 0.0 : dd;
      }
      for (int m = 0; m <= l; m += fold) {
        const double angle = l * kPi / 2.0 - m * q.phi;
        const double ca = std::cos(angle), sa = std::sin(angle);
        const double lm = leg[static_cast<std::size_t>(m)];
        for (int n = 1; n <= nmax; ++n) {
          const double dd = dd_of[static_cast<std::size_t>(n - 1)];
          if (dd == 0.0) continue;
          const double v = kln_of[static_cast<std::size_t>(n - 1)] * lm * jl / dd;
          const std::size_t at = almn_index(l, m, n);
          are[at] += v * ca;
          if (m > 0) aim[at] += v * sa;
        }
      }
    }
  });
  f.are[c].assign(kAlmnSize, 0.0f);
  f.aim[c].assign(kAlmnSize, 0.0f);
  for (int i = 0; i < kAlmnSize; ++i) {
    const auto q = static_cast<std::size_t>(i);
    f.are[c][q] = static_cast<float>(are[q]);
    f.aim[c][q] = static_cast<float>(aim[q]);
  }

  put(run.prt(), "(/,/,5X,'The Spherical Bessel Function ','Coefficients for Crystal ',A,' --')",
      letter);
  int lstar = (f.lmax / 2 + 1) / 2 * 2;
  lstar = std::max(2, lstar);
  const int nmax = f.nmaxl[lstar / 2 - 1];
  for (int m = 0; m <= lstar; m += fold) {
    put(run.prt(), "(/,10X,'L=',I2,', M=',I2,', N=1,',I2,/)", lstar, m, nmax);
    std::vector<float> pairs;
    for (int n = 1; n <= nmax; ++n) {
      pairs.push_back(f.are[c][almn_index(lstar, m, n)]);
      pairs.push_back(f.aim[c][almn_index(lstar, m, n)]);
    }
    if (!pairs.empty()) put(run.prt(), "(13X,4(2X,2E13.4))", pairs);
  }
}

void gtclmm(RunContext& run) {
  Frfdat& f = run.frfdat;
  const int cb = run.cntrol.lcros ? 1 : 0;  // a self search uses A's coefficients twice
  f.clmm_re.clear();
  f.clmm_im.clear();
  for_each_lmm(f, [&](int l, int mp, int m) {
    std::complex<double> sum(0.0, 0.0);
    for (int n = 1; n <= f.nmaxl[l / 2 - 1]; ++n)
      sum += coefficient(f, 0, l, m, n) * std::conj(coefficient(f, cb, l, mp, n));
    f.clmm_re.push_back(static_cast<float>(sum.real()));
    f.clmm_im.push_back(static_cast<float>(sum.imag()));
  });
}

void gtdlmm(RunContext& run, float beta) { section_dlmm(run.frfdat, beta, run.frfdat.dlmm); }

void section_dlmm(const Frfdat& f, float beta, std::vector<float>& dlmm) {
  std::vector<std::vector<double>> d;
  wigner_d(f.lmax, static_cast<double>(beta), f.nzfold[0], f.nzfold[1], d);
  dlmm.clear();
  for_each_lmm(f, [&](int l, int mp, int m) {
    const auto& dl = d[static_cast<std::size_t>(l)];
    dlmm.push_back(
        static_cast<float>(dl[static_cast<std::size_t>((m + l) * (2 * l + 1) + mp + l)]));
  });
}

}  // namespace zent

// Expansion coefficients of the fast rotation function: a_lmn of each crystal's Patterson
// function from its large terms, the products C_lmm' of crystals A and B, and the reduced
// rotation matrices d^l(theta2) of one section.
#include <algorithm>
#include <atomic>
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

// Points whose Legendre rows and sums are made side by side: their recursions are
// independent, and interleaved they do not wait on one another.
constexpr int kBlock = 8;
// Large terms of one share of the coefficient sums.
constexpr std::size_t kShare = 128;
// The largest order of the expansion.
constexpr int kLmaxAll = 2 * kFrfOrders;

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

void LegendreTable::rows(int l, int count, const double* sin_theta, const double* t,
                         std::vector<double>& p) const {
  const Order& o = orders_[static_cast<std::size_t>(l)];
  const auto c = static_cast<std::size_t>(count);
  p.assign((static_cast<std::size_t>(l) + 3) * c, 0.0);
  double* top = &p[static_cast<std::size_t>(l) * c];
  for (std::size_t q = 0; q < c; ++q) top[q] = o.start;
  for (int u = 1; u <= l; ++u) {
    const double rise = o.rise[static_cast<std::size_t>(u - 1)];
    for (std::size_t q = 0; q < c; ++q) top[q] *= rise * sin_theta[q] * 0.5;
  }
  for (int m = l - 1; m >= 0; --m) {
    const auto i = static_cast<std::size_t>(m);
    const double a = 2.0 * (m + 1), up = o.up[i], below = o.below[i];
    double* pm = &p[i * c];
    const double* p1 = pm + c;
    const double* p2 = pm + 2 * c;
    for (std::size_t q = 0; q < c; ++q) pm[q] = (a * t[q] * p1[q] - up * p2[q]) / below;
  }
  for (std::size_t q = 0; q < c; ++q) {
    if (sin_theta[q] > 1.0e-4) continue;
    for (int m = 0; m <= l; ++m) p[static_cast<std::size_t>(m) * c + q] = 0.0;
    p[q] = o.start;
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

namespace {

// One equivalent of a large term, as the coefficient sums take it.
struct Point {
  double inten;
  double sin_theta, cot;  // of the polar angle of s
  double k2;              // (2 pi S)^2
  double frac;            // the Bessel table's entry j and the fraction beyond it
  int j;
  double cos_step, sin_step;  // cos and sin of fold * phi
};

// The equivalents of every large term of crystal p in their order; start[t] is the first
// of term t (start[nterms] = their count).
void term_points(RunContext& run, int p, const Mat3& u, int fold, std::vector<Point>& points,
                 std::vector<std::size_t>& start) {
  const double twopi = 2.0 * std::acos(-1.0);
  const double r = static_cast<double>(run.slimtz.radint);
  const std::vector<BigTerm>& terms = run.memory.bigb;
  start.assign(terms.size() + 1, 0);
  points.clear();
  points.reserve(terms.size() * 2 * static_cast<std::size_t>(run.spgcym.nsym(p)));
  for (std::size_t t = 0; t < terms.size(); ++t) {
    start[t] = points.size();
    const int hkl[3] = {terms[t].h, terms[t].k, terms[t].l};
    const double inten = static_cast<double>(terms[t].f);
    for (const Equiv& e : expan1(run, hkl, p)) {
      const float hv[3] = {static_cast<float>(e.h), static_cast<float>(e.k),
                           static_cast<float>(e.l)};
      double s[3];
      for (int k = 0; k < 3; ++k)
        s[k] = static_cast<double>(hv[0] * u[0][k] + hv[1] * u[1][k] + hv[2] * u[2][k]);
      const double slen = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
      if (slen <= 0.0) continue;
      const double rho = std::sqrt(s[0] * s[0] + s[1] * s[1]);
      // cos phi and sin phi straight from s, phi = 0 on the z axis; then fold * phi.
      double cot = 0.0, c1 = 1.0, s1 = 0.0;
      if (rho > 1.0e-4) {
        cot = s[2] / rho;
        c1 = s[0] / rho;
        s1 = s[1] / rho;
      }
      double cf = c1, sf = s1;
      for (int k = 1; k < fold; ++k) {
        const double c0 = cf;
        cf = c0 * c1 - sf * s1;
        sf = sf * c1 + c0 * s1;
      }
      const double x = twopi * slen * r;
      const double pos = 5.0 * x + 1.0;
      const int j = static_cast<int>(pos);
      points.push_back(
          Point{inten, rho / slen, cot, twopi * twopi * slen * slen, pos - j, j, cf, sf});
    }
  }
  start[terms.size()] = points.size();
}

// The sums of one order l = 2i over the points [from, to) into sum_re and sum_im (zero
// on entry): a_lmn = sum of k_ln P_l^m(cos theta) j_l(2 pi S r) I cos(l pi/2 - m phi) /
// (k^2 - k_ln^2) over the points, b_lmn the same with the sine (m > 0 only), each sum
// taken point after point. Laid out [n * (l/fold + 1) + m/fold] when by_m, else
// [m/fold * nmax + n].
void order_sums(const Frfdat& f, const LegendreTable& legendre, int fold, int i, bool by_m,
                const Point* points, std::size_t from, std::size_t to, double* sum_re,
                double* sum_im) {
  const int l = 2 * i;
  const auto un = static_cast<std::size_t>(f.nmaxl[i - 1]);
  const auto um = static_cast<std::size_t>(l / fold + 1);
  // cos(l pi/2 - m phi) = s cos(m phi) and sin(l pi/2 - m phi) = -s sin(m phi) for even
  // l, with s = (-1)^(l/2).
  const double sign = i % 2 == 0 ? 1.0 : -1.0;
  double kln[kFrfZeros], kln2[kFrfZeros];
  for (std::size_t n = 0; n < un; ++n) {
    kln[n] = static_cast<double>(f.bzero[i - 1][n]);
    kln2[n] = kln[n] * kln[n];
  }
  const int nbt = static_cast<int>(f.bestbl.size() / kBesTbl);
  const float* bessel_row =
      i <= nbt ? &f.bestbl[static_cast<std::size_t>(i - 1) * kBesTbl] : nullptr;
  thread_local std::vector<double> leg;
  double weight[kBlock * kFrfZeros];
  double xs[kBlock * (kLmaxAll + 1)], ys[kBlock * (kLmaxAll + 1)];
  double sin_theta[kBlock], cot[kBlock], jl[kBlock], cm[kBlock], sm[kBlock];
  bool node[kBlock];
  for (std::size_t b = from; b < to; b += kBlock) {
    const auto uc = std::min<std::size_t>(kBlock, to - b);
    for (std::size_t q = 0; q < uc; ++q) {
      const Point& pt = points[b + q];
      sin_theta[q] = pt.sin_theta;
      cot[q] = pt.cot;
      // The Bessel weight j_l(2 pi S r) I, by linear interpolation in the table.
      double bes = 0.0;
      if (bessel_row && pt.j >= 1 && pt.j + 1 <= kBesTbl)
        bes = static_cast<double>(bessel_row[pt.j - 1]) * (1.0 - pt.frac) +
              static_cast<double>(bessel_row[pt.j]) * pt.frac;
      jl[q] = bes * pt.inten;
      // The radial terms k_ln / (k^2 - k_ln^2); a term on its node is left out.
      double* w = &weight[q * un];
      double dd[kFrfZeros];
      for (std::size_t n = 0; n < un; ++n) {
        dd[n] = pt.k2 - kln2[n];
        w[n] = kln[n] / dd[n];
      }
      node[q] = false;
      for (std::size_t n = 0; n < un; ++n) {
        if (std::fabs(dd[n]) < 1.0e-4) {
          node[q] = true;
          w[n] = 0.0;
        }
      }
      cm[q] = 1.0;
      sm[q] = 0.0;
    }
    legendre.rows(l, static_cast<int>(uc), sin_theta, cot, leg);
    // x_m = P_l^m j_l I cos(l pi/2 - m phi) and y_m the same with the sine, of each
    // point; cos and sin of (m + fold) phi by one rotation more.
    for (std::size_t mi = 0; mi < um; ++mi) {
      const std::size_t m = mi * static_cast<std::size_t>(fold);
      for (std::size_t q = 0; q < uc; ++q) {
        const double lj = leg[m * uc + q] * jl[q];
        xs[q * um + mi] = lj * (sign * cm[q]);
        ys[q * um + mi] = lj * (-sign * sm[q]);
      }
      for (std::size_t q = 0; q < uc; ++q) {
        const Point& pt = points[b + q];
        const double c0 = cm[q];
        cm[q] = c0 * pt.cos_step - sm[q] * pt.sin_step;
        sm[q] = sm[q] * pt.cos_step + c0 * pt.sin_step;
      }
    }
    // a_lmn += x_m w_n and, for m > 0, b_lmn += y_m w_n, point after point: the longer
    // of the two runs (m or n) innermost. A term on its node is left out.
    for (std::size_t q = 0; q < uc; ++q) {
      const double* w = &weight[q * un];
      const double* x = &xs[q * um];
      const double* y = &ys[q * um];
      if (by_m) {
        for (std::size_t n = 0; n < un; ++n) {
          if (node[q] && w[n] == 0.0) continue;
          double* ar = sum_re + n * um;
          double* ai = sum_im + n * um;
          const double wn = w[n];
          for (std::size_t mi = 0; mi < um; ++mi) ar[mi] += x[mi] * wn;
          for (std::size_t mi = 1; mi < um; ++mi) ai[mi] += y[mi] * wn;
        }
        continue;
      }
      for (std::size_t mi = 0; mi < um; ++mi) {
        double* ar = sum_re + mi * un;
        double* ai = sum_im + mi * un;
        const double xm = x[mi], ym = y[mi];
        if (node[q]) {
          for (std::size_t n = 0; n < un; ++n) {
            if (w[n] == 0.0) continue;
            ar[n] += xm * w[n];
            if (mi > 0) ai[n] += ym * w[n];
          }
        } else if (mi > 0) {
          for (std::size_t n = 0; n < un; ++n) {
            ar[n] += xm * w[n];
            ai[n] += ym * w[n];
          }
        } else {
          for (std::size_t n = 0; n < un; ++n) ar[n] += xm * w[n];
        }
      }
    }
  }
}

}  // namespace

void gtalmn(RunContext& run, int p) {
  const char* letter = p == 1 ? "A" : "B";
  put(run.log(), "(' GTALMN> ','Calculating Almn coefficients for ','crystal ',A)", letter);
  Frfdat& f = run.frfdat;
  const int c = p - 1;

  // Indices (row vector) to orthogonal reciprocal coordinates.
  Mat3 u;
  if (p == 1) {
    matinv(run, run.miscel.aortho, u);
  } else {
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) u[i][k] = run.miscel.bdeort[i][k];
  }
  const int fold = f.nzfold[c];
  const LegendreTable legendre(f.lmax);

  // The work is shared out as (order l, share of the large terms): each share's sums of
  // an order go to their own place, and the last share of an order to be done adds the
  // shares in their order, so that every coefficient is the same sum whatever the number
  // of threads. The costliest orders go first (an order's work grows with its orders m,
  // its radial terms and its Legendre recursion), and the threads stay busy to the end.
  const std::size_t nterms = run.memory.bigb.size();
  const std::size_t shares = std::max<std::size_t>(1, (nterms + kShare - 1) / kShare);
  std::vector<int> orders;
  std::vector<std::size_t> first(static_cast<std::size_t>(kFrfOrders) + 1, 0);
  std::size_t used = 0;  // the (m, n) of every order, m a multiple of the fold
  for (int i = 1; i <= f.lmax / 2; ++i) {
    first[static_cast<std::size_t>(i)] = used;
    if (f.nmaxl[i - 1] <= 0) continue;
    orders.push_back(i);
    used += static_cast<std::size_t>(2 * i / fold + 1) * static_cast<std::size_t>(f.nmaxl[i - 1]);
  }
  // The sums of an order run along m or along n, whichever is the longer.
  auto by_m_of = [&](int i) { return 2 * i / fold + 1 >= f.nmaxl[i - 1]; };
  auto cost = [&](int i) { return (2 * i / fold + 1) * (f.nmaxl[i - 1] + 4) + 2 * i; };
  std::stable_sort(orders.begin(), orders.end(), [&](int a, int b) { return cost(a) > cost(b); });
  std::vector<double> part_re(shares * used), part_im(shares * used);
  std::vector<std::atomic<std::size_t>> left(orders.size());
  for (auto& n : left) n.store(shares, std::memory_order_relaxed);
  f.are[c].assign(kAlmnSize, 0.0f);
  f.aim[c].assign(kAlmnSize, 0.0f);

  // The shares of order o added in their order, into crystal p's table.
  auto add_shares = [&](std::size_t o) {
    const int i = orders[o];
    const int l = 2 * i;
    const auto un = static_cast<std::size_t>(f.nmaxl[i - 1]);
    const auto um = static_cast<std::size_t>(l / fold + 1);
    for (std::size_t mi = 0; mi < um; ++mi)
      for (std::size_t n = 0; n < un; ++n) {
        const std::size_t at =
            first[static_cast<std::size_t>(i)] + (by_m_of(i) ? n * um + mi : mi * un + n);
        double re = 0.0, im = 0.0;
        for (std::size_t k = 0; k < shares; ++k) {
          re += part_re[k * used + at];
          im += part_im[k * used + at];
        }
        const std::size_t to = almn_index(l, static_cast<int>(mi) * fold, static_cast<int>(n) + 1);
        f.are[c][to] = static_cast<float>(re);
        f.aim[c][to] = static_cast<float>(im);
      }
  };

  std::vector<Point> points;
  std::vector<std::size_t> start;
  term_points(run, p, u, fold, points, start);
  parallel_for(job_threads(run), orders.size() * shares, [&](std::size_t task) {
    const std::size_t o = task / shares, share = task % shares;
    const int i = orders[o];
    const std::size_t at = share * used + first[static_cast<std::size_t>(i)];
    const std::size_t from = start[std::min(nterms, share * kShare)];
    const std::size_t to = start[std::min(nterms, (share + 1) * kShare)];
    // The sums in the thread's own arrays, then to their place at once: the places of
    // neighbouring tasks share cache lines.
    const std::size_t size =
        static_cast<std::size_t>(2 * i / fold + 1) * static_cast<std::size_t>(f.nmaxl[i - 1]);
    thread_local std::vector<double> sum_re, sum_im;
    sum_re.assign(size, 0.0);
    sum_im.assign(size, 0.0);
    order_sums(f, legendre, fold, i, by_m_of(i), points.data(), from, to, sum_re.data(),
               sum_im.data());
    std::copy(sum_re.begin(), sum_re.end(), part_re.begin() + static_cast<std::ptrdiff_t>(at));
    std::copy(sum_im.begin(), sum_im.end(), part_im.begin() + static_cast<std::ptrdiff_t>(at));
    if (left[o].fetch_sub(1, std::memory_order_acq_rel) == 1) add_shares(o);
  });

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
  const int fa = f.nzfold[0], fb = f.nzfold[1];
  f.clmm_re.clear();
  f.clmm_im.clear();
  // The coefficients of one order as complex numbers, taken once: A's a_lmn for every m
  // of the running order, conj(B's a_lm'n) for every m'.
  std::vector<std::complex<double>> a, bc;
  for (int l = 2; l <= f.lmax; l += 2) {
    const int nmax = f.nmaxl[l / 2 - 1];
    const auto un = static_cast<std::size_t>(std::max(nmax, 0));
    const int m0 = -(l / fa) * fa;
    a.clear();
    bc.clear();
    for (int m = m0; m <= l; m += fa)
      for (int n = 1; n <= nmax; ++n) a.push_back(coefficient(f, 0, l, m, n));
    for (int mp = 0; mp <= l; mp += fb)
      for (int n = 1; n <= nmax; ++n) bc.push_back(std::conj(coefficient(f, cb, l, mp, n)));
    for (int mp = 0; mp <= l; mp += fb) {
      const std::complex<double>* b = &bc[static_cast<std::size_t>(mp / fb) * un];
      for (int m = m0; m <= l; m += fa) {
        const std::complex<double>* am = &a[static_cast<std::size_t>((m - m0) / fa) * un];
        std::complex<double> sum(0.0, 0.0);
        for (std::size_t n = 0; n < un; ++n) sum += am[n] * b[n];
        f.clmm_re.push_back(static_cast<float>(sum.real()));
        f.clmm_im.push_back(static_cast<float>(sum.imag()));
      }
    }
  }
}

void gtdlmm(RunContext& run, float beta) { section_dlmm(run.frfdat, beta, run.frfdat.dlmm); }

void section_dlmm(const Frfdat& f, float beta, std::vector<float>& dlmm) {
  SectionD(f).section(beta, dlmm);
}

SectionD::SectionD(const Frfdat& f) : lmax_(f.lmax), fa_(f.nzfold[0]), fb_(f.nzfold[1]) {
  // Where each order l starts in the running order (shifted to its entry m' = 0, m = 0),
  // and its count of orders m.
  const auto orders = static_cast<std::size_t>(std::max(lmax_, 0)) + 1;
  base_.assign(orders, 0);
  row_.assign(orders, 0);
  std::size_t at = 0;
  for (int l = 2; l <= lmax_; l += 2) {
    const auto lu = static_cast<std::size_t>(l);
    row_[lu] = static_cast<std::size_t>(2 * (l / fa_) + 1);
    base_[lu] = at + static_cast<std::size_t>(l / fa_);
    at += static_cast<std::size_t>(l / fb_ + 1) * row_[lu];
  }
  size_ = at;
  // log (x - 1)! for the binomial coefficients of the edge values.
  std::vector<double> lgam(2 * orders + 1);
  for (std::size_t x = 1; x < lgam.size(); ++x) lgam[x] = std::lgamma(static_cast<double>(x));
  // The edge value of each pair as edge_value makes it, with its beta-free part (the root
  // of the binomial coefficient) taken once; then the factors of the recursion in l,
  // shared by m and -m: they take m^2, and q = m m' / (j (j + 1)) changes its sign only.
  auto sign = [](int e) { return (e % 2 == 0) ? 1.0 : -1.0; };
  std::vector<std::size_t> first_of(orders * orders, 0);  // [|m| * orders + m']
  std::size_t steps = 0;
  for (int m = 0; m <= lmax_; m += fa_)
    for (int mp = 0; mp <= lmax_; mp += fb_)
      steps += static_cast<std::size_t>(lmax_ - std::max(m, mp));
  steps_.reserve(steps);
  for (int pass = 0; pass < 2; ++pass) {
    for (int m = -lmax_; m <= lmax_; ++m) {
      if (m % fa_ != 0 || (pass == 0) != (m >= 0)) continue;
      for (int mp = 0; mp <= lmax_; mp += fb_) {
        Pair p;
        p.m = m;
        p.mp = mp;
        p.l0 = std::max(std::abs(m), mp);
        const int j = p.l0;
        int k = 0;
        if (mp == j) {
          k = m;
        } else if (m == j) {
          k = mp;
          p.sign = sign(j - mp);
        } else {
          k = -mp;
        }
        const double binom = lgam[static_cast<std::size_t>(2 * j + 1)] -
                             lgam[static_cast<std::size_t>(j + k + 1)] -
                             lgam[static_cast<std::size_t>(j - k + 1)];
        p.root = std::exp(0.5 * binom);
        p.ech = j + k;
        p.esh = j - k;
        p.negative = m < 0;
        const std::size_t key =
            static_cast<std::size_t>(std::abs(m)) * orders + static_cast<std::size_t>(mp);
        if (m < 0) {
          p.first = first_of[key];
        } else {
          p.first = steps_.size();
          first_of[key] = p.first;
          const double mm = static_cast<double>(m) * mp;
          const double m2 = static_cast<double>(m) * m, mp2 = static_cast<double>(mp) * mp;
          for (int jl = p.l0; jl < lmax_; ++jl) {
            const double jj = jl, j1 = jl + 1.0;
            Step st;
            st.a = j1 * (2.0 * jj + 1.0) / std::sqrt((j1 * j1 - m2) * (j1 * j1 - mp2));
            st.q = jl == 0 ? 0.0 : mm / (jj * j1);
            st.c2 = jl == 0 ? 0.0
                            : std::sqrt((jj * jj - m2) * (jj * jj - mp2)) / (jj * (2.0 * jj + 1.0));
            steps_.push_back(st);
          }
        }
        pairs_.push_back(p);
      }
    }
  }
  by_order_.resize(pairs_.size());
  for (std::size_t i = 0; i < pairs_.size(); ++i) by_order_[i] = i;
  std::stable_sort(by_order_.begin(), by_order_.end(),
                   [&](std::size_t a, std::size_t b) { return pairs_[a].l0 < pairs_[b].l0; });
}

namespace {

// cos beta and the powers of cos(beta/2) and sin(beta/2) that the edge values of the
// d-matrix recursion take, each once, up to 2 lmax (beta in degrees).
struct HalfAngle {
  double cb;
  double pch[2 * kLmaxAll + 1], psh[2 * kLmaxAll + 1];
  HalfAngle(double beta, int lmax) {
    const double b = beta * kPi / 180.0;
    const double ch = std::cos(0.5 * b), sh = std::sin(0.5 * b);
    cb = std::cos(b);
    for (int e = 0; e <= 2 * lmax; ++e) {
      pch[e] = std::pow(ch, e);
      psh[e] = std::pow(sh, e);
    }
  }
};

}  // namespace

// Calls each(pair, l, d) with d = d^l_mm'(beta) as a 4-byte real for the pairs in their
// order and, for each, the even orders l >= 2 it takes in increasing order; at the
// identity and the anti-diagonal only where d is not 0.
template <class F>
void SectionD::visit(float beta_deg, F&& each) const {
  const double beta = static_cast<double>(beta_deg);
  if (std::fabs(beta) < 0.5 || std::fabs(beta - 180.0) < 0.5) {
    // The identity, or the anti-diagonal d_{-m', m'} = (-1)^m'.
    const bool flip = std::fabs(beta) >= 0.5;
    for (std::size_t i = 0; i < pairs_.size(); ++i) {
      const Pair& p = pairs_[i];
      if (p.m != (flip ? -p.mp : p.mp)) continue;
      const float v = flip && p.mp % 2 != 0 ? -1.0f : 1.0f;
      for (int l = std::max(2, (p.l0 + 1) / 2 * 2); l <= lmax_; l += 2) each(i, l, v);
    }
    return;
  }
  const HalfAngle half(beta, lmax_);
  const double cb = half.cb;
  const double* pch = half.pch;
  const double* psh = half.psh;
  for (std::size_t i = 0; i < pairs_.size(); ++i) {
    const Pair& p = pairs_[i];
    double prev = 0.0;
    double cur = p.sign * (p.root * pch[p.ech] * psh[p.esh]);
    if (p.l0 >= 2 && p.l0 % 2 == 0) each(i, p.l0, static_cast<float>(cur));
    // cos beta - m m' / (j (j + 1)): for m < 0 the stored quotient is that of -m.
    const Step* st = &steps_[p.first];
    if (p.negative) {
      for (int j = p.l0; j < lmax_; ++j, ++st) {
        const double next = st->a * ((cb + st->q) * cur - st->c2 * prev);
        prev = cur;
        cur = next;
        if ((j + 1) % 2 == 0) each(i, j + 1, static_cast<float>(cur));
      }
    } else {
      for (int j = p.l0; j < lmax_; ++j, ++st) {
        const double next = st->a * ((cb - st->q) * cur - st->c2 * prev);
        prev = cur;
        cur = next;
        if ((j + 1) % 2 == 0) each(i, j + 1, static_cast<float>(cur));
      }
    }
  }
}

void SectionD::section(float beta, std::vector<float>& dlmm) const {
  dlmm.assign(size_, 0.0f);
  visit(beta,
        [&](std::size_t i, int l, float d) { dlmm[place(l, pairs_[i].mp, pairs_[i].m)] = d; });
}

void SectionD::sums(float beta_deg, const std::vector<float>& c_re, const std::vector<float>& c_im,
                    std::vector<std::complex<float>>& out) const {
  out.assign(pairs_.size(), std::complex<float>());
  // Each pair's sum in the order of l, as the running order adds it (a term with d = 0
  // would add a zero only).
  const double beta = static_cast<double>(beta_deg);
  if (std::fabs(beta) < 0.5 || std::fabs(beta - 180.0) < 0.5) {
    visit(beta_deg, [&](std::size_t i, int l, float d) {
      const std::size_t e = place(l, pairs_[i].mp, pairs_[i].m);
      out[i] += std::complex<float>(c_re[e] * d, c_im[e] * d);
    });
    return;
  }
  const HalfAngle half(beta, lmax_);
  const double cb = half.cb;
  const double* pch = half.pch;
  const double* psh = half.psh;
  // Two pairs of the same lowest order at a time: their recursions are independent, and
  // side by side neither waits on the other (a pair left alone goes with itself). The
  // factor cos beta - m m' / (j (j + 1)) is cb + s q, s = -1 for m >= 0 and +1 for m < 0,
  // whose q is that of -m.
  auto add = [&](int l, const Pair& p, double cur, float& re, float& im) {
    const auto d = static_cast<float>(cur);
    const std::size_t e = place(l, p.mp, p.m);
    re += c_re[e] * d;
    im += c_im[e] * d;
  };
  for (std::size_t k = 0; k < by_order_.size();) {
    const std::size_t i1 = by_order_[k];
    const bool two = k + 1 < by_order_.size() && pairs_[by_order_[k + 1]].l0 == pairs_[i1].l0;
    const std::size_t i2 = two ? by_order_[k + 1] : i1;
    k += two ? 2 : 1;
    const Pair& p1 = pairs_[i1];
    const Pair& p2 = pairs_[i2];
    const double s1 = p1.negative ? 1.0 : -1.0, s2 = p2.negative ? 1.0 : -1.0;
    double prev1 = 0.0, prev2 = 0.0;
    double cur1 = p1.sign * (p1.root * pch[p1.ech] * psh[p1.esh]);
    double cur2 = p2.sign * (p2.root * pch[p2.ech] * psh[p2.esh]);
    float re1 = 0.0f, im1 = 0.0f, re2 = 0.0f, im2 = 0.0f;
    const int l0 = p1.l0;
    if (l0 >= 2 && l0 % 2 == 0) {
      add(l0, p1, cur1, re1, im1);
      add(l0, p2, cur2, re2, im2);
    }
    const Step* a1 = &steps_[p1.first];
    const Step* a2 = &steps_[p2.first];
    for (int j = l0; j < lmax_; ++j, ++a1, ++a2) {
      const double n1 = a1->a * ((cb + s1 * a1->q) * cur1 - a1->c2 * prev1);
      const double n2 = a2->a * ((cb + s2 * a2->q) * cur2 - a2->c2 * prev2);
      prev1 = cur1;
      cur1 = n1;
      prev2 = cur2;
      cur2 = n2;
      if ((j + 1) % 2 == 0) {
        add(j + 1, p1, cur1, re1, im1);
        add(j + 1, p2, cur2, re2, im2);
      }
    }
    out[i1] = {re1, im1};
    out[i2] = {re2, im2};
  }
}

}  // namespace zent

// The fast rotation function (Crowther 1972): the Patterson function of each crystal
// inside a sphere of radius r expanded in spherical harmonics times spherical Bessel
// functions, and the rotation function summed from the expansion coefficients by
// two-dimensional Fourier transforms over (theta1, theta3), one section of theta2 at a time.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

#include "driver/core/run_context.h"

namespace zent {

// --- Bessel functions and set-up -------------------------------------------------

// Set-up of the fast function: Bessel zeros, the largest order from the radius and the
// resolution, the Bessel table and the folds about z, with the listing page.
void chkfrf(RunContext& run);
// The first 30 zeros of j_l for l = 2, 4, ..., 60 into frfdat.bzero, from their table.
void gtzero(RunContext& run);
// The same zeros found by marching along x (the table's source).
void search_bessel_zeros(float zeros[kFrfOrders][kFrfZeros]);
// Spherical Bessel function j_l(x) by upward recurrence; for l = 0 and |x| <= 1e-8
// `result` is left as it is.
void gtbess(int l, double x, double& result);
// Tabulates j_l((j - 1) 0.2) for the even orders up to lmax and arguments up to xmax.
void sphbes(RunContext& run, double xmax);
// The fold of the rotational symmetry about z of crystals A and B.
void gtnzsy(RunContext& run);

// --- Expansion coefficients -----------------------------------------------------

// Position (0-based) of a_lmn in a crystal's coefficient table.
inline std::size_t almn_index(int l, int m, int n) {
  const int h = l / 2;
  return static_cast<std::size_t>((h * h - 1) * 30 + 30 * m + n - 1);
}
// Calls f(l, m', m) for every entry of the running order of the products and of the
// d-matrices: even l = 2..lmax, then m' = 0, fB, 2 fB, ... <= l, then the multiples m of
// fA from -l to l.
template <class F>
void for_each_lmm(const Frfdat& f, F&& fn) {
  const int fa = f.nzfold[0], fb = f.nzfold[1];
  for (int l = 2; l <= f.lmax; l += 2)
    for (int mp = 0; mp <= l; mp += fb)
      for (int m = -(l / fa) * fa; m <= l; m += fa) fn(l, mp, m);
}
// Associated Legendre values p[m] = P_l^m(cos theta), m = 0..l, normalized so that the
// integral of their square over cos theta from -1 to 1 is 1, by the recursion in m down
// from P_l^l; t = cot theta. Within 1e-4 of the z axis only m = 0 is left.
void legendre_row(int l, double sin_theta, double t, std::vector<double>& p);

// The square roots of the recursion of legendre_row, taken once for the orders up to
// lmax: row(l, ...) gives exactly legendre_row's values (the same operations in the same
// order), without the three square roots per m.
class LegendreTable {
 public:
  explicit LegendreTable(int lmax);
  void row(int l, double sin_theta, double t, std::vector<double>& p) const;
  // The rows of `count` points at once, p[m * count + q] for point q (m = 0..l + 2), each
  // the values of row() bit for bit: the points' recursions run side by side.
  void rows(int l, int count, const double* sin_theta, const double* t,
            std::vector<double>& p) const;

 private:
  struct Order {
    double start = 0.0;             // sqrt(l + 1/2)
    std::vector<double> rise;       // [u - 1]: sqrt((l + u) / u), u = 1..l
    std::vector<double> up, below;  // [m]: sqrt((m + l + 2)(l - m - 1)), sqrt((l - m)(l + m + 1))
  };
  std::vector<Order> orders_;
};
// The coefficients a_lmn of crystal p (1 = A, 2 = B) from the current large terms.
void gtalmn(RunContext& run, int p);
// The products C_lmm' of A's and B's coefficients, in the running order.
void gtclmm(RunContext& run);
// d^l_mm'(beta) for the current section into frfdat.dlmm, in the running order.
void gtdlmm(RunContext& run, float beta);
// The same into `dlmm`, for a section worked on apart from the others.
void section_dlmm(const Frfdat& f, float beta, std::vector<float>& dlmm);
// internal: the summation's own table, used by frfsum and the tests of this folder.
// The d-matrices of the running order, section after section: what the recursion in l
// of each pair (m, m') takes that does not depend on theta2 (its factors, the root of the
// edge value's binomial coefficient, the places of the pair in the running order) is
// made once; section() then gives d^l_mm'(beta) of one section (beta in degrees), the
// values of wigner_d bit for bit.
class SectionD {
 public:
  explicit SectionD(const Frfdat& f);
  void section(float beta, std::vector<float>& dlmm) const;
  std::size_t size() const { return size_; }
  // The coefficients of a section's transform: for each pair (m, m') the sum over l of
  // C_lmm' d^l_mm'(beta), in the order of l, from the products in the running order;
  // out[i] belongs to the pair (m(i), mp(i)).
  void sums(float beta, const std::vector<float>& c_re, const std::vector<float>& c_im,
            std::vector<std::complex<float>>& out) const;
  std::size_t pairs() const { return pairs_.size(); }
  int m(std::size_t i) const { return pairs_[i].m; }
  int mp(std::size_t i) const { return pairs_[i].mp; }

 private:
  struct Pair {
    int m = 0, mp = 0, l0 = 0;  // the pair and its lowest order, max(|m|, m')
    int ech = 0, esh = 0;       // powers of cos and sin of beta/2 in the edge value
    double sign = 1.0, root = 0.0;
    bool negative = false;  // m < 0: the steps are those of -m
    std::size_t first = 0;  // its first step
  };
  struct Step {  // d^(j+1) = a ((cos beta - q) d^j - c2 d^(j-1))
    double a = 0.0, q = 0.0, c2 = 0.0;
  };
  // The place of d^l_mm' in the running order.
  template <class F>
  void visit(float beta, F&& each) const;
  std::size_t place(int l, int mp, int m) const {
    const auto lu = static_cast<std::size_t>(l);
    const std::size_t column = base_[lu] + static_cast<std::size_t>(mp / fb_) * row_[lu];
    return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(column) + m / fa_);
  }
  int lmax_, fa_, fb_;
  std::size_t size_ = 0;
  std::vector<std::size_t> base_;  // [l]: the entry of (m' = 0, m = 0) of order l
  std::vector<std::size_t> row_;   // [l]: the orders m of one m' of order l
  std::vector<Pair> pairs_;
  std::vector<std::size_t> by_order_;  // the pairs by their lowest order
  std::vector<Step> steps_;
};
// The reduced rotation matrices d^l_mm'(beta) of the orders l = 0..lmax in double
// precision, d[l][(m + l) * (2l + 1) + (m' + l)] for -l <= m, m' <= l (beta in degrees):
// the identity within half a degree of 0, the signed anti-diagonal within half a degree
// of 180.
void wigner_d(int lmax, double beta, std::vector<std::vector<double>>& d);
// The same values for the pairs a section uses only (m a multiple of fa, m' >= 0 a
// multiple of fb); every other entry is left 0. Each pair's recursion in l is the one
// wigner_d runs, so the values are its own bit for bit.
void wigner_d(int lmax, double beta, int fa, int fb, std::vector<std::vector<double>>& d);

// --- Summation ------------------------------------------------------------------

// The fast rotation function over the search grid.
void frfsum(RunContext& run);
// In-place two-dimensional transform of the n x n array t (first index fastest) with
// the kernel exp(-2 pi i (j u + k v) / n), unnormalized; n a power of 2.
void frffft(std::vector<std::complex<float>>& t, int n);
// Stores the real part of the transformed 128 x 128 array as section `section` of the map.
void frfsav(RunContext& run, const std::vector<std::complex<float>>& t, int section);

}  // namespace zent

// The one-dimensional transforms against direct sums in double precision.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "fft/fft.h"

namespace zent {
namespace {

using cd = std::complex<double>;

bool factors_up_to_19(int n) {
  for (int f = 2; f <= 19; ++f)
    while (n % f == 0) n /= f;
  return n == 1;
}

// X(k) = sum_t x(t) exp(-2 pi i k t / n) for the given k, with the n roots of unity
// computed once per length.
struct DirectDft {
  std::vector<cd> root;
  explicit DirectDft(long n) : root(static_cast<std::size_t>(n)) {
    for (long m = 0; m < n; ++m)
      root[static_cast<std::size_t>(m)] =
          std::polar(1.0, -2.0 * std::acos(-1.0) * static_cast<double>(m) / static_cast<double>(n));
  }
  cd operator()(const std::vector<cd>& x, long k) const {
    const long n = static_cast<long>(x.size());
    cd sum = 0.0;
    for (long t = 0, m = 0; t < n; ++t, m = (m + k) % n)
      sum += x[static_cast<std::size_t>(t)] * root[static_cast<std::size_t>(m)];
    return sum;
  }
};

// Relative L2 error of a float result against a double reference.
double rel_error(const std::vector<cd>& got, const std::vector<cd>& ref) {
  double num = 0.0, den = 0.0;
  for (std::size_t i = 0; i < ref.size(); ++i) {
    num += std::norm(got[i] - ref[i]);
    den += std::norm(ref[i]);
  }
  return std::sqrt(num / den);
}

double tolerance(int n) { return 5e-7 * (1.0 + std::log2(static_cast<double>(n))); }

// Three ways of laying out several lines of length n in memory, described as the
// three-dimensional drivers describe theirs. Positions off the lines keep their values.
struct Layout1d {
  FftLines d;
  long size;                // reals per buffer
  std::vector<long> start;  // 0-based first position of every line
  long step;                // between points of a line
};

// Interleaved lines one after another, points contiguous (the x pass of a grid): two
// lines with a gap of two complex values between them.
Layout1d rows_layout(int n) {
  const int ls = 2 * n + 4;
  Layout1d l{FftLines{2 * ls, 2, 2 * ls, 2 * ls, ls}, 2L * ls, {0, ls}, 2};
  return l;
}
// Interleaved lines side by side, points a row apart (the y and z passes): five lines
// in rows of seven complex values.
Layout1d columns_layout(int n) {
  const int row = 14;
  Layout1d l{
      FftLines{row * n, row, row * n, 10, 2}, static_cast<long>(row) * n, {0, 2, 4, 6, 8}, row};
  return l;
}
// Separate real and imaginary arrays, points three apart, two outer blocks of three
// lines each (positions 0, 1, 2 and 3n, 3n+1, 3n+2).
Layout1d split_layout(int n) {
  const int block = 3 * n;
  Layout1d l{
      FftLines{2 * block, 3, block, 3, 1}, 2L * block, {0, 1, 2, block, block + 1, block + 2}, 3};
  return l;
}

// Transforms random lines with cmplft and compares every line at the given output
// indices (all when empty) with the direct sum. Returns the largest relative error.
double check_cmplft(int n, const Layout1d& lay, bool interleaved, const std::vector<long>& ks,
                    std::mt19937& rng) {
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  const long reals = interleaved ? lay.size + 1 : lay.size;
  std::vector<float> xs(static_cast<std::size_t>(reals)), ys(static_cast<std::size_t>(reals));
  for (auto& v : xs) v = u(rng);
  for (auto& v : ys) v = u(rng);
  std::vector<float> x0 = xs, y0 = ys;
  float* x = xs.data();
  float* y = interleaved ? xs.data() + 1 : ys.data();
  const float* xin = x0.data();
  const float* yin = interleaved ? x0.data() + 1 : y0.data();

  EXPECT_TRUE(cmplft(x, y, n, lay.d).ok());

  std::vector<char> on_line(static_cast<std::size_t>(reals), 0);
  double worst = 0.0;
  const DirectDft direct_dft(n);
  for (long s : lay.start) {
    std::vector<cd> in(static_cast<std::size_t>(n));
    for (long t = 0; t < n; ++t) {
      long p = s + t * lay.step;
      in[static_cast<std::size_t>(t)] = cd(xin[p], yin[p]);
      on_line[static_cast<std::size_t>(p)] = 1;
      if (interleaved) on_line[static_cast<std::size_t>(p + 1)] = 1;
    }
    std::vector<cd> got, ref;
    const long count = ks.empty() ? n : static_cast<long>(ks.size());
    for (long i = 0; i < count; ++i) {
      long k = ks.empty() ? i : ks[static_cast<std::size_t>(i)];
      long p = s + k * lay.step;
      got.emplace_back(x[p], y[p]);
      ref.push_back(direct_dft(in, k));
    }
    worst = std::max(worst, rel_error(got, ref));
  }
  for (std::size_t p = 0; p < on_line.size(); ++p) {
    if (on_line[p]) continue;
    EXPECT_EQ(xs[p], x0[p]) << "position " << p << " off the lines changed";
    if (!interleaved) {
      EXPECT_EQ(ys[p], y0[p]) << "position " << p << " off the lines changed";
    }
  }
  return worst;
}

TEST(Cmplft, MatchesDirectDftForEveryLengthUpTo512) {
  std::mt19937 rng(12345);
  int lengths = 0;
  for (int n = 2; n <= 512; ++n) {
    if (!factors_up_to_19(n)) continue;
    ++lengths;
    SCOPED_TRACE("N = " + std::to_string(n));
    EXPECT_LT(check_cmplft(n, rows_layout(n), true, {}, rng), tolerance(n)) << "rows";
    EXPECT_LT(check_cmplft(n, columns_layout(n), true, {}, rng), tolerance(n)) << "columns";
    EXPECT_LT(check_cmplft(n, split_layout(n), false, {}, rng), tolerance(n)) << "split";
  }
  EXPECT_GT(lengths, 200);
}

// Long transforms, beyond the twiddles held per call, checked at a sample of indices.
TEST(Cmplft, LongLengthsAtSampledIndices) {
  const int kLengths[] = {4199, 6300, 16384, 30030};
  std::mt19937 rng(777);
  for (int n : kLengths) {
    SCOPED_TRACE("N = " + std::to_string(n));
    std::vector<long> ks = {0, 1, 2, n / 2, n - 1};
    std::uniform_int_distribution<long> pick(0, n - 1);
    for (int i = 0; i < 20; ++i) ks.push_back(pick(rng));
    EXPECT_LT(check_cmplft(n, columns_layout(n), true, ks, rng), tolerance(n)) << "columns";
    EXPECT_LT(check_cmplft(n, split_layout(n), false, ks, rng), tolerance(n)) << "split";
  }
}

TEST(Cmplft, LengthsOneAndTwo) {
  float a[4] = {1.5f, -2.0f, 0.25f, 4.0f};
  EXPECT_TRUE(cmplft(a, a + 1, 1, FftLines{2, 2, 2, 2, 2}).ok());
  EXPECT_EQ(a[0], 1.5f);
  EXPECT_EQ(a[1], -2.0f);
  EXPECT_TRUE(cmplft(a, a + 1, 2, FftLines{4, 2, 4, 2, 2}).ok());
  EXPECT_EQ(a[0], 1.75f);
  EXPECT_EQ(a[1], 2.0f);
  EXPECT_EQ(a[2], 1.25f);
  EXPECT_EQ(a[3], -6.0f);
}

TEST(Srfp, FactorsAndPasses) {
  struct Case {
    int n;
    FftPlan::Status status;
    std::vector<int> passes;
  };
  const Case kCases[] = {
      {2, FftPlan::kOk, {2}},
      {16, FftPlan::kOk, {8, 2}},
      {96, FftPlan::kOk, {8, 3, 4}},  // 2 2 | 2 3 | 2 2
      {38, FftPlan::kOk, {2, 19}},
      {360, FftPlan::kOk, {3, 4, 5, 2, 3}},  // 3 2 | 2 5 | 2 3
      {1 << 14, FftPlan::kOk, {8, 8, 8, 8, 4}},
      {46, FftPlan::kLargestFactor, {}},
      {1 << 15, FftPlan::kFactorCount, {}},
      // 2^13 * 3^2: thirteen factors of 2, then the square of 3 would make fifteen.
      {73728, FftPlan::kFactorCount, {}},
      // 2^12 * 3^2 makes exactly fourteen.
      {36864, FftPlan::kOk, {3, 8, 8, 8, 8, 3}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("N = " + std::to_string(c.n));
    FftPlan plan = srfp(c.n);
    EXPECT_EQ(plan.status, c.status);
    if (c.status != FftPlan::kOk) continue;
    EXPECT_EQ(std::vector<int>(plan.pass, plan.pass + plan.npass), c.passes);
  }
}

// A length with a prime factor above 19 or with more than 14 factors leaves the data as
// they are and is named in the status, by either transform.
TEST(Cmplft, InvalidLengthsAreNamedInTheStatus) {
  struct Case {
    int n;
    FftStatus::Fault fault;
  };
  const Case kCases[] = {{46, FftStatus::kLargestFactor},
                         {23 * 29, FftStatus::kLargestFactor},
                         {1 << 15, FftStatus::kFactorCount},
                         {73728, FftStatus::kFactorCount}};
  for (const Case& k : kCases) {
    SCOPED_TRACE("N = " + std::to_string(k.n));
    std::vector<float> a(2 * static_cast<std::size_t>(k.n), 1.0f);
    for (bool hermitian : {false, true}) {
      const FftLines d{2 * k.n, 2, 2 * k.n, 2, 2};
      const FftStatus st = hermitian ? hermft(a.data(), a.data() + 1, k.n, d)
                                     : cmplft(a.data(), a.data() + 1, k.n, d);
      EXPECT_FALSE(st.ok());
      EXPECT_EQ(st.fault, k.fault);
      EXPECT_EQ(st.n, k.n);
      EXPECT_EQ(st.transfer_errors, 0);
    }
    for (float v : a) ASSERT_EQ(v, 1.0f);
  }
}

TEST(Mdftkd, RadixWithoutKernelIsATransferError) {
  FftPlan plan = srfp(6);
  plan.npass = 1;
  plan.pass[0] = 6;
  float a[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const FftStatus st = mdftkd(plan, a, a + 1, FftLines{12, 2, 12, 2, 2});
  EXPECT_EQ(st.fault, FftStatus::kOk);
  EXPECT_EQ(st.transfer_errors, 1);
  EXPECT_FALSE(st.ok());
  EXPECT_EQ(a[0], 1.0f);
  EXPECT_EQ(a[11], 12.0f);
}

// r(t) = sum over h = 0..2n-1 of F(h) exp(-2 pi i h t / (2n)), F(2n - h) = conj F(h).
std::vector<double> direct_hermitian(const std::vector<cd>& f, int n) {
  std::vector<double> r(2 * static_cast<std::size_t>(n));
  const double w = -std::acos(-1.0) / n;
  for (long t = 0; t < 2 * n; ++t) {
    cd sum = 0.0;
    for (long h = 0; h < 2 * n; ++h) {
      cd fh = h <= n ? f[static_cast<std::size_t>(h)]
                     : std::conj(f[static_cast<std::size_t>(2 * n - h)]);
      sum += fh * std::polar(1.0, w * static_cast<double>((h * t) % (2 * n)));
    }
    r[static_cast<std::size_t>(t)] = sum.real();
  }
  return r;
}

TEST(Hermft, MatchesDirectHermitianSum) {
  const int kLengths[] = {1, 2, 3, 4, 5, 7, 8, 12, 15, 16, 30, 45, 48, 50, 72, 96, 125};
  std::mt19937 rng(99);
  for (int n : kLengths) {
    SCOPED_TRACE("N = " + std::to_string(n));
    // Three rows of 2n reals with one complex value of padding between them.
    const int ls = 2 * n + 2, nrow = 3;
    std::vector<float> a(static_cast<std::size_t>(ls * nrow), 0.0f);
    std::vector<std::vector<cd>> coef(nrow);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int row = 0; row < nrow; ++row) {
      float* p = a.data() + row * ls;
      for (int i = 0; i < 2 * n; ++i) p[i] = u(rng);
      p[2 * n] = 9.0f;  // padding
      // Slot 0 holds F(0) and F(n), both real.
      auto& f = coef[static_cast<std::size_t>(row)];
      f.assign(static_cast<std::size_t>(n) + 1, 0.0);
      f[0] = p[0];
      f[static_cast<std::size_t>(n)] = p[1];
      for (int h = 1; h < n; ++h) f[static_cast<std::size_t>(h)] = cd(p[2 * h], p[2 * h + 1]);
    }
    EXPECT_TRUE(
        hermft(a.data(), a.data() + 1, n, FftLines{ls * nrow, 2, ls * nrow, ls * nrow, ls}).ok());
    for (int row = 0; row < nrow; ++row) {
      std::vector<double> r = direct_hermitian(coef[static_cast<std::size_t>(row)], n);
      double num = 0.0, den = 0.0;
      for (int t = 0; t < 2 * n; ++t) {
        double d = static_cast<double>(a[static_cast<std::size_t>(row * ls + t)]) -
                   r[static_cast<std::size_t>(t)];
        num += d * d;
        den += r[static_cast<std::size_t>(t)] * r[static_cast<std::size_t>(t)];
      }
      EXPECT_LT(std::sqrt(num / den), tolerance(2 * n)) << "row " << row;
      EXPECT_EQ(a[static_cast<std::size_t>(row * ls + 2 * n)], 9.0f);
      EXPECT_EQ(a[static_cast<std::size_t>(row * ls + 2 * n + 1)], 0.0f);
    }
  }
}

}  // namespace
}  // namespace zent

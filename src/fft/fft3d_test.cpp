// The three-dimensional transforms against direct triple sums in double precision.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fft/fft.h"

namespace zent {
namespace {

using cd = std::complex<double>;

// C++ keeps the sign of the dividend in %, so -1 % 6 is -1; adding n and reducing again gives 5.
// The result lies in 0..n-1 for any positive n, which lets signed indices address grid rows.
int wrap(int i, int n) { return ((i % n) + n) % n; }

// exp(-2 pi i (h x / nx + k y / ny + l z / nz))
cd phase(const Fft3do& g, int h, int k, int l, int x, int y, int z) {
  const double two_pi = 2.0 * std::acos(-1.0);
  // Each product is reduced modulo its grid size first, so a fraction stays in [0, 1). Dropping
  // whole turns leaves the exponential unchanged: h = -1, x = 1, nx = 8 gives 7/8 instead of -1/8.
  double f = static_cast<double>(wrap(h * x, g.nxfft)) / g.nxfft +
             static_cast<double>(wrap(k * y, g.nyfft)) / g.nyfft +
             static_cast<double>(wrap(l * z, g.nzfft)) / g.nzfft;
  return std::polar(1.0, -two_pi * f);
}

// One coefficient with signed indices. Its Friedel mate, conj(c) at (-h, -k, -l), is implied and
// not listed.
struct Coef {
  int h, k, l;
  cd c;
};

// Random coefficients of a real map in the index box |h| <= mh, |k| <= mk, |l| <= ml,
// listed with h >= 0 and, in the plane h = 0, one member of every Friedel pair; C(0,0,0)
// is real.
std::vector<Coef> friedel_half(int mh, int mk, int ml, std::mt19937& rng) {
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<Coef> out;
  for (int h = 0; h <= mh; ++h)
    for (int k = -mk; k <= mk; ++k)
      for (int l = -ml; l <= ml; ++l) {
        // In the plane h = 0 both (0, k, l) and (0, -k, -l) come up in the loops, and they must be
        // conjugates, so only one may be drawn at random. With mk = ml = 1 this keeps 5 of the 9
        // index pairs.
        if (h == 0 && (k < 0 || (k == 0 && l < 0))) continue;
        cd c(u(rng), u(rng));
        // The origin is its own mate, so it has to equal its own conjugate.
        if (h == 0 && k == 0 && l == 0) c = c.real();
        out.push_back({h, k, l, c});
      }
  return out;
}

// Puts the coefficients on the half-complex layout, with both Friedel mates of the
// plane h = 0.
void put_half_complex(const Fft3do& g, const std::vector<Coef>& cs, std::vector<float>& a) {
  auto slot = [&](int h, int k, int l, cd c) {
    // A row holds nxfft floats, that is nxfft/2 complex slots, so h sits at float 2h and must stay
    // below nxfft/2. Negative k and l count back from the end: on the 8x6x12 grid (1, -1, -1) goes
    // to 8 * (5 + 6 * 11) + 2 = 570.
    std::size_t at =
        static_cast<std::size_t>(g.nxfft * (wrap(k, g.nyfft) + g.nyfft * wrap(l, g.nzfft)) + 2 * h);
    a[at] = static_cast<float>(c.real());
    a[at + 1] = static_cast<float>(c.imag());
  };
  for (const Coef& c : cs) {
    slot(c.h, c.k, c.l, c.c);
    // Mates with h > 0 fall outside the stored half, but the plane h = 0 is stored whole. Without
    // its mates the slot h = 0 would not become real after the z and y passes, and hermft would
    // read the leftover imaginary part as the coefficient of h = nx/2. For the origin this
    // rewrites the same slot with the same value.
    if (c.h == 0) slot(0, -c.k, -c.l, std::conj(c.c));
  }
}

// rho(x) = sum over the coefficients and their Friedel mates.
double direct_map(const Fft3do& g, const std::vector<Coef>& cs, int x, int y, int z) {
  double sum = 0.0;
  for (const Coef& c : cs) {
    // A coefficient and its mate contribute complex conjugates, so the pair adds up to twice the
    // real part. The origin has no separate mate and counts once.
    double term = (c.c * phase(g, c.h, c.k, c.l, x, y, z)).real();
    bool self_mate = c.h == 0 && c.k == 0 && c.l == 0;
    sum += self_mate ? term : 2.0 * term;
  }
  return sum;
}

TEST(Fft3dd, MatchesDirectSumOverTheIndexBox) {
  struct Case {
    Fft3do grid;
  };
  // Grid sizes with odd and even halves; boxes pruned below the grid's limit, and full.
  const Case kCases[] = {
      {{6, 10, 4, 1, 2, 1}},   {{8, 6, 12, 3, 2, 5}}, {{10, 12, 6, 2, 5, 2}},
      {{18, 10, 14, 4, 1, 3}}, {{2, 4, 6, 0, 1, 2}},
  };
  std::mt19937 rng(4242);
  for (const Case& t : kCases) {
    const Fft3do& g = t.grid;
    SCOPED_TRACE("grid " + std::to_string(g.nxfft) + "x" + std::to_string(g.nyfft) + "x" +
                 std::to_string(g.nzfft) + " box " + std::to_string(g.mhfft) + "," +
                 std::to_string(g.mkfft) + "," + std::to_string(g.mlfft));
    std::vector<Coef> cs = friedel_half(g.mhfft, g.mkfft, g.mlfft, rng);
    std::vector<float> a(static_cast<std::size_t>(g.nxfft * g.nyfft * g.nzfft), 0.0f);
    put_half_complex(g, cs, a);
    ASSERT_TRUE(fft3dd(g, a).ok());
    double num = 0.0, den = 0.0;
    for (int z = 0; z < g.nzfft; ++z)
      for (int y = 0; y < g.nyfft; ++y)
        for (int x = 0; x < g.nxfft; ++x) {
          double ref = direct_map(g, cs, x, y, z);
          double got =
              static_cast<double>(a[static_cast<std::size_t>(x + g.nxfft * (y + g.nyfft * z))]);
          num += (got - ref) * (got - ref);
          den += ref * ref;
        }
    EXPECT_LT(std::sqrt(num / den), 5e-6);
  }
}

TEST(Fft3dd, SingleCoefficients) {
  const Fft3do g{8, 6, 4, 2, 1, 1};
  const int nx = 8, m = 8 * 6 * 4;
  std::vector<float> a(m, 0.0f);
  a[0] = 1.0f;  // C(0,0,0) = 1
  ASSERT_TRUE(fft3dd(g, a).ok());
  for (int i = 0; i < m; ++i) EXPECT_NEAR(a[static_cast<std::size_t>(i)], 1.0f, 1e-6f) << i;
  std::fill(a.begin(), a.end(), 0.0f);
  a[2] = 1.0f;  // C(1,0,0) = 1
  ASSERT_TRUE(fft3dd(g, a).ok());
  for (int i = 0; i < m; ++i) {
    float want = 2.0f * std::cos(6.2831853f * static_cast<float>(i % nx) / nx);
    EXPECT_NEAR(a[static_cast<std::size_t>(i)], want, 1e-5f) << i;
  }
}

// G(h, k, l) = sum over the grid of A(x, y, z) exp(-2 pi i (hx/nx + ky/ny + lz/nz)).
TEST(Fft3di, MatchesDirectSum) {
  const Fft3do kGrids[] = {
      {5, 3, 7, 0, 0, 0}, {4, 6, 8, 0, 0, 0}, {6, 1, 10, 0, 0, 0}, {9, 10, 2, 0, 0, 0}};
  std::mt19937 rng(31);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (const Fft3do& g : kGrids) {
    SCOPED_TRACE("grid " + std::to_string(g.nxfft) + "x" + std::to_string(g.nyfft) + "x" +
                 std::to_string(g.nzfft));
    const int m = g.nxfft * g.nyfft * g.nzfft;
    std::vector<float> a(2 * static_cast<std::size_t>(m));
    for (auto& v : a) v = u(rng);
    const std::vector<float> in = a;
    ASSERT_TRUE(fft3di(g, a).ok());
    double num = 0.0, den = 0.0;
    for (int l = 0; l < g.nzfft; ++l)
      for (int k = 0; k < g.nyfft; ++k)
        for (int h = 0; h < g.nxfft; ++h) {
          cd ref = 0.0;
          for (int z = 0; z < g.nzfft; ++z)
            for (int y = 0; y < g.nyfft; ++y)
              for (int x = 0; x < g.nxfft; ++x) {
                std::size_t at = 2 * static_cast<std::size_t>(x + g.nxfft * (y + g.nyfft * z));
                ref += cd(in[at], in[at + 1]) * phase(g, h, k, l, x, y, z);
              }
          std::size_t at = 2 * static_cast<std::size_t>(h + g.nxfft * (k + g.nyfft * l));
          num += std::norm(cd(a[at], a[at + 1]) - ref);
          den += std::norm(ref);
        }
    EXPECT_LT(std::sqrt(num / den), 5e-6);
  }
}

TEST(Fft3di, SinglePointGivesPhaseRamp) {
  const Fft3do g{6, 4, 10, 0, 0, 0};
  std::vector<float> a(2 * 6 * 4 * 10, 0.0f);
  a[2] = 1.0f;  // the point (1, 0, 0)
  ASSERT_TRUE(fft3di(g, a).ok());
  for (int l = 0; l < 10; ++l)
    for (int k = 0; k < 4; ++k)
      for (int h = 0; h < 6; ++h) {
        std::size_t at = 2 * static_cast<std::size_t>(h + 6 * (k + 4 * l));
        EXPECT_NEAR(a[at], std::cos(6.2831853f * static_cast<float>(h) / 6.0f), 1e-6f);
        EXPECT_NEAR(a[at + 1], -std::sin(6.2831853f * static_cast<float>(h) / 6.0f), 1e-6f);
      }
}

// Transforming twice gives the grid reflected through the origin times the number of
// points. The grid is large enough for the lines of one pass to fall into several
// groups.
TEST(Fft3di, TwiceGivesReflectedGrid) {
  const Fft3do kGrids[] = {{20, 18, 30, 0, 0, 0}, {96, 10, 6, 0, 0, 0}, {7, 13, 34, 0, 0, 0}};
  std::mt19937 rng(8);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (const Fft3do& g : kGrids) {
    SCOPED_TRACE("grid " + std::to_string(g.nxfft) + "x" + std::to_string(g.nyfft) + "x" +
                 std::to_string(g.nzfft));
    const int m = g.nxfft * g.nyfft * g.nzfft;
    std::vector<float> a(2 * static_cast<std::size_t>(m) + 3, 0.0f);
    for (std::size_t i = 0; i < 2 * static_cast<std::size_t>(m); ++i) a[i] = u(rng);
    const std::vector<float> in = a;
    ASSERT_TRUE(fft3di(g, a).ok());
    ASSERT_TRUE(fft3di(g, a).ok());
    double num = 0.0, den = 0.0;
    for (int z = 0; z < g.nzfft; ++z)
      for (int y = 0; y < g.nyfft; ++y)
        for (int x = 0; x < g.nxfft; ++x) {
          std::size_t at = 2 * static_cast<std::size_t>(x + g.nxfft * (y + g.nyfft * z));
          std::size_t from = 2 * static_cast<std::size_t>(
                                     wrap(-x, g.nxfft) +
                                     g.nxfft * (wrap(-y, g.nyfft) + g.nyfft * wrap(-z, g.nzfft)));
          cd want = cd(in[from], in[from + 1]) * static_cast<double>(m);
          num += std::norm(cd(a[at], a[at + 1]) - want);
          den += std::norm(want);
        }
    EXPECT_LT(std::sqrt(num / den), 5e-6);
    for (std::size_t i = 2 * static_cast<std::size_t>(m); i < a.size(); ++i) EXPECT_EQ(a[i], 0.0f);
  }
}

// A grid length the transform cannot take leaves the grid as it is and is named in the
// status, whichever axis it lies along.
TEST(Fft3di, InvalidGridIsNamedInTheStatus) {
  const Fft3do kGrids[] = {{46, 4, 4, 0, 0, 0}, {4, 46, 4, 0, 0, 0}, {4, 4, 46, 0, 0, 0}};
  for (const Fft3do& g : kGrids) {
    SCOPED_TRACE(std::to_string(g.nxfft) + "x" + std::to_string(g.nyfft) + "x" +
                 std::to_string(g.nzfft));
    std::vector<float> a(2 * 46 * 4 * 4, 0.0f);
    const FftStatus st = fft3di(g, a);
    EXPECT_EQ(st.fault, FftStatus::kLargestFactor);
    EXPECT_EQ(st.n, 46);
    EXPECT_EQ(st.transfer_errors, 0);
  }
  std::vector<float> a(46 * 4 * 4, 0.0f);
  const FftStatus st = fft3dd(Fft3do{4, 4, 46, 1, 1, 1}, a);
  EXPECT_EQ(st.fault, FftStatus::kLargestFactor);
  EXPECT_EQ(st.n, 46);
}

}  // namespace
}  // namespace zent

namespace zent {
namespace {

// Hands out the pieces of a pass last first, and on threads of their own, to show that
// the values do not depend on how the pieces are shared out.
void backwards(std::size_t count, std::size_t, const std::function<void(std::size_t)>& task) {
  for (std::size_t i = count; i-- > 0;) task(i);
}
void on_threads(std::size_t count, std::size_t, const std::function<void(std::size_t)>& task) {
  std::vector<std::thread> pool;
  for (std::size_t t = 0; t < 3; ++t)
    pool.emplace_back([&, t] {
      for (std::size_t i = t; i < count; i += 3) task(i);
    });
  for (std::thread& t : pool) t.join();
}

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The transforms of the structure factors and the derivative maps: each pass shared out
// as pieces in any order gives the serial transform to the bit; the transform of the
// index box gives its coefficients (rows of zeros skipped, equal but for the sign of a
// zero); the map finished only on marked rows gives those rows.
TEST(Fft3d, PiecesInAnyOrderAndPrunedTransformsKeepTheValues) {
  struct Case {
    const char* name;
    int n[3], m[3];
  };
  const Case kCases[] = {{"small box", {12, 10, 18}, {3, 2, 4}},
                         {"box to the edge", {16, 12, 10}, {7, 5, 4}},
                         {"odd sections", {20, 18, 15}, {6, 8, 7}}};
  const FftTasks kTasks[] = {FftTasks{}, FftTasks{backwards}, FftTasks{on_threads}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Fft3do g;
    g.nxfft = c.n[0];
    g.nyfft = c.n[1];
    g.nzfft = c.n[2];
    g.mhfft = c.m[0];
    g.mkfft = c.m[1];
    g.mlfft = c.m[2];
    const std::size_t m = static_cast<std::size_t>(c.n[0] * c.n[1] * c.n[2]);
    const auto nx = static_cast<std::size_t>(c.n[0]), ny = static_cast<std::size_t>(c.n[1]);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);

    // A density: real parts, with a third of the rows and one whole section zero.
    std::vector<float> rho(2 * m, 0.0f);
    for (std::size_t r = 0; r < ny * static_cast<std::size_t>(c.n[2]); ++r) {
      if (r % 3 == 1 || r / ny == 2) continue;
      for (std::size_t x = 0; x < nx; ++x) rho[2 * (r * nx + x)] = u(rng);
    }
    std::vector<float> full = rho;
    ASSERT_TRUE(fft3di(g, full).ok());
    for (const FftTasks& tasks : kTasks) {
      std::vector<float> a = rho;
      ASSERT_TRUE(fft3di(g, a, tasks, false).ok());
      EXPECT_EQ(0, std::memcmp(a.data(), full.data(), a.size() * sizeof(float)));
      std::vector<float> b = rho;
      ASSERT_TRUE(fft3di(g, b, tasks, true).ok());
      int compared = 0;
      for (int l = 0; l < c.n[2]; ++l)
        for (int k = -c.m[1]; k <= c.m[1]; ++k)
          for (int h = 0; h <= c.m[0]; ++h) {
            const std::size_t at =
                2 * (static_cast<std::size_t>(h) + nx * (static_cast<std::size_t>(wrap(k, c.n[1])) +
                                                         ny * static_cast<std::size_t>(l)));
            EXPECT_EQ(b[at], full[at]);
            EXPECT_EQ(b[at + 1], full[at + 1]);
            ++compared;
          }
      EXPECT_GT(compared, 0);
    }

    // Coefficients of a real map, and every other row marked (two sections none).
    std::vector<float> coef(m, 0.0f);
    put_half_complex(g, friedel_half(c.m[0], c.m[1], c.m[2], rng), coef);
    std::vector<float> map = coef;
    ASSERT_TRUE(fft3dd(g, map).ok());
    std::vector<unsigned char> rows(ny * static_cast<std::size_t>(c.n[2]), 0);
    for (std::size_t r = 0; r < rows.size(); ++r)
      rows[r] = r % 2 == 0 && r / ny != 1 && r / ny != 4 ? 1 : 0;
    for (const FftTasks& tasks : kTasks) {
      std::vector<float> a = coef;
      ASSERT_TRUE(fft3dd(g, a, tasks).ok());
      EXPECT_EQ(0, std::memcmp(a.data(), map.data(), a.size() * sizeof(float)));
      std::vector<float> b = coef;
      ASSERT_TRUE(fft3dd(g, b, tasks, rows).ok());
      for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t x = 0; x < nx && rows[r]; ++x)
          EXPECT_TRUE(same_bits(b[r * nx + x], map[r * nx + x])) << "row " << r << " x " << x;
    }
  }
}

// A length the transform cannot take stops a shared-out pass before it touches the data,
// as it stops the serial transform.
TEST(Fft3d, BadLengthStopsThePiecesAsTheSerialTransform) {
  Fft3do g;
  g.nxfft = 8;
  g.nyfft = 46;  // 2 x 23
  g.nzfft = 6;
  g.mhfft = 2;
  g.mkfft = 3;
  g.mlfft = 2;
  std::vector<float> a(2 * 8 * 46 * 6, 1.0f), b = a, c = a, d = a;
  const FftStatus serial = fft3dd(g, a);
  const FftStatus shared = fft3dd(g, b, FftTasks{on_threads});
  EXPECT_EQ(shared.fault, serial.fault);
  EXPECT_EQ(shared.n, 46);
  EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() / 2 * sizeof(float)));
  const FftStatus full = fft3di(g, c);
  const FftStatus box = fft3di(g, d, FftTasks{on_threads}, true);
  EXPECT_EQ(box.fault, full.fault);
  EXPECT_EQ(box.n, 46);
  EXPECT_EQ(0, std::memcmp(c.data(), d.data(), c.size() * sizeof(float)));
}

}  // namespace
}  // namespace zent

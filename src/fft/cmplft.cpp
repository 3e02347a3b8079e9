// The mixed-radix complex DFT of one dimension of multi-dimensional data.
//
// Decimation in frequency after Singleton (1969, IEEE Trans. Audio Electroacoust. 17,
// 93-103): the length is split into prime factors arranged as a palindrome (square
// factors outside, single factors in the middle); every pass of radix f combines f
// points a block-length apart with a DFT of length f and a twiddle factor, and a final
// in-place digit-reversal permutation restores natural order. Runs of factor 2 are
// done as passes of radix 8 and 4 that store their outputs as the radix-2 passes they
// replace would, so the permutation always works on prime digits.
//
// The lines of a call are independent; they are transformed in groups small enough to
// stay in cache through all passes and the permutation, the loops over the lines of a
// group innermost (vectorized when the lines lie side by side; other groups go through
// a fixed work area, see WorkArea). The arithmetic of every point is that of one pass
// after another, whatever the grouping.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "fft/fft.h"

// The loops over the lines of a group carry no dependence from one line to the next.
#if defined(__clang__)
#define ZENT_LINES_INDEPENDENT _Pragma("clang loop vectorize(assume_safety)")
#else
#define ZENT_LINES_INDEPENDENT _Pragma("GCC ivdep")
#endif

namespace zent {

namespace {

constexpr float kTwoPi = 6.283185f;
constexpr float kSin60 = 0.8660254f;
constexpr float kCos72 = 0.309017f;
constexpr float kCos144 = -0.809017f;
constexpr float kSin72 = 0.9510565f;
constexpr float kSin144 = 0.5877852f;
constexpr float kRoot2Half = 0.70710677f;

// Points of one group of lines kept together through all passes (complex values).
constexpr long kGroupPoints = 4096;
// Twiddle factors held for one call; longer transforms compute them as they go.
constexpr long kTwiddleCap = 8192;

// ---------------------------------------------------------------------------
// A group of lines: nl lines starting at x + g*ls (and y + g*ls), point t of a line
// at offset t*d2. Two forms: any strides, and interleaved complex lines side by side
// (y = x + 1, ls = 2), whose inner loops run over contiguous memory.

struct SplitLines {
  float* x;
  float* y;
  long d2;
  long ls;
  int nl;
  float* xp(long t) const { return x + t * d2; }
  float* yp(long t) const { return y + t * d2; }
  long stride() const { return ls; }
};

struct PairedLines {
  float* x;
  long d2;
  int nl;
  float* xp(long t) const { return x + t * d2; }
  float* yp(long t) const { return x + t * d2 + 1; }
  static constexpr long stride() { return 2; }
};

// (re, im) <- (re, im) * (c - i s), the twiddle exp(-i angle).
inline void twiddle(float& re, float& im, float c, float s) {
  float t = re * c + im * s;
  im = im * c - re * s;
  re = t;
}

// Twiddles of one j: w[r - 1] = exp(-2 pi i r j / (f L)) as cosine and sine.
struct Twiddles {
  const float* c;
  const float* s;
};

// ---------------------------------------------------------------------------
// Radix kernels. Points t0 + r*L, r = 0..f-1; output r multiplied by the r-th twiddle
// (skipped for j = 0, where all twiddles are 1: kUnit).

template <bool kUnit, class Lines>
void r2cftk(const Lines& ln, long t0, long len, Twiddles w) {
  float *x0 = ln.xp(t0), *y0 = ln.yp(t0);
  float *x1 = ln.xp(t0 + len), *y1 = ln.yp(t0 + len);
  const long s = ln.stride();
  const float c1 = w.c[0], s1 = w.s[0];
  ZENT_LINES_INDEPENDENT
  for (int g = 0; g < ln.nl; ++g) {
    long q = g * s;
    float ar = x0[q], ai = y0[q], br = x1[q], bi = y1[q];
    x0[q] = ar + br;
    y0[q] = ai + bi;
    float dr = ar - br, di = ai - bi;
    if constexpr (!kUnit) twiddle(dr, di, c1, s1);
    x1[q] = dr;
    y1[q] = di;
  }
}

template <bool kUnit, class Lines>
void r3cftk(const Lines& ln, long t0, long len, Twiddles w) {
  float *x0 = ln.xp(t0), *y0 = ln.yp(t0);
  float *x1 = ln.xp(t0 + len), *y1 = ln.yp(t0 + len);
  float *x2 = ln.xp(t0 + 2 * len), *y2 = ln.yp(t0 + 2 * len);
  const long s = ln.stride();
  ZENT_LINES_INDEPENDENT
  for (int g = 0; g < ln.nl; ++g) {
    long q = g * s;
    float ar = x0[q], ai = y0[q];
    float sr = x1[q] + x2[q], si = y1[q] + y2[q];
    float tr = kSin60 * (x1[q] - x2[q]), ti = kSin60 * (y1[q] - y2[q]);
    float mr = ar - 0.5f * sr, mi = ai - 0.5f * si;
    x0[q] = ar + sr;
    y0[q] = ai + si;
    // outputs 1 and 2: m -/+ i t
    float o1r = mr + ti, o1i = mi - tr;
    float o2r = mr - ti, o2i = mi + tr;
    if constexpr (!kUnit) {
      twiddle(o1r, o1i, w.c[0], w.s[0]);
      twiddle(o2r, o2i, w.c[1], w.s[1]);
    }
    x1[q] = o1r;
    y1[q] = o1i;
    x2[q] = o2r;
    y2[q] = o2i;
  }
}

// Radix 4, outputs stored in the order of two radix-2 passes: output k at point
// t0 + bitrev2(k)*L.
template <bool kUnit, class Lines>
void r4cftk(const Lines& ln, long t0, long len, Twiddles w) {
  float *x0 = ln.xp(t0), *y0 = ln.yp(t0);
  float *x1 = ln.xp(t0 + len), *y1 = ln.yp(t0 + len);
  float *x2 = ln.xp(t0 + 2 * len), *y2 = ln.yp(t0 + 2 * len);
  float *x3 = ln.xp(t0 + 3 * len), *y3 = ln.yp(t0 + 3 * len);
  const long s = ln.stride();
  ZENT_LINES_INDEPENDENT
  for (int g = 0; g < ln.nl; ++g) {
    long q = g * s;
    float ar = x0[q] + x2[q], ai = y0[q] + y2[q];
    float br = x0[q] - x2[q], bi = y0[q] - y2[q];
    float cr = x1[q] + x3[q], ci = y1[q] + y3[q];
    float dr = x1[q] - x3[q], di = y1[q] - y3[q];
    float o0r = ar + cr, o0i = ai + ci;
    float o2r = ar - cr, o2i = ai - ci;
    float o1r = br + di, o1i = bi - dr;  // b - i d
    float o3r = br - di, o3i = bi + dr;  // b + i d
    if constexpr (!kUnit) {
      twiddle(o1r, o1i, w.c[0], w.s[0]);
      twiddle(o2r, o2i, w.c[1], w.s[1]);
      twiddle(o3r, o3i, w.c[2], w.s[2]);
    }
    x0[q] = o0r;
    y0[q] = o0i;
    x1[q] = o2r;
    y1[q] = o2i;
    x2[q] = o1r;
    y2[q] = o1i;
    x3[q] = o3r;
    y3[q] = o3i;
  }
}

template <bool kUnit, class Lines>
void r5cftk(const Lines& ln, long t0, long len, Twiddles w) {
  float *x0 = ln.xp(t0), *y0 = ln.yp(t0);
  float *x1 = ln.xp(t0 + len), *y1 = ln.yp(t0 + len);
  float *x2 = ln.xp(t0 + 2 * len), *y2 = ln.yp(t0 + 2 * len);
  float *x3 = ln.xp(t0 + 3 * len), *y3 = ln.yp(t0 + 3 * len);
  float *x4 = ln.xp(t0 + 4 * len), *y4 = ln.yp(t0 + 4 * len);
  const long s = ln.stride();
  ZENT_LINES_INDEPENDENT
  for (int g = 0; g < ln.nl; ++g) {
    long q = g * s;
    float ar = x0[q], ai = y0[q];
    float p1r = x1[q] + x4[q], p1i = y1[q] + y4[q];
    float m1r = x1[q] - x4[q], m1i = y1[q] - y4[q];
    float p2r = x2[q] + x3[q], p2i = y2[q] + y3[q];
    float m2r = x2[q] - x3[q], m2i = y2[q] - y3[q];
    x0[q] = ar + p1r + p2r;
    y0[q] = ai + p1i + p2i;
    // outputs 1, 4: a + c72 p1 + c144 p2 -/+ i (s72 m1 + s144 m2)
    float ur = ar + kCos72 * p1r + kCos144 * p2r, ui = ai + kCos72 * p1i + kCos144 * p2i;
    float vr = kSin72 * m1r + kSin144 * m2r, vi = kSin72 * m1i + kSin144 * m2i;
    // outputs 2, 3: a + c144 p1 + c72 p2 -/+ i (s144 m1 - s72 m2)
    float er = ar + kCos144 * p1r + kCos72 * p2r, ei = ai + kCos144 * p1i + kCos72 * p2i;
    float fr = kSin144 * m1r - kSin72 * m2r, fi = kSin144 * m1i - kSin72 * m2i;
    float o1r = ur + vi, o1i = ui - vr;
    float o4r = ur - vi, o4i = ui + vr;
    float o2r = er + fi, o2i = ei - fr;
    float o3r = er - fi, o3i = ei + fr;
    if constexpr (!kUnit) {
      twiddle(o1r, o1i, w.c[0], w.s[0]);
      twiddle(o2r, o2i, w.c[1], w.s[1]);
      twiddle(o3r, o3i, w.c[2], w.s[2]);
      twiddle(o4r, o4i, w.c[3], w.s[3]);
    }
    x1[q] = o1r;
    y1[q] = o1i;
    x2[q] = o2r;
    y2[q] = o2i;
    x3[q] = o3r;
    y3[q] = o3i;
    x4[q] = o4r;
    y4[q] = o4i;
  }
}

// Radix 8, outputs stored in the order of three radix-2 passes: output k at point
// t0 + bitrev3(k)*L. Even outputs are the length-4 DFT of a(r) + a(r+4), odd ones that
// of (a(r) - a(r+4)) exp(-2 pi i r / 8).
template <bool kUnit, class Lines>
void r8cftk(const Lines& ln, long t0, long len, Twiddles w) {
  float* xs[8];
  float* ys[8];
  for (int r = 0; r < 8; ++r) {
    xs[r] = ln.xp(t0 + r * len);
    ys[r] = ln.yp(t0 + r * len);
  }
  float *x0 = xs[0], *x1 = xs[1], *x2 = xs[2], *x3 = xs[3], *x4 = xs[4], *x5 = xs[5], *x6 = xs[6],
        *x7 = xs[7];
  float *y0 = ys[0], *y1 = ys[1], *y2 = ys[2], *y3 = ys[3], *y4 = ys[4], *y5 = ys[5], *y6 = ys[6],
        *y7 = ys[7];
  const long s = ln.stride();
  constexpr float h = kRoot2Half;
  ZENT_LINES_INDEPENDENT
  for (int g = 0; g < ln.nl; ++g) {
    long q = g * s;
    float b0r = x0[q] + x4[q], b0i = y0[q] + y4[q];
    float b1r = x1[q] + x5[q], b1i = y1[q] + y5[q];
    float b2r = x2[q] + x6[q], b2i = y2[q] + y6[q];
    float b3r = x3[q] + x7[q], b3i = y3[q] + y7[q];
    float e0r = x0[q] - x4[q], e0i = y0[q] - y4[q];
    float d1r = x1[q] - x5[q], d1i = y1[q] - y5[q];
    float e2r = y2[q] - y6[q], e2i = x6[q] - x2[q];  // (a2 - a6)(-i)
    float d3r = x3[q] - x7[q], d3i = y3[q] - y7[q];
    float e1r = h * (d1r + d1i), e1i = h * (d1i - d1r);   // d1 (1 - i)/sqrt2
    float e3r = h * (d3i - d3r), e3i = -h * (d3r + d3i);  // d3 (-1 - i)/sqrt2
    // even outputs 0, 2, 4, 6
    float s02r = b0r + b2r, s02i = b0i + b2i, m02r = b0r - b2r, m02i = b0i - b2i;
    float s13r = b1r + b3r, s13i = b1i + b3i, m13r = b1r - b3r, m13i = b1i - b3i;
    float o0r = s02r + s13r, o0i = s02i + s13i;
    float o4r = s02r - s13r, o4i = s02i - s13i;
    float o2r = m02r + m13i, o2i = m02i - m13r;
    float o6r = m02r - m13i, o6i = m02i + m13r;
    // odd outputs 1, 3, 5, 7
    float t02r = e0r + e2r, t02i = e0i + e2i, n02r = e0r - e2r, n02i = e0i - e2i;
    float t13r = e1r + e3r, t13i = e1i + e3i, n13r = e1r - e3r, n13i = e1i - e3i;
    float o1r = t02r + t13r, o1i = t02i + t13i;
    float o5r = t02r - t13r, o5i = t02i - t13i;
    float o3r = n02r + n13i, o3i = n02i - n13r;
    float o7r = n02r - n13i, o7i = n02i + n13r;
    if constexpr (!kUnit) {
      twiddle(o1r, o1i, w.c[0], w.s[0]);
      twiddle(o2r, o2i, w.c[1], w.s[1]);
      twiddle(o3r, o3i, w.c[2], w.s[2]);
      twiddle(o4r, o4i, w.c[3], w.s[3]);
      twiddle(o5r, o5i, w.c[4], w.s[4]);
      twiddle(o6r, o6i, w.c[5], w.s[5]);
      twiddle(o7r, o7i, w.c[6], w.s[6]);
    }
    x0[q] = o0r;
    y0[q] = o0i;
    x1[q] = o4r;
    y1[q] = o4i;
    x2[q] = o2r;
    y2[q] = o2i;
    x3[q] = o6r;
    y3[q] = o6i;
    x4[q] = o1r;
    y4[q] = o1i;
    x5[q] = o5r;
    y5[q] = o5i;
    x6[q] = o3r;
    y6[q] = o3i;
    x7[q] = o7r;
    y7[q] = o7i;
  }
}

// Any odd prime radix f <= 19: the points are combined in symmetric pairs r, f - r
// with a table of cos and sin of 2 pi m / f.
struct PrimeTable {
  int f = 0;
  float c[kMaxPrime] = {};
  float s[kMaxPrime] = {};
  explicit PrimeTable(int radix) : f(radix) {
    for (int m = 0; m < f; ++m) {
      float a = kTwoPi * static_cast<float>(m) / static_cast<float>(f);
      c[m] = std::cos(a);
      s[m] = std::sin(a);
    }
  }
};

template <bool kUnit, class Lines>
void rpcftk(const Lines& ln, long t0, long len, Twiddles w, const PrimeTable& tab) {
  const int f = tab.f;
  const int half = f / 2;
  const long s = ln.stride();
  float* xs[kMaxPrime];
  float* ys[kMaxPrime];
  for (int r = 0; r < f; ++r) {
    xs[r] = ln.xp(t0 + r * len);
    ys[r] = ln.yp(t0 + r * len);
  }
  for (int g = 0; g < ln.nl; ++g) {
    long q = g * s;
    float pr[kMaxPrime], pi[kMaxPrime], mr[kMaxPrime], mi[kMaxPrime];
    float ar = xs[0][q], ai = ys[0][q];
    float sumr = ar, sumi = ai;
    for (int r = 1; r <= half; ++r) {
      pr[r] = xs[r][q] + xs[f - r][q];
      pi[r] = ys[r][q] + ys[f - r][q];
      mr[r] = xs[r][q] - xs[f - r][q];
      mi[r] = ys[r][q] - ys[f - r][q];
      sumr += pr[r];
      sumi += pi[r];
    }
    float outr[kMaxPrime], outi[kMaxPrime];
    outr[0] = sumr;
    outi[0] = sumi;
    for (int k = 1; k <= half; ++k) {
      float ur = ar, ui = ai, vr = 0.0f, vi = 0.0f;
      int m = 0;
      for (int r = 1; r <= half; ++r) {
        m += k;
        if (m >= f) m -= f;
        ur += tab.c[m] * pr[r];
        ui += tab.c[m] * pi[r];
        vr += tab.s[m] * mr[r];
        vi += tab.s[m] * mi[r];
      }
      // output k = u - i v, output f - k = u + i v
      outr[k] = ur + vi;
      outi[k] = ui - vr;
      outr[f - k] = ur - vi;
      outi[f - k] = ui + vr;
    }
    xs[0][q] = outr[0];
    ys[0][q] = outi[0];
    for (int r = 1; r < f; ++r) {
      float orr = outr[r], oi = outi[r];
      if constexpr (!kUnit) twiddle(orr, oi, w.c[r - 1], w.s[r - 1]);
      xs[r][q] = orr;
      ys[r][q] = oi;
    }
  }
}

// ---------------------------------------------------------------------------
// Twiddle factors: for the pass of radix f on blocks of f*L points, index j needs
// exp(-2 pi i r j / (f L)), r = 1..f-1, the angle formed as 2 pi j / (f L).

// Powers r = 1..f-1 of (c1, s1) into c[0..f-2], s[0..f-2].
void twiddle_powers(int f, float c1, float s1, float* c, float* s) {
  c[0] = c1;
  s[0] = s1;
  for (int r = 1; r < f - 1; ++r) {
    c[r] = c[r - 1] * c1 - s[r - 1] * s1;
    s[r] = s[r - 1] * c1 + c[r - 1] * s1;
  }
}

void twiddles_of(int f, long len, long j, float* c, float* s) {
  float a = kTwoPi * static_cast<float>(j) / static_cast<float>(static_cast<long>(f) * len);
  twiddle_powers(f, std::cos(a), std::sin(a), c, s);
}

// All twiddles of one call, pass after pass, j after j, when they fit.
struct TwiddleTable {
  bool held = false;
  long offset[kMaxFactors] = {};
  float c[kTwiddleCap];
  float s[kTwiddleCap];

  explicit TwiddleTable(const FftPlan& plan) {
    long need = 0;
    long len = plan.n;
    for (int p = 0; p < plan.npass; ++p) {
      int f = plan.pass[p];
      len /= f;
      offset[p] = need;
      need += len * (f - 1);
    }
    if (need > kTwiddleCap) return;
    held = true;
    len = plan.n;
    for (int p = 0; p < plan.npass; ++p) {
      const int f = plan.pass[p];
      len /= f;
      // The indices j and L - j share one cosine and sine: the angle of L - j is
      // 2 pi / f minus that of j.
      float a = kTwoPi / static_cast<float>(f);
      float cf = std::cos(a), sf = std::sin(a);
      for (long j = 1; 2 * j <= len; ++j) {
        float ang = kTwoPi * static_cast<float>(j) / static_cast<float>(f * len);
        float c1 = std::cos(ang), s1 = std::sin(ang);
        long at = offset[p] + j * (f - 1);
        twiddle_powers(f, c1, s1, c + at, s + at);
        if (2 * j != len) {
          at = offset[p] + (len - j) * (f - 1);
          twiddle_powers(f, cf * c1 + sf * s1, sf * c1 - cf * s1, c + at, s + at);
        }
      }
    }
  }
};

// ---------------------------------------------------------------------------
// The passes and the permutation on one group of lines.

// Reverses the digits of v: v has the radices r[0..k-1], most significant first; the
// result has the radices r[k-1..0] and the digits in reverse order.
long flip(long v, const int* r, int k) {
  long out = 0;
  for (int i = k - 1; i >= 0; --i) {
    out = out * r[i] + v % r[i];
    v /= r[i];
  }
  return out;
}

template <class Lines>
void swap_points(const Lines& ln, long t1, long t2) {
  float *x1 = ln.xp(t1), *y1 = ln.yp(t1), *x2 = ln.xp(t2), *y2 = ln.yp(t2);
  const long s = ln.stride();
  ZENT_LINES_INDEPENDENT
  for (int g = 0; g < ln.nl; ++g) {
    long q = g * s;
    std::swap(x1[q], x2[q]);
    std::swap(y1[q], y2[q]);
  }
}

// One index j of a pass in every block.
template <bool kUnit, class Lines>
void radix_pass(const Lines& ln, int f, long n, long block, long j, Twiddles w,
                const PrimeTable& tab) {
  const long len = block / f;
  for (long t0 = j; t0 < n; t0 += block) {
    switch (f) {
      case 2:
        r2cftk<kUnit>(ln, t0, len, w);
        break;
      case 3:
        r3cftk<kUnit>(ln, t0, len, w);
        break;
      case 4:
        r4cftk<kUnit>(ln, t0, len, w);
        break;
      case 5:
        r5cftk<kUnit>(ln, t0, len, w);
        break;
      case 8:
        r8cftk<kUnit>(ln, t0, len, w);
        break;
      default:
        rpcftk<kUnit>(ln, t0, len, w, tab);
        break;
    }
  }
}

// Returns false when a pass has a radix that no kernel handles.
template <class Lines>
bool run_passes(const FftPlan& plan, const TwiddleTable& tw, const Lines& ln) {
  const long n = plan.n;
  long block = n;
  float wc[kMaxPrime], ws[kMaxPrime];
  for (int p = 0; p < plan.npass; ++p) {
    const int f = plan.pass[p];
    const long len = block / f;
    const bool prime = f % 2 == 1 && f >= 7 && f <= kMaxPrime;
    if (f != 2 && f != 3 && f != 4 && f != 5 && f != 8 && !prime) return false;
    PrimeTable tab(prime ? f : 1);
    for (long j = 0; j < len; ++j) {
      Twiddles w{wc, ws};
      const bool unit = j == 0;
      if (!unit) {
        if (tw.held) {
          long at = tw.offset[p] + j * (f - 1);
          w = Twiddles{tw.c + at, tw.s + at};
        } else {
          twiddles_of(f, len, j, wc, ws);
        }
      }
      if (unit) {
        radix_pass<true>(ln, f, n, block, j, w, tab);
      } else {
        radix_pass<false>(ln, f, n, block, j, w, tab);
      }
    }
    block = len;
  }
  return true;
}

// The outputs of the passes lie in mixed-radix digit-reversed order: the point at
// position (front digits, middle, back digits) holds the coefficient whose index has
// the digits in reverse. The square factors give exchanges of front and back digits;
// the middle (product of the single factors) is reordered by following cycles.
template <class Lines>
void permute(const FftPlan& plan, const Lines& ln) {
  const int k = plan.nsquare;
  long sq = 1;
  for (int i = 0; i < k; ++i) sq *= plan.square[i];
  const long mid = plan.n / (sq * sq);
  int rsquare[kMaxFactors / 2];
  for (int i = 0; i < k; ++i) rsquare[i] = plan.square[k - 1 - i];
  const long span = mid * sq;

  if (k > 0) {
    for (long front = 0; front < sq; ++front) {
      const long back_to = flip(front, plan.square, k);
      for (long back = 0; back < sq; ++back) {
        const long front_to = flip(back, rsquare, k);
        if (front * sq + back >= front_to * sq + back_to) continue;  // each pair once
        for (long m = 0; m < mid; ++m)
          swap_points(ln, front * span + m * sq + back, front_to * span + m * sq + back_to);
      }
    }
  }

  if (plan.nsingle > 1) {
    // The middle value m (radices single[0..], most significant first) belongs at
    // flip(m): rotate every cycle, led by its smallest member.
    for (long lead = 1; lead < mid; ++lead) {
      long c = flip(lead, plan.single, plan.nsingle);
      while (c > lead) c = flip(c, plan.single, plan.nsingle);
      if (c != lead) continue;
      for (c = flip(lead, plan.single, plan.nsingle); c != lead;
           c = flip(c, plan.single, plan.nsingle)) {
        for (long front = 0; front < sq; ++front)
          for (long back = 0; back < sq; ++back)
            swap_points(ln, front * span + lead * sq + back, front * span + c * sq + back);
      }
    }
  }
}

// Splits the lines of d into groups and hands each to fn as SplitLines or PairedLines.
template <class Fn>
void for_each_group(float* x, float* y, int n, const FftLines& d, long group_lines, Fn fn) {
  const long nouter = d.d1 >= 1 && d.d3 > 0 ? (d.d1 - 1L) / d.d3 + 1 : 1;
  const long ninner = d.d4 >= 1 && d.d5 > 0 ? (d.d4 - 1L) / d.d5 + 1 : 1;
  if (d.d1 < 1 || d.d4 < 1 || n < 1) return;
  const long step = group_lines > 0 ? group_lines : ninner;
  const bool paired = y == x + 1 && d.d5 == 2;
  for (long o = 0; o < nouter; ++o) {
    for (long i0 = 0; i0 < ninner; i0 += step) {
      const int nl = static_cast<int>(std::min(step, ninner - i0));
      const long at = o * d.d3 + i0 * d.d5;
      if (paired) {
        fn(PairedLines{x + at, d.d2, nl});
      } else {
        fn(SplitLines{x + at, y + at, d.d2, d.d5, nl});
      }
    }
  }
}

// Lines with their points side by side in memory are transformed where they lie. Other
// lines (points contiguous, lines far apart) are gathered, a group at a time, into a
// small work area with the lines side by side, so that the innermost loops run over
// contiguous memory, and scattered back afterwards.
struct WorkArea {
  float buf[2 * kGroupPoints];

  template <class Fn>
  void run(long n, const PairedLines& ln, Fn fn) {
    (void)n;
    fn(ln);
  }

  template <class Fn>
  void run(long n, const SplitLines& ln, Fn fn) {
    if (n * ln.nl > kGroupPoints) {
      fn(ln);
      return;
    }
    const long gs = 2L * ln.nl;
    for (int g = 0; g < ln.nl; ++g) {
      const float* xl = ln.x + g * ln.ls;
      const float* yl = ln.y + g * ln.ls;
      for (long t = 0; t < n; ++t) {
        buf[t * gs + 2 * g] = xl[t * ln.d2];
        buf[t * gs + 2 * g + 1] = yl[t * ln.d2];
      }
    }
    fn(PairedLines{buf, gs, ln.nl});
    for (int g = 0; g < ln.nl; ++g) {
      float* xl = ln.x + g * ln.ls;
      float* yl = ln.y + g * ln.ls;
      for (long t = 0; t < n; ++t) {
        xl[t * ln.d2] = buf[t * gs + 2 * g];
        yl[t * ln.d2] = buf[t * gs + 2 * g + 1];
      }
    }
  }
};

long group_size(const FftPlan& plan, const TwiddleTable& tw) {
  if (!tw.held) return 0;  // all inner lines at once: twiddles computed once per j
  long g = kGroupPoints / plan.n;
  if (g >= 16) g -= g % 8;
  return std::max(1L, g);
}

// The status of a length the transform cannot take, or kOk.
FftStatus length_status(const FftPlan& plan, int n) {
  FftStatus st;
  if (plan.status == FftPlan::kLargestFactor) st.fault = FftStatus::kLargestFactor;
  if (plan.status == FftPlan::kFactorCount) st.fault = FftStatus::kFactorCount;
  if (st.fault != FftStatus::kOk) st.n = n;
  return st;
}

// The Hermitian sequence of every line into the complex sequence whose DFT of length n
// gives the even- and odd-numbered real values (the two-for-one split of a real
// transform of length 2n).
template <class Lines>
void hermitian_split(int n, const Lines& ln) {
  const long s = ln.stride();
  {
    float *x0 = ln.xp(0), *y0 = ln.yp(0);
    for (int g = 0; g < ln.nl; ++g) {
      long q = g * s;
      float a = x0[q], b = y0[q];
      x0[q] = a + b;
      y0[q] = a - b;
    }
  }
  const float pi = std::acos(-1.0f);
  for (int j = 1; 2 * j <= n; ++j) {
    float theta = pi * static_cast<float>(j) / static_cast<float>(n);
    float c = std::cos(theta), sn = std::sin(theta);
    float *xj = ln.xp(j), *yj = ln.yp(j), *xm = ln.xp(n - j), *ym = ln.yp(n - j);
    ZENT_LINES_INDEPENDENT
    for (int g = 0; g < ln.nl; ++g) {
      long q = g * s;
      float a = xj[q], b = yj[q], a2 = xm[q], b2 = ym[q];
      float sum = a + a2, dif = b - b2;
      float p = (a - a2) * sn - c * (b + b2);
      float qq = (a - a2) * c + sn * (b + b2);
      xj[q] = sum + p;
      yj[q] = qq + dif;
      xm[q] = sum - p;
      ym[q] = qq - dif;
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------

FftPlan srfp(int n) {
  FftPlan plan;
  plan.n = n;
  int count = 0;  // prime factors recorded, a square counting twice
  int rem = n;
  int f = 2;
  while (rem > 1) {
    while (f <= kMaxPrime && rem % f != 0) ++f;
    if (f > kMaxPrime) {
      plan.status = FftPlan::kLargestFactor;
      return plan;
    }
    const bool square = (rem / f) % f == 0;
    // The arrays hold 14 factors: fail when the new factor would not fit.
    if (count + (square ? 2 : 1) > kMaxFactors) {
      plan.status = FftPlan::kFactorCount;
      return plan;
    }
    if (square) {
      plan.square[plan.nsquare++] = f;
      rem /= f * f;
      count += 2;
    } else {
      plan.single[plan.nsingle++] = f;
      rem /= f;
      count += 1;
    }
  }
  // Square factors were found in increasing order; the passes take them decreasing,
  // then the single factors increasing, then the square factors increasing.
  std::reverse(plan.square, plan.square + plan.nsquare);
  int list[kMaxFactors];
  int m = 0;
  for (int i = 0; i < plan.nsquare; ++i) list[m++] = plan.square[i];
  for (int i = 0; i < plan.nsingle; ++i) list[m++] = plan.single[i];
  for (int i = plan.nsquare - 1; i >= 0; --i) list[m++] = plan.square[i];
  // Runs of 2 merged from the left: three 2s make a pass of 8, a remaining pair a pass
  // of 4.
  for (int i = 0; i < m;) {
    if (list[i] != 2) {
      plan.pass[plan.npass++] = list[i++];
      continue;
    }
    int run = 0;
    while (i + run < m && list[i + run] == 2) ++run;
    i += run;
    for (; run >= 3; run -= 3) plan.pass[plan.npass++] = 8;
    if (run > 0) plan.pass[plan.npass++] = run == 2 ? 4 : 2;
  }
  return plan;
}

FftStatus mdftkd(const FftPlan& plan, float* x, float* y, const FftLines& d) {
  const TwiddleTable tw(plan);
  bool ok = true;
  for_each_group(x, y, plan.n, d, group_size(plan, tw),
                 [&](const auto& ln) { ok = run_passes(plan, tw, ln) && ok; });
  FftStatus st;
  if (!ok) st.transfer_errors = 1;
  return st;
}

FftStatus cmplft(float* x, float* y, int n, const FftLines& d) {
  if (n <= 1) return {};
  const FftPlan plan = srfp(n);
  if (plan.status != FftPlan::kOk) return length_status(plan, n);
  const TwiddleTable tw(plan);
  WorkArea work;
  bool ok = true;
  for_each_group(x, y, n, d, group_size(plan, tw), [&](const auto& lines) {
    work.run(n, lines, [&](const auto& ln) {
      ok = run_passes(plan, tw, ln) && ok;
      permute(plan, ln);
    });
  });
  FftStatus st;
  if (!ok) st.transfer_errors = 1;
  return st;
}

FftStatus hermft(float* x, float* y, int n, const FftLines& d) {
  if (n < 1) return {};
  if (n == 1) {
    for_each_group(x, y, n, d, 0, [&](const auto& ln) { hermitian_split(n, ln); });
    return {};
  }
  const FftPlan plan = srfp(n);
  if (plan.status != FftPlan::kOk) return length_status(plan, n);
  const TwiddleTable tw(plan);
  WorkArea work;
  bool ok = true;
  for_each_group(x, y, n, d, group_size(plan, tw), [&](const auto& lines) {
    work.run(n, lines, [&](const auto& ln) {
      hermitian_split(n, ln);
      ok = run_passes(plan, tw, ln) && ok;
      permute(plan, ln);
    });
  });
  FftStatus st;
  if (!ok) st.transfer_errors = 1;
  return st;
}

}  // namespace zent

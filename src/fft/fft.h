// Discrete Fourier transforms: the mixed-radix complex transform of one dimension of
// multi-dimensional data, the Hermitian-to-real transform, and the two three-dimensional
// drivers that the translation functions and the refinement use.
//
// Everything works in place on single-precision reals. A complex sequence is handed
// over as two real sequences X (real parts) and Y (imaginary parts) addressed with the
// same index; with interleaved storage Y is X shifted by one real.
#pragma once

#include <cstddef>
#include <functional>
#include <span>

#include "driver/core/rec_model.h"

namespace zent {

// What a transform found wrong, for its caller to report. A length whose prime factors
// the transform cannot take (a factor above 19, or more than 14 factors) stops it before
// it touches the data: `fault` says which and `n` is the length. A radix pass that no
// kernel handles (only a plan not made by srfp has one) leaves its lines unfinished and
// counts in `transfer_errors`; the transform goes on with the other passes and lines.
struct [[nodiscard]] FftStatus {
  enum Fault { kOk, kLargestFactor, kFactorCount } fault = kOk;
  int n = 0;
  int transfer_errors = 0;

  bool ok() const { return fault == kOk && transfer_errors == 0; }
  // Takes in the status of one more transform; false once a length fault stops the work.
  bool add(const FftStatus& s) {
    transfer_errors += s.transfer_errors;
    if (s.fault != kOk) {
      fault = s.fault;
      n = s.n;
    }
    return fault == kOk;
  }
};

// Where the points of every line lie (1-based positions in X and Y). For transform
// index j the points of index j of all lines are found from start = j*d2 + 1: outer
// positions run from start to at most d1 in steps of d3, and from each outer position
// p inner positions run from p to p + d4 - 1 in steps of d5. Every (outer, inner)
// position of j = 0 starts one line.
struct FftLines {
  int d1 = 0;  // extent of the data
  int d2 = 0;  // stride between successive points of the transformed dimension
  int d3 = 0;  // stride of the outer loop over the other dimensions
  int d4 = 0;  // span of the inner loop
  int d5 = 0;  // stride of the inner loop
};

// Replaces every line by its DFT of length n, X(k) + iY(k) <- sum over t of
// (X(t) + iY(t)) exp(-2 pi i k t / n), in natural order, unscaled. x and y point at
// X(1) and Y(1). n <= 1 returns at once. A length with a prime factor above 19 or with
// more than 14 prime factors leaves the data as they are and says so in the status.
FftStatus cmplft(float* x, float* y, int n, const FftLines& d);

// Takes in every line the n complex slots of a Hermitian sequence F of length 2n
// (slot h holds F(h) for 1 <= h < n; slot 0 holds F(0) in X and F(n) in Y) and replaces
// the line by the 2n reals r(t) = sum over h of F(h) exp(-2 pi i h t / (2n)): the
// even-numbered values in X, the odd-numbered ones in Y. Unscaled.
FftStatus hermft(float* x, float* y, int n, const FftLines& d);

// Points along one axis of a transform grid for a largest index m at a sampling of p/10
// points per index: p m / 10, at least 2, even, raised to `least` when below it (an even
// bound), then raised by 2 until its prime factors are 2, 3 and 5 only, the lengths the
// mixed-radix transform runs fastest.
int fft_grid_size(int m, int p, int least = 0);

// Half-complex coefficients on the grid g to the real map
// rho(x) = sum over all (h, k, l) and their Friedel mates of C(h, k, l)
// exp(-2 pi i (hx/nx + ky/ny + lz/nz)), unscaled. The z and y passes are pruned to the
// index box |h| <= mhfft, |k| <= mkfft. a holds nx*ny*nz reals.
FftStatus fft3dd(const Fft3do& g, std::span<float> a);

// How a transform hands out the independent pieces of one pass: tasks(count, points,
// task) calls task(i) once for every i = 0 .. count - 1, in any order and on any threads,
// and returns when all are done; `points` is the number of complex points that the pass
// transforms, the measure of its work. Every line of a pass is transformed on its own,
// so the values do not depend on how the pieces are shared out. Empty: one after
// another.
using FftTasks = std::function<void(std::size_t count, std::size_t points,
                                    const std::function<void(std::size_t)>& task)>;

// The same with the pieces of each pass handed to `tasks`, for the rows (y, z) of the
// map that `rows` marks (rows[y + ny z] != 0; every row when empty): the pass along z as
// above, the pass along y only in the sections z that hold a marked row, and the pass
// along x only on the marked rows. The marked rows get the values of the call above to
// the bit; the others are left half done.
FftStatus fft3dd(const Fft3do& g, std::span<float> a, const FftTasks& tasks,
                 std::span<const unsigned char> rows = {});

// Full complex transform of the interleaved complex grid g:
// G(h, k, l) = sum over the grid of A(x, y, z) exp(-2 pi i (hx/nx + ky/ny + lz/nz)),
// unscaled, each index taken modulo its grid size. a holds 2*nx*ny*nz reals.
FftStatus fft3di(const Fft3do& g, std::span<float> a);

// The same with the pieces of each pass handed to `tasks`; with box_only, for the
// coefficients of the index box only, 0 <= h <= mhfft and |k| <= mkfft (every l): the
// pass along x on every row that is not zero throughout (the transform of a zero row is
// zero), the pass along y on the columns h of the box in the sections that are not
// zero, the pass along z on the columns (h, k) of the box. Those coefficients equal the
// full transform's (to the bit, but for the sign of a zero); the rest of the grid is
// left half done.
FftStatus fft3di(const Fft3do& g, std::span<float> a, const FftTasks& tasks, bool box_only);

// ---------------------------------------------------------------------------
// Internals, exposed for their own tests.

inline constexpr int kMaxPrime = 19;    // largest allowed prime factor
inline constexpr int kMaxFactors = 14;  // most prime factors of one length

// The factorization of a transform length (srfp).
struct FftPlan {
  enum Status { kOk, kLargestFactor, kFactorCount } status = kOk;
  int n = 0;
  // Radix passes in order, after the runs of 2 are merged into passes of 8 and 4.
  int npass = 0;
  int pass[kMaxFactors] = {};
  // The palindromic arrangement of the permutation: the square factors in decreasing
  // order (each stands at the front and, mirrored, at the back) and the single factors
  // in increasing order, whose product stands for the middle.
  int nsquare = 0;
  int square[kMaxFactors / 2] = {};
  int nsingle = 0;
  int single[kMaxFactors] = {};
};

// Factorizes n (n >= 2) into primes up to 19, at most 14 of them.
FftPlan srfp(int n);

// Runs the radix passes of the plan on every line of d (decimation in frequency; the
// outputs are left in digit-reversed order). A pass with a radix that no kernel handles
// counts as a transfer error of the status and the remaining passes are skipped.
FftStatus mdftkd(const FftPlan& plan, float* x, float* y, const FftLines& d);

}  // namespace zent

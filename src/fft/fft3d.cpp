// The three-dimensional transforms on the grid of record fft3do.

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "fft/fft.h"

namespace zent {

namespace {

// Grid sizes are the callers' (chosen to fit the work array); a grid that is empty or
// whose complex form would not be addressable with 4-byte integers is a program error.
long grid_points(const Fft3do& g) {
  if (g.nxfft < 1 || g.nyfft < 1 || g.nzfft < 1) throw std::invalid_argument("empty FFT grid");
  const long m = static_cast<long>(g.nxfft) * g.nyfft * g.nzfft;
  if (2 * m > std::numeric_limits<int>::max()) throw std::invalid_argument("FFT grid too large");
  return m;
}

void need(std::span<float> a, long reals) {
  if (static_cast<long>(a.size()) < reals) throw std::invalid_argument("FFT grid array too small");
}

bool smooth235(int n) {
  for (int f : {2, 3, 5})
    while (n % f == 0) n /= f;
  return n == 1;
}

}  // namespace

int fft_grid_size(int m, int p, int least) {
  int n = std::max(2, p * m / 10);
  if (n % 2 != 0) ++n;
  if (n < least) n = least;
  while (!smooth235(n)) n += 2;
  return n;
}

// Coefficients of a real map are stored for h >= 0 only (the Friedel half). Along z and
// y only the columns that can hold a coefficient of the index box are transformed; the
// others are zero and stay zero. The last pass along x turns each row of Hermitian
// coefficients into real values.
FftStatus fft3dd(const Fft3do& g, std::span<float> a) {
  const long m = grid_points(g);
  need(a, m);
  const int nx = g.nxfft, ny = g.nyfft, nz = g.nzfft;
  const int nxy = nx * ny;
  const int mm = static_cast<int>(m);
  // Slots 0..mh of every row; rows 0..mk and ny-mk..ny-1.
  const int mh = std::clamp(g.mhfft, 0, std::max(0, nx / 2 - 1));
  const int mk = std::max(g.mkfft, 0);
  float* p = a.data();
  FftStatus st;

  for (int y = 0; y < ny; ++y) {
    if (y > mk && y < ny - mk) continue;
    float* row = p + static_cast<long>(nx) * y;
    if (!st.add(cmplft(row, row + 1, nz, FftLines{mm, nxy, mm, 2 * mh + 2, 2}))) return st;
  }
  for (int z = 0; z < nz; ++z) {
    float* sec = p + static_cast<long>(nxy) * z;
    if (!st.add(cmplft(sec, sec + 1, ny, FftLines{nxy, nx, nxy, 2 * mh + 2, 2}))) return st;
  }
  // After the two passes the slot h = 0 holds the transform of the plane h = 0, real
  // when both Friedel mates of that plane were stored: its imaginary part, read as the
  // coefficient of h = nx/2, is zero.
  st.add(hermft(p, p + 1, nx / 2, FftLines{mm, 2, nxy, nxy, nx}));
  return st;
}

FftStatus fft3di(const Fft3do& g, std::span<float> a) {
  const long m = grid_points(g);
  need(a, 2 * m);
  const int nx = g.nxfft, ny = g.nyfft, nz = g.nzfft;
  const int m2 = static_cast<int>(2 * m);
  const int nxy2 = 2 * nx * ny;
  float* p = a.data();
  FftStatus st;
  if (st.add(cmplft(p, p + 1, nx, FftLines{m2, 2, m2, m2, 2 * nx})) &&
      st.add(cmplft(p, p + 1, ny, FftLines{m2, 2 * nx, nxy2, 2 * nx, 2})))
    st.add(cmplft(p, p + 1, nz, FftLines{m2, nxy2, m2, nxy2, 2}));
  return st;
}

}  // namespace zent

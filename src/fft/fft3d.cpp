// The three-dimensional transforms on the grid of record fft3do.

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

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

namespace {

// The fault of a transform length, found before any line is touched, so that a pass
// whose lines are shared out over threads stops as a single call would.
FftStatus length_fault(int n) {
  FftStatus st;
  if (n <= 1) return st;
  const FftPlan plan = srfp(n);
  if (plan.status == FftPlan::kLargestFactor) st.fault = FftStatus::kLargestFactor;
  if (plan.status == FftPlan::kFactorCount) st.fault = FftStatus::kFactorCount;
  if (st.fault != FftStatus::kOk) st.n = n;
  return st;
}

// Calls pass(i) for i = 0 .. count - 1 through tasks, each returning the status of its
// transforms; the transfer errors are summed.
template <class Pass>
void run_pass(const FftTasks& tasks, std::size_t count, std::size_t points, FftStatus& st,
              Pass&& pass) {
  std::vector<FftStatus> part(count);
  const std::function<void(std::size_t)> one = [&](std::size_t i) { part[i] = pass(i); };
  if (tasks) {
    tasks(count, points, one);
  } else {
    for (std::size_t i = 0; i < count; ++i) one(i);
  }
  for (const FftStatus& p : part) st.add(p);
}

// Runs of consecutive marked entries of mark[0 .. n-1]: f(first, count) for each.
template <class F>
void for_each_run(const unsigned char* mark, int n, F&& f) {
  for (int i = 0; i < n;) {
    if (!mark[i]) {
      ++i;
      continue;
    }
    int j = i;
    while (j < n && mark[j]) ++j;
    f(i, j - i);
    i = j;
  }
}

}  // namespace

// Coefficients of a real map are stored for h >= 0 only (the Friedel half). Along z and
// y only the columns that can hold a coefficient of the index box are transformed; the
// others are zero and stay zero. The last pass along x turns each row of Hermitian
// coefficients into real values.
FftStatus fft3dd(const Fft3do& g, std::span<float> a) { return fft3dd(g, a, FftTasks{}); }

FftStatus fft3dd(const Fft3do& g, std::span<float> a, const FftTasks& tasks,
                 std::span<const unsigned char> rows) {
  const long m = grid_points(g);
  need(a, m);
  const int nx = g.nxfft, ny = g.nyfft, nz = g.nzfft;
  const int nxy = nx * ny;
  const int mm = static_cast<int>(m);
  if (!rows.empty() && static_cast<long>(rows.size()) < static_cast<long>(ny) * nz)
    throw std::invalid_argument("FFT row marks too few");
  // Slots 0..mh of every row; rows 0..mk and ny-mk..ny-1.
  const int mh = std::clamp(g.mhfft, 0, std::max(0, nx / 2 - 1));
  const int mk = std::max(g.mkfft, 0);
  float* p = a.data();
  FftStatus st;

  if (!st.add(length_fault(nz))) return st;
  std::vector<int> ys;
  for (int y = 0; y < ny; ++y)
    if (y <= mk || y >= ny - mk) ys.push_back(y);
  const auto slots = static_cast<std::size_t>(mh + 1);
  run_pass(tasks, ys.size(), ys.size() * slots * static_cast<std::size_t>(nz), st,
           [&](std::size_t i) {
             float* row = p + static_cast<long>(nx) * ys[i];
             return cmplft(row, row + 1, nz, FftLines{mm, nxy, mm, 2 * mh + 2, 2});
           });

  // The sections that hold a marked row.
  std::vector<unsigned char> all;
  if (rows.empty()) {
    all.assign(static_cast<std::size_t>(ny) * static_cast<std::size_t>(nz), 1);
    rows = all;
  }
  std::vector<int> zs;
  for (int z = 0; z < nz; ++z)
    if (std::any_of(rows.begin() + static_cast<long>(ny) * z,
                    rows.begin() + static_cast<long>(ny) * (z + 1),
                    [](unsigned char r) { return r != 0; }))
      zs.push_back(z);
  if (!st.add(length_fault(ny))) return st;
  run_pass(tasks, zs.size(), zs.size() * slots * static_cast<std::size_t>(ny), st,
           [&](std::size_t i) {
             float* sec = p + static_cast<long>(nxy) * zs[i];
             return cmplft(sec, sec + 1, ny, FftLines{nxy, nx, nxy, 2 * mh + 2, 2});
           });
  // After the two passes the slot h = 0 holds the transform of the plane h = 0, real
  // when both Friedel mates of that plane were stored: its imaginary part, read as the
  // coefficient of h = nx/2, is zero.
  if (nx / 2 > 1 && !st.add(length_fault(nx / 2))) return st;
  std::size_t marked = 0;
  for (int z : zs)
    for (int y = 0; y < ny; ++y)
      marked += rows[static_cast<std::size_t>(ny) * static_cast<std::size_t>(z) +
                     static_cast<std::size_t>(y)] != 0;
  run_pass(tasks, zs.size(), marked * static_cast<std::size_t>(nx / 2), st, [&](std::size_t i) {
    const int z = zs[i];
    FftStatus sz;
    for_each_run(rows.data() + static_cast<long>(ny) * z, ny, [&](int y, int count) {
      float* row = p + static_cast<long>(nxy) * z + static_cast<long>(nx) * y;
      sz.add(hermft(row, row + 1, nx / 2, FftLines{nx * count, 2, nx * count, nx * count, nx}));
    });
    return sz;
  });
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

FftStatus fft3di(const Fft3do& g, std::span<float> a, const FftTasks& tasks, bool box_only) {
  const long m = grid_points(g);
  need(a, 2 * m);
  const int nx = g.nxfft, ny = g.nyfft, nz = g.nzfft;
  const int m2 = static_cast<int>(2 * m);
  const int nx2 = 2 * nx;
  const int nxy2 = nx2 * ny;
  const int mh = box_only ? std::clamp(g.mhfft, 0, nx - 1) : nx - 1;
  const int mk = box_only ? std::clamp(g.mkfft, 0, ny - 1) : ny - 1;
  float* p = a.data();
  FftStatus st;

  // Along x, the rows that are not zero throughout, in runs of neighbours.
  if (!st.add(length_fault(nx))) return st;
  std::vector<unsigned char> live(static_cast<std::size_t>(ny) * static_cast<std::size_t>(nz));
  run_pass(
      tasks, static_cast<std::size_t>(nz), static_cast<std::size_t>(m), st, [&](std::size_t z) {
        unsigned char* mark = live.data() + static_cast<std::size_t>(ny) * z;
        float* sec = p + static_cast<long>(nxy2) * static_cast<long>(z);
        for (int y = 0; y < ny; ++y) {
          const float* row = sec + static_cast<long>(nx2) * y;
          mark[y] =
              !box_only || std::any_of(row, row + nx2, [](float v) { return v != 0.0f; }) ? 1 : 0;
        }
        FftStatus sz;
        for_each_run(mark, ny, [&](int y, int count) {
          float* row = sec + static_cast<long>(nx2) * y;
          sz.add(cmplft(row, row + 1, nx, FftLines{nx2 * count, 2, nx2 * count, nx2 * count, nx2}));
        });
        return sz;
      });

  // Along y, the columns h = 0..mh of the sections that are not zero.
  std::vector<int> zs;
  for (int z = 0; z < nz; ++z) {
    const auto* mark = live.data() + static_cast<std::size_t>(ny) * static_cast<std::size_t>(z);
    if (std::any_of(mark, mark + ny, [](unsigned char r) { return r != 0; })) zs.push_back(z);
  }
  if (!st.add(length_fault(ny))) return st;
  const auto slots = static_cast<std::size_t>(mh + 1);
  run_pass(tasks, zs.size(), zs.size() * slots * static_cast<std::size_t>(ny), st,
           [&](std::size_t i) {
             float* sec = p + static_cast<long>(nxy2) * zs[i];
             return cmplft(sec, sec + 1, ny, FftLines{nxy2, nx2, nxy2, 2 * mh + 2, 2});
           });

  // Along z, the columns (h, k) of the box.
  if (!st.add(length_fault(nz))) return st;
  std::vector<int> ys;
  for (int y = 0; y < ny; ++y)
    if (y <= mk || y >= ny - mk) ys.push_back(y);
  run_pass(tasks, ys.size(), ys.size() * slots * static_cast<std::size_t>(nz), st,
           [&](std::size_t i) {
             float* row = p + static_cast<long>(nx2) * ys[i];
             return cmplft(row, row + 1, nz, FftLines{m2, nxy2, m2, 2 * mh + 2, 2});
           });
  return st;
}

}  // namespace zent

// The fast rotation function summed section by section: for a constant theta2 the
// function is a two-dimensional Fourier series in theta1 and theta3 whose coefficients are
// sum_l C_lmm' d^l_mm'(theta2); one 128 x 128 transform gives the whole section.
#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <utility>
#include <vector>

#include "driver/core/layout.h"
#include "driver/core/messages.h"
#include "driver/core/threads.h"
#include "rotation/frf.h"
#include "rotation/limits.h"
#include "rotation/search.h"
#include "rotation/search_map.h"

namespace zent {

namespace {

constexpr int kFrfN = 128;  // transform length in theta1 and theta3: 2.8125 degrees

// The search that fills the user's grid directly: Eulerian ZYZ angles, at most one local
// operator. Every other search goes through the fixed grid and its interpolation.
bool direct_grid(const RunContext& run) {
  return run.angtyp.santyp.view() == "E" && run.angtyp.eulcnv.view() == "ZYZ" &&
         run.loksym.nlocal <= 1;
}

// Position of order m (-64 < m < 64) along a transform axis, 0-based.
int wrap(int m) { return m >= 0 ? m : m + kFrfN; }

// The radix-2 transform of a line of n points: bit-reversal reordering, then the
// Danielson-Lanczos butterflies with the twiddle factors from the trigonometric
// recurrence in double precision. The permutation and the twiddle factors (rounded to
// 4-byte reals as the butterflies use them) depend on n only: they are made once per
// length and every line takes them from the table.
class LineTransform {
 public:
  explicit LineTransform(int n) : n_(n) {
    for (int i = 0, j = 0; i < n; ++i) {
      if (j > i) swaps_.emplace_back(i, j);
      int m = n >> 1;
      while (m >= 1 && j >= m) {
        j -= m;
        m >>= 1;
      }
      j += m;
    }
    const double pi = std::acos(-1.0);
    for (int len = 2; len <= n; len <<= 1) {
      const double theta = -2.0 * pi / len;
      const double wtemp = std::sin(0.5 * theta);
      const double wpr = -2.0 * wtemp * wtemp, wpi = std::sin(theta);
      double wr = 1.0, wi = 0.0;
      for (int m = 0; m < len / 2; ++m) {
        twiddles_.emplace_back(static_cast<float>(wr), static_cast<float>(wi));
        const double w = wr;
        wr = wr * wpr - wi * wpi + wr;
        wi = wi * wpr + w * wpi + wi;
      }
    }
  }

  // One line of contiguous points.
  void run(std::complex<float>* at) const {
    for (const auto& [i, j] : swaps_) std::swap(at[i], at[j]);
    std::size_t w = 0;
    for (int len = 2; len <= n_; len <<= 1) {
      const int half = len / 2;
      for (int m = 0; m < half; ++m, ++w) {
        const float fr = twiddles_[w].first, fi = twiddles_[w].second;
        for (int i = m; i < n_; i += len) {
          std::complex<float>& a = at[i];
          std::complex<float>& b = at[i + half];
          const std::complex<float> t(fr * b.real() - fi * b.imag(), fr * b.imag() + fi * b.real());
          b = a - t;
          a += t;
        }
      }
    }
  }

  int size() const { return n_; }

 private:
  int n_;
  std::vector<std::pair<int, int>> swaps_;
  std::vector<std::pair<float, float>> twiddles_;
};

const LineTransform& line_transform(int n) {
  static const LineTransform section(kFrfN);
  if (n == kFrfN) return section;
  thread_local std::unique_ptr<LineTransform> other;
  if (!other || other->size() != n) other = std::make_unique<LineTransform>(n);
  return *other;
}

}  // namespace

void frffft(std::vector<std::complex<float>>& t, int n) {
  const LineTransform& line = line_transform(n);
  const auto un = static_cast<std::size_t>(n);
  for (std::size_t k = 0; k < un; ++k) line.run(&t[k * un]);
  // The columns through a contiguous copy: the same arithmetic, without the strided reads.
  std::vector<std::complex<float>> column(un);
  for (std::size_t i = 0; i < un; ++i) {
    for (std::size_t k = 0; k < un; ++k) column[k] = t[k * un + i];
    line.run(column.data());
    for (std::size_t k = 0; k < un; ++k) t[k * un + i] = column[k];
  }
}

namespace {

// The transform of frffft for a section, cut to what the map takes: the lines along
// theta1 (first index) of the given orders m only, the others being zero, and the
// columns along theta3 of the first `columns` points of theta1 only. A line of zeros
// stays zeros through the butterflies and the columns are independent, so the values
// kept are those of the whole transform.
void section_transform(std::vector<std::complex<float>>& t, const std::vector<int>& lines,
                       int columns, std::vector<std::complex<float>>& column) {
  const LineTransform& line = line_transform(kFrfN);
  const auto un = static_cast<std::size_t>(kFrfN);
  for (int k : lines) line.run(&t[static_cast<std::size_t>(k) * un]);
  column.resize(un);
  for (std::size_t i = 0; i < static_cast<std::size_t>(columns); ++i) {
    for (std::size_t k = 0; k < un; ++k) column[k] = t[k * un + i];
    line.run(column.data());
    for (std::size_t k = 0; k < un; ++k) t[k * un + i] = column[k];
  }
}

// The section's values into the map (already holding the grid's points).
void save_section(const RunContext& run, std::vector<float>& map,
                  const std::vector<std::complex<float>>& t, int section) {
  if (direct_grid(run)) {
    const Slimtz& s = run.slimtz;
    for (int k = 1; k <= s.ngrid[2]; ++k)
      for (int i = 1; i <= s.ngrid[0]; ++i)
        map[grid_offset(s, i, section, k)] =
            t[static_cast<std::size_t>((i - 1) + kFrfN * (k - 1))].real();
    return;
  }
  static const int kFixed[3] = {kOrfN1, kOrfN2, kOrfN3};
  for (int k = 1; k <= kOrfN3; ++k)
    for (int i = 1; i <= kOrfN1; ++i)
      map[grid_offset(kFixed, i, section, k)] =
          t[static_cast<std::size_t>((i - 1) + kFrfN * (k - 1))].real();
}

}  // namespace

void frfsav(RunContext& run, const std::vector<std::complex<float>>& t, int section) {
  save_section(run, search_map(run), t, section);
}

void frfsum(RunContext& run) {
  check_search_data(run, "FRFSUM");
  Frfdat& f = run.frfdat;
  const bool direct = direct_grid(run);
  if (direct) cklmts(run, 1);
  gtclmm(run);
  search_map(run, direct ? 1 : static_cast<std::size_t>(kOrfN1) * kOrfN2 * kOrfN3);

  const int nsect = direct ? run.slimtz.ngrid[1] : kOrfN2;
  const float beg = direct ? run.slimtz.angbeg[1] : 0.0f;
  const float step = direct ? run.slimtz.anginc[1] : kOrfStep2;
  put(run.log(), "(' FRFSUM> ','Number of sections in theta_2 ',I5)", nsect);

  const int fa = f.nzfold[0], fb = f.nzfold[1];
  std::vector<float>& map = search_map(run);
  const SectionD dtable(f);
  // The lines along theta1 that hold a value (the orders m, multiples of A's fold), and
  // the columns along theta3 that the map keeps.
  std::vector<int> lines;
  for (int m = -(f.lmax / fa) * fa; m <= f.lmax; m += fa) lines.push_back(wrap(m));
  const int columns = direct ? run.slimtz.ngrid[0] : kOrfN1;
  // Each section is its own transform into its own points of the map: the threads share
  // the sections. Each thread keeps its work arrays from one section to the next.
  parallel_for(job_threads(run), static_cast<std::size_t>(std::max(nsect, 0)), [&](std::size_t s) {
    const int sect = static_cast<int>(s) + 1;
    const float beta = beg + static_cast<float>(sect - 1) * step;
    thread_local std::vector<std::complex<float>> sums, t, column;
    dtable.sums(beta, f.clmm_re, f.clmm_im, sums);
    t.assign(static_cast<std::size_t>(kFrfN) * kFrfN, std::complex<float>());
    auto cell = [&](int mp, int m) -> std::complex<float>& {
      return t[static_cast<std::size_t>(wrap(mp) + kFrfN * wrap(m))];
    };
    for (std::size_t i = 0; i < sums.size(); ++i) cell(dtable.mp(i), dtable.m(i)) = sums[i];
    // The orders m' < 0 from their Friedel partners: the function is real.
    for (int mp = -(f.lmax / fb) * fb; mp <= -1; mp += fb)
      for (int m = -(f.lmax / fa) * fa; m <= f.lmax; m += fa)
        cell(mp, m) = std::conj(cell(-mp, -m));
    section_transform(t, lines, columns, column);
    save_section(run, map, t, sect);
  });
  for (int sect = 10; sect <= nsect; sect += 10)
    put(run.log(), "(' FRFSUM> ','Completed ',I2,' sections')", sect);
  if (!direct) {
    setup_orth_symops(run);
    setup_locked_cross(run);
    orflrf(run);
  }
}

}  // namespace zent

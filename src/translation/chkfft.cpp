#include "translation/chkfft.h"

#include <algorithm>
#include <cstdlib>
#include <span>

#include "driver/core/layout.h"
#include "fft/fft.h"
#include "reflections/packing.h"
#include "rotation/limits.h"
#include "rotation/search_map.h"
#include "translation/fft_run.h"

namespace zent {

namespace {

// The map must fit where crystal A's expanded table and phases lie.
constexpr long long kMaxFftPoints = 27361503;

}  // namespace

bool chkfft(RunContext& run, const std::vector<TfCoef>& list) {
  const Acryst& a = run.acryst;
  int m[3];
  for (int c = 0; c < 3; ++c) m[c] = std::max(std::abs(a.hklmin[c]), std::abs(a.hklmax[c]));
  int n[3] = {0, 0, 0};
  long long total = kMaxFftPoints;
  for (int p : {30, 25, 21}) {
    for (int c = 0; c < 3; ++c) n[c] = fft_grid_size(m[c], p);
    total = static_cast<long long>(n[0]) * n[1] * n[2];
    if (total < kMaxFftPoints) break;
  }
  put(run.log(), "(' CHKFFT> ','Maximum h, k, l index ',3I4)", std::span<const int>(m, 3));
  if (total >= kMaxFftPoints) {
    put(run.log(),
        "(' CHKFFT> *Warning* ','Too many grid points in map',/,' CHKFFT> ','FFT will not be carried out')");
    return false;
  }
  Fft3do& g = run.fft3do;
  g.nxfft = n[0];
  g.nyfft = n[1];
  g.nzfft = n[2];
  g.mhfft = m[0];
  g.mkfft = m[1];
  g.mlfft = m[2];
  put(run.log(), "(' CHKFFT> ','Number of grid points in the Fourier ','transform ',3I4)",
      std::span<const int>(n, 3));

  std::vector<float>& store = search_map(run);
  const auto size = static_cast<std::size_t>(total);
  if (store.size() < size) store.resize(size, kNotComputed);
  std::span<float> map(store.data(), size);
  std::fill(map.begin(), map.end(), 0.0f);

  // The half-complex layout: slot h of row (k, l) holds C(h, k, l) for h >= 0; a
  // coefficient with h < 0 goes in as the conjugate at -K, and the plane h = 0 holds
  // both members of every Friedel pair.
  auto place = [&](int h, int k, int l, float re, float im) {
    if (h < 0 || 2 * h >= n[0] || 2 * std::abs(k) >= n[1] || 2 * std::abs(l) >= n[2]) return;
    const long long kk = k < 0 ? k + n[1] : k;
    const long long ll = l < 0 ? l + n[2] : l;
    const auto at = static_cast<std::size_t>(2LL * h + n[0] * (kk + n[1] * ll));
    map[at] += re;
    map[at + 1] += im;
  };
  for (const TfCoef& e : list) {
    int hkl[3];
    unpack_hkl(e.packed, hkl);
    const int h = hkl[0], k = hkl[1], l = hkl[2];
    if (h > 0) {
      place(h, k, l, e.re, e.im);
    } else if (h < 0) {
      place(-h, -k, -l, e.re, -e.im);
    } else {
      place(0, k, l, e.re, e.im);
      place(0, -k, -l, e.re, -e.im);
    }
  }
  fft3dd(run, map);

  // The grid of the map in fractions of the cell.
  Slimtz& s = run.slimtz;
  for (int c = 0; c < 3; ++c) {
    s.ngrid[c] = n[c];
    s.angbeg[c] = 0.0f;
    s.anginc[c] = 1.0f / static_cast<float>(n[c]);
    s.angend[c] = static_cast<float>(n[c] - 1) / static_cast<float>(n[c]);
  }
  cklmts(run, 3);
  return true;
}

}  // namespace zent

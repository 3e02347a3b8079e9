#include "translation/gltf.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include "driver/core/layout.h"
#include "driver/core/messages.h"
#include "driver/core/threads.h"
#include "fft/fft.h"
#include "geometry/matrix.h"
#include "reflections/expand.h"
#include "reflections/packing.h"
#include "reflections/readers.h"
#include "rotation/search.h"
#include "rotation/search_map.h"
#include "translation/fft_run.h"
#include "translation/ltfpak.h"
#include "translation/model.h"
#include "translation/ridge.h"

namespace zent {

namespace {

// The map marks are those of every map (rotation/search_map.h): kNoValue outside the
// shell of radii, kPackRejected rejected by the packing check, kNotComputed not yet
// computed.
constexpr int kMaxPeaks = 2000;  // rotation grid points of the threshold mode

// The cast on the first factor makes the whole product 64-bit. A grid of 1500 points per axis has
// 3375000000 points, more than an int holds, and pcgltf must see the true count to refuse it.
long long translation_points(const Glpctf& g) {
  return static_cast<long long>(g.ltfnpt[0]) * g.ltfnpt[1] * g.ltfnpt[2];
}

// The radius and packing verdict of translation t: a mark, or 0 for a point to compute.
// When the operators turn about one `axis` (else null) the copies see only the part of t
// normal to it: the search region is bounded by the length of that part, the distance
// from the axis, and the smallest radius is tested on how far from the axis the copies
// are as the crystal sees them, modulo the lattice (copies_distance), since a point near
// the axis line, or near one of its images through the lattice, puts the copies onto
// each other however far from the origin it lies.
float shell_mark(const RunContext& run, const float t[3], const PackingCheck* pack,
                 const float* axis, const Mat3& cell) {
  const Glpctf& g = run.glpctf;
  const float r2 = t[0] * t[0] + t[1] * t[1] + t[2] * t[2];
  if (axis == nullptr) {
    if (r2 >= g.rmaxlt * g.rmaxlt || r2 <= g.rminlt * g.rminlt) return kNoValue;
  } else {
    float f[3];
    ridge_foot(axis, t, f);
    const float seen = copies_distance(run, cell, t);
    if (f[0] * f[0] + f[1] * f[1] + f[2] * f[2] >= g.rmaxlt * g.rmaxlt ||
        seen * seen <= g.rminlt * g.rminlt)
      return kNoValue;
  }
  if (pack != nullptr && pack->copies(t, g.mxcont) > g.mxcont) return kPackRejected;
  return 0.0f;
}

// The Ca and P atoms of the model for the packing check, thinned for large models.
void select_cap(RunContext& run) {
  Atmdat& m = run.atmdat;
  m.capxyz.clear();
  for (int i = 0; i < m.natom; ++i) {
    const auto ui = static_cast<std::size_t>(i);
    if (m.atname[ui][0] == "CA  " || m.atname[ui][0] == "P   ")
      m.capxyz.push_back({m.atxyzb[ui][0], m.atxyzb[ui][1], m.atxyzb[ui][2]});
  }
  m.ncap = static_cast<int>(m.capxyz.size());
  put(run.log(), "(' PCGLTF> ','Number of Ca or P atoms ',I4)", m.ncap);
  put(run.prt(), "(10X,'Number of Ca or P atoms in atomic model',I4,/)", m.ncap);
  // The ratio is rounded to the nearest whole number and capped at 3: 299 atoms give 1 and stay as
  // they are, 300 give 2, and 500 or more give 3.
  const int k = std::min(3, static_cast<int>(static_cast<float>(m.ncap) / 200.0f + 0.5f));
  if (k < 2) return;
  const char* which = k == 2 ? "second" : "third";
  put(run.log(), "(' PCGLTF> *Warning* ','Too many Ca or P atoms. Every ',A,' one will be kept')",
      which);
  put(run.prt(), "(10X,'Every ',A,' Ca or P atom will be saved',/)", which);
  // mxcont is lowered in place, because a thinned model shows fewer contacts. A limit of 30
  // becomes 20 when every second atom is kept and 15 when every third is. The packing check and
  // the later printout both use the lowered value.
  int& mx = run.glpctf.mxcont;
  mx = k == 2 ? 2 * mx / 3 : mx / 2;
  std::vector<std::array<float, 3>> kept;
  // The count is 1-based and starts at k, so k = 3 keeps atoms 3, 6, 9 and so on.
  for (int i = k; i <= m.ncap; i += k) kept.push_back(m.capxyz[static_cast<std::size_t>(i - 1)]);
  m.capxyz = std::move(kept);
  m.ncap = static_cast<int>(m.capxyz.size());
  put(run.log(), "(' PCGLTF> ','Number of Ca or P atoms kept ',I4)", m.ncap);
  put(run.prt(), "(10X,'Number of Ca or P atoms kept for packing check',I4,/)", m.ncap);
}

// Tests the stream state left by earlier writes, so one call after a block of output covers all of
// it.
void write_checked(RunContext& run, std::ofstream& out, const std::string& name) {
  if (!out)
    fatal(run,
          "(' PCGLTF> *Fatal* ','Error writing the output coordinate file ',A,/,' Program Abort')",
          name);
}

}  // namespace

// Replaces the peak list by the grid points of the rotation map higher than v times its maximum,
// highest first. It needs the rotation map and its grid in slimtz as the rotation search left
// them.
void select_by_threshold(RunContext& run, float v) {
  Svpeak& pk = run.svpeak;
  const float threshold = v * run.miscel.mapmax;
  std::span<float> map = current_map(run);
  std::vector<std::pair<float, int>> list;
  const int* n = run.slimtz.ngrid;
  for (int k = 1; k <= n[2]; ++k)
    for (int j = 1; j <= n[1]; ++j)
      for (int i = 1; i <= n[0]; ++i) {
        const float value = map[static_cast<std::size_t>(grid_offset(run.slimtz, i, j, k))];
        // The negated comparison also drops a NaN. The test against kNoValueMark matters when v is
        // negative, since the threshold then lies below zero and a mark might otherwise pass.
        if (!(value > threshold) || value <= kNoValueMark) continue;
        // Finds the place that keeps the list in falling order. With 9, 7, 4 in the list a new 7
        // goes to position 1, ahead of the equal value. A full list loses its last entry, and a
        // point lower than all of a full list is skipped.
        std::size_t p = 0;
        while (p < list.size() && list[p].first > value) ++p;
        if (p >= static_cast<std::size_t>(kMaxPeaks)) continue;
        // pakind works on references, so it gets copies of the loop counters. The packed code
        // comes back in the last argument.
        int ii = i, jj = j, kk = k, packed = 0;
        pakind(run, ii, jj, kk, packed);
        list.insert(list.begin() + static_cast<long>(p), {value, packed});
        if (list.size() > static_cast<std::size_t>(kMaxPeaks)) list.pop_back();
      }
  pk.npeak = static_cast<int>(list.size());
  for (int p = 0; p < pk.npeak; ++p) pk.ipeak(p + 1) = list[static_cast<std::size_t>(p)].second;
  put(run.log(), "(' PCGLTF> ','Number of RF grid points selected ',I4)", pk.npeak);
  put(run.prt(), "(/,10X,'Total number of RF grid points ',I4)", pk.npeak);
}

// Settles start, end, step and point count of the three axes in ltflim and ltfnpt. It has to run
// before translation_points or ltf_coord is used.
void ltf_grid(RunContext& run) {
  Glpctf& g = run.glpctf;
  for (int c = 0; c < 3; ++c) {
    float* l = g.ltflim[c];
    // A step below -900 means that no limits were given, and the axis then spans the full diameter
    // of the search sphere. This test must precede the fabs below, which removes the sign it
    // relies on.
    if (l[2] < -900.0f) {
      l[0] = -g.rmaxlt;
      l[1] = g.rmaxlt;
      l[2] = 1.5f;
    }
    l[2] = std::fabs(l[2]);
    if (l[0] > l[1]) std::swap(l[0], l[1]);
    // The number of steps is rounded to the nearest, and a step of 0.4 or less leaves one point at
    // the start. From -30 to 30 by 1.5 gives 41 points.
    g.ltfnpt[c] = l[2] > 0.4f ? static_cast<int>((l[1] - l[0]) / l[2] + 1.5f) : 1;
    // The end is moved onto the last grid point: 0 to 10 by 3 has 4 points and ends at 9, while 0
    // to 11 by 3 has 5 points and ends at 12.
    l[1] = l[0] + static_cast<float>(g.ltfnpt[c] - 1) * l[2];
  }
}

void ltf_structure_factors(RunContext& run, const Mat3& r, std::vector<std::complex<float>>& fc) {
  const int nop = run.loksym.nlocal;
  const std::size_t nbig = run.memory.ixcplx.size();
  fc.assign(nbig * static_cast<std::size_t>(nop), {0.0f, 0.0f});
  std::vector<float> grid;
  std::vector<std::complex<float>> one;
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  const std::vector<AtomGaussians> gauss = atom_gaussians(run);  // the same for every copy
  for (int n = 0; n < nop; ++n) {
    Mat3 tr, w;
    matmpy(run.loksym.rotmat[n], r, tr);
    matmpy(run.miscel.bdeort, tr, w);
    model_fc(run, w, zero, grid, one, gauss);
    std::copy(one.begin(), one.end(),
              fc.begin() + static_cast<long>(nbig * static_cast<std::size_t>(n)));
  }
}

void ltfset(RunContext& run, int m, Mat3& r, std::vector<std::complex<float>>& fc) {
  const Svpeak& pk = run.svpeak;
  const Glpctf& g = run.glpctf;
  float a[3];
  if (run.cntrol.lpkfit && m <= pk.nfit && m <= pk.nfitted && g.nrfpk <= 999) {
    for (int c = 0; c < 3; ++c) a[c] = pk.fitang[m - 1][c];
  } else {
    int idx[3] = {0, 0, 0};
    int packed = pk.ipeak(m);
    pakind(run, idx[0], idx[1], idx[2], packed);
    for (int c = 0; c < 3; ++c)
      a[c] = static_cast<float>(idx[c] - 1) * run.slimtz.anginc[c] + run.slimtz.angbeg[c];
  }
  nupage(run);
  put(run.prt(), "(/,5X,'For rotation peak number ',I3,/)", m);
  put(run.log(), "(' LTFSET> Calculating P1 structure factors...')");
  search_rotation(run, "LTFSET", a[0], a[1], a[2], r);
  GltfRotation& rec = run.results.gltf.emplace_back();
  rec.peak = m;
  for (int i = 0; i < 3; ++i) {
    rec.angles[static_cast<std::size_t>(i)] = a[i];
    for (int k = 0; k < 3; ++k)
      rec.matrix[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] = r[i][k];
  }
  const Angtyp& t = run.angtyp;
  const bool euler = t.santyp[0] == 'E';
  put(run.prt(),
      "(10X,A,' angles ',3F8.2,' (Convention ',A,')',/,/,10X,'The rotation matrix is ',/)",
      euler ? "Eulerian" : "Polar", std::span<const float>(a, 3), euler ? t.eulcnv : t.polcnv);
  for (int i = 0; i < 3; ++i) put(run.prt(), "(15X,3F10.4)", std::span<const float>(r[i], 3));
  ltf_structure_factors(run, r, fc);
}

namespace {

// Where the pair map is read for a translation t: the grid cell of u = D t (modulo the
// lattice) and the fractions within it. The products d[a][c] t[c] come from tables along
// each axis of the translation grid, dt[c][a][i] for coordinate i, and are summed as
// d[a][0] t[0] + d[a][1] t[1] + d[a][2] t[2].
struct PairCorner {
  int lo[3];  // the low corner; the high one is the next point, 0 past the last
  float f[3];
};

inline void pair_corner(const float* const (&dt)[3][3], const std::uint32_t i[3], const int n[3],
                        PairCorner& c) {
  for (int a = 0; a < 3; ++a) {
    float u = dt[0][a][i[0]] + dt[1][a][i[1]] + dt[2][a][i[2]];
    u -= std::floor(u);
    const float x = u * static_cast<float>(n[a]);
    int k = static_cast<int>(x);
    c.f[a] = x - static_cast<float>(k);
    if (k >= n[a]) k -= n[a];
    if (k < 0) k = 0;
    c.lo[a] = k;
  }
}

inline int next_point(int k, int n) { return k + 1 < n ? k + 1 : 0; }

// The bytes a pair's work may take (its map, its values and where it reads them) when
// pairs are made side by side.
constexpr double kPairBudget = 512.0e6;

}  // namespace

void ltffft(RunContext& run, const Mat3& r, const std::vector<std::complex<float>>& fc,
            std::span<float> map) {
  const Glpctf& g = run.glpctf;
  const Fft3do& fg = run.fft3do;
  const Memory& mem = run.memory;
  const int nop = run.loksym.nlocal;
  const std::size_t nbig = mem.ixhalf.size();
  const int n[3] = {fg.nxfft, fg.nyfft, fg.nzfft};
  const std::size_t npt = static_cast<std::size_t>(n[0]) * static_cast<std::size_t>(n[1]) *
                          static_cast<std::size_t>(n[2]);
  put(run.log(), "(' LTFFFT> ','Calculating FFTs for NCS pairs...')");
  // Each pair map is added into the translation map as soon as it is made, so that no
  // pair map is kept.
  put(run.log(), "(' LTFFFT> ','Beginning the NCS summation...')");
  std::fill(map.begin(), map.end(), 0.0f);
  const long long npts = translation_points(g);
  const long long total = npts * nop * (nop - 1) / 2;
  const long long period = std::max(1LL, total / 10);
  std::vector<std::pair<int, int>> pairs;
  for (int i = 0; i < nop; ++i)
    for (int j = i + 1; j < nop; ++j) pairs.emplace_back(i, j);
  if (pairs.empty()) return;
  const int threads = job_threads(run);
  const auto upts = static_cast<std::size_t>(npts);
  const int* nt = g.ltfnpt;

  // The shell and the packing check of every point first, the points shared out in
  // blocks, each with a packing check of its own (it places the copies in a work area).
  std::unique_ptr<PackingCheck> pack;
  if (run.cntrol.lpack) pack = std::make_unique<PackingCheck>(run, r);
  float axis[3];
  const float* one_axis = common_axis(run, axis) ? axis : nullptr;
  Mat3 cell;
  copies_cell(run, cell);
  constexpr std::size_t kBlock = 512;
  parallel_for(threads, (upts + kBlock - 1) / kBlock, [&](std::size_t b) {
    std::unique_ptr<PackingCheck> own;
    if (pack) own = std::make_unique<PackingCheck>(*pack);
    // The grid indices of the block's first point, then counted on.
    const auto ux = static_cast<std::size_t>(nt[0]), uy = static_cast<std::size_t>(nt[1]);
    std::size_t p = b * kBlock;
    int ix = static_cast<int>(p % ux), iy = static_cast<int>((p / ux) % uy),
        iz = static_cast<int>(p / (ux * uy));
    for (const std::size_t end = std::min(upts, p + kBlock); p < end; ++p) {
      const float t[3] = {ltf_coord(g, 0, ix + 1), ltf_coord(g, 1, iy + 1),
                          ltf_coord(g, 2, iz + 1)};
      const float mark = shell_mark(run, t, own.get(), one_axis, cell);
      if (mark != 0.0f) map[p] = mark;
      if (++ix == nt[0]) {
        ix = 0;
        if (++iy == nt[1]) {
          iy = 0;
          ++iz;
        }
      }
    }
  });
  // The open points, with their indices along the three axes (a single pair walks the
  // grid instead: it reads every open point once, and the lists would cost more to make
  // than they save).
  const bool single = pairs.size() == 1;
  std::vector<std::size_t> open;
  std::vector<std::array<std::uint32_t, 3>> open_at;
  if (!single) {
    std::size_t nopen = 0;
    for (std::size_t p = 0; p < upts; ++p) nopen += map[p] >= kPackRejectedLimit ? 1 : 0;
    open.resize(nopen);
    open_at.resize(nopen);
    for (std::size_t p = 0, o = 0, iz = 0; iz < static_cast<std::size_t>(nt[2]); ++iz)
      for (std::size_t iy = 0; iy < static_cast<std::size_t>(nt[1]); ++iy)
        for (std::size_t ix = 0; ix < static_cast<std::size_t>(nt[0]); ++ix, ++p)
          if (map[p] >= kPackRejectedLimit) {
            open[o] = p;
            open_at[o++] = {static_cast<std::uint32_t>(ix), static_cast<std::uint32_t>(iy),
                            static_cast<std::uint32_t>(iz)};
          }
  }
  // f(o, p, idx) for the open points o of block b (blocks of kBlock open points, or of
  // grid points for a single pair): p the point, idx its grid indices.
  const std::size_t nvisit = single ? upts : open.size();
  auto visit = [&](auto one, std::size_t b, auto&& f) {
    const std::size_t first = b * kBlock, end = std::min(nvisit, first + kBlock);
    if constexpr (!decltype(one)::value) {
      for (std::size_t o = first; o < end; ++o) f(o, open[o], open_at[o].data());
      return;
    }
    const auto ux = static_cast<std::size_t>(nt[0]), uy = static_cast<std::size_t>(nt[1]);
    std::uint32_t idx[3] = {static_cast<std::uint32_t>(first % ux),
                            static_cast<std::uint32_t>((first / ux) % uy),
                            static_cast<std::uint32_t>(first / (ux * uy))};
    for (std::size_t p = first; p < end; ++p) {
      if (map[p] >= kPackRejectedLimit) f(p, p, idx);
      if (++idx[0] == static_cast<std::uint32_t>(nt[0])) {
        idx[0] = 0;
        if (++idx[1] == static_cast<std::uint32_t>(nt[1])) {
          idx[1] = 0;
          ++idx[2];
        }
      }
    }
  };
  const std::size_t nblock = (nvisit + kBlock - 1) / kBlock;

  // The pairs go in groups made side by side, each pair on a grid of its own with a
  // share of the threads for its transform and its interpolation; the values of each
  // are then added in pair order, as one pair after another would. A pair map is read
  // only on the rows (y, z) that hold the corners of its points: the transform finishes
  // those alone.
  const double per_pair =
      4.0 * static_cast<double>(npt) +
      (4.0 + static_cast<double>(sizeof(PairCorner))) * static_cast<double>(nvisit);
  const std::size_t group =
      std::clamp<std::size_t>(static_cast<std::size_t>(kPairBudget / per_pair), 1,
                              std::min(pairs.size(), static_cast<std::size_t>(threads)));
  const int inner = std::max(1, threads / static_cast<int>(group));
  // A pair's grid comes zeroed from calloc the first time: pages that its transform never
  // reaches are never touched; a grid used again is cleared.
  struct FreeGrid {
    void operator()(float* p) const { std::free(p); }
  };
  struct PairWork {
    std::unique_ptr<float[], FreeGrid> grid;
    std::vector<float> value;
    std::vector<PairCorner> corner;
    std::vector<unsigned char> rows;
    FftStatus status;
  };
  std::vector<PairWork> work(group);
  // A single pair finds where its points read the map twice rather than keep it, and
  // adds its values to the map as it reads them.
  const auto nyz = static_cast<std::size_t>(n[1]) * static_cast<std::size_t>(n[2]);
  auto make_pair = [&](auto one, std::size_t q, PairWork& w) {
    constexpr bool kSingle = decltype(one)::value;
    const int i = pairs[q].first, j = pairs[q].second;
    if (!w.grid) {
      w.grid.reset(static_cast<float*>(std::calloc(npt, sizeof(float))));
      if (!w.grid) throw std::bad_alloc();
    } else {
      std::fill(w.grid.get(), w.grid.get() + npt, 0.0f);
    }
    const std::span<float> grid(w.grid.get(), npt);
    for (std::size_t k = 0; k < nbig; ++k) {
      const std::complex<float> c = run.memory.bigb[k].f *
                                    fc[static_cast<std::size_t>(i) * nbig + k] *
                                    std::conj(fc[static_cast<std::size_t>(j) * nbig + k]);
      const auto at = static_cast<std::size_t>(mem.ixhalf[k] - 1);
      grid[at] += c.real();
      grid[at + 1] += c.imag();
      if (mem.ixmate[k] > 0) {
        const auto mt = static_cast<std::size_t>(mem.ixmate[k] - 1);
        grid[mt] += c.real();
        grid[mt + 1] -= c.imag();
      }
    }
    // D = M (T_j - T_i) takes t to the vector of the pair map.
    Mat3 dt, d;
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b)
        dt[a][b] = run.loksym.rotmat[j][a][b] - run.loksym.rotmat[i][a][b];
    matmpy(run.miscel.bdeort, dt, d);
    std::vector<float> prod[3][3];
    for (int c = 0; c < 3; ++c)
      for (int a = 0; a < 3; ++a) {
        prod[c][a].resize(static_cast<std::size_t>(nt[c]));
        for (int k = 0; k < nt[c]; ++k)
          prod[c][a][static_cast<std::size_t>(k)] = d[a][c] * ltf_coord(g, c, k + 1);
      }
    const float* const tab[3][3] = {{prod[0][0].data(), prod[0][1].data(), prod[0][2].data()},
                                    {prod[1][0].data(), prod[1][1].data(), prod[1][2].data()},
                                    {prod[2][0].data(), prod[2][1].data(), prod[2][2].data()}};
    w.rows.assign(nyz, 0);
    unsigned char* rows = w.rows.data();
    const auto ny = static_cast<std::size_t>(n[1]);
    auto mark = [&](const PairCorner& c) {
      const auto y0 = static_cast<std::size_t>(c.lo[1]),
                 y1 = static_cast<std::size_t>(next_point(c.lo[1], n[1]));
      const auto z0 = static_cast<std::size_t>(c.lo[2]),
                 z1 = static_cast<std::size_t>(next_point(c.lo[2], n[2]));
      rows[y0 + ny * z0] = rows[y1 + ny * z0] = rows[y0 + ny * z1] = rows[y1 + ny * z1] = 1;
    };
    if constexpr (kSingle) {
      for (std::size_t b = 0; b < nblock; ++b)
        visit(one, b, [&](std::size_t, std::size_t, const std::uint32_t* idx) {
          PairCorner c;
          pair_corner(tab, idx, n, c);
          mark(c);
        });
    } else {
      w.corner.resize(open.size());
      PairCorner* corner = w.corner.data();
      const std::array<std::uint32_t, 3>* at3 = open_at.data();
      for (std::size_t o = 0; o < open.size(); ++o) pair_corner(tab, at3[o].data(), n, corner[o]);
      for (std::size_t o = 0; o < open.size(); ++o) mark(corner[o]);
    }
    w.status = fft3dd(fg, grid, fft_tasks(inner), w.rows);
    if constexpr (!kSingle) w.value.resize(open.size());
    // A thread started costs about as much as reading this many points.
    constexpr std::size_t kPointsPerThread = 20000;
    const int readers = static_cast<int>(
        std::clamp<std::size_t>(nvisit / kPointsPerThread, 1, static_cast<std::size_t>(inner)));
    parallel_for(readers, nblock, [&](std::size_t b) {
      auto at = [&](int x, int y, int z) {
        return grid[static_cast<std::size_t>(x) +
                    static_cast<std::size_t>(n[0]) *
                        (static_cast<std::size_t>(y) +
                         static_cast<std::size_t>(n[1]) * static_cast<std::size_t>(z))];
      };
      visit(one, b, [&](std::size_t o, std::size_t p, const std::uint32_t* idx) {
        PairCorner local;
        if constexpr (kSingle) pair_corner(tab, idx, n, local);
        const PairCorner& c = kSingle ? local : w.corner[o];
        const int* lo = c.lo;
        const int hi[3] = {next_point(lo[0], n[0]), next_point(lo[1], n[1]),
                           next_point(lo[2], n[2])};
        const float v[8] = {at(lo[0], lo[1], lo[2]), at(hi[0], lo[1], lo[2]),
                            at(lo[0], hi[1], lo[2]), at(lo[0], lo[1], hi[2]),
                            at(hi[0], hi[1], lo[2]), at(hi[0], lo[1], hi[2]),
                            at(lo[0], hi[1], hi[2]), at(hi[0], hi[1], hi[2])};
        const float value = inter8(c.f, v);
        if constexpr (kSingle) {
          map[p] += value;  // the only pair
        } else {
          w.value[o] = value;
        }
      });
    });
  };
  for (std::size_t q0 = 0; q0 < pairs.size(); q0 += group) {
    const std::size_t count = std::min(group, pairs.size() - q0);
    if (single) {
      make_pair(std::true_type{}, q0, work[0]);
    } else {
      parallel_for(static_cast<int>(count), count,
                   [&](std::size_t k) { make_pair(std::false_type{}, q0 + k, work[k]); });
    }
    for (std::size_t k = 0; k < count; ++k) {
      const PairWork& w = work[k];
      report_fft(run, w.status);
      const auto q = static_cast<long long>(q0 + k);
      for (long long c = (q * npts / period + 1) * period; c <= (q + 1) * npts; c += period)
        put(run.log(), "(' LTFFFT> ','Completed ',F5.1,'% of the search')",
            static_cast<float>(100.0 * static_cast<double>(c) / static_cast<double>(total)));
      if (single) continue;  // added as read
      for (std::size_t o = 0; o < open.size(); ++o) {
        float& m = map[open[o]];
        if (m < kPackRejectedLimit) continue;
        m += w.value[o];
      }
    }
  }
}

// Gives the pair sum at a single translation straight from the structure factors, with no grid and
// no interpolation, so t may lie anywhere. It applies neither the radius limits nor the packing
// check.
float ltfsum(const RunContext& run, const float t[3], const std::vector<std::complex<float>>& fc) {
  const int nop = run.loksym.nlocal;
  const std::size_t nbig = run.memory.ixcplx.size();
  const float twopi = 2.0f * std::acos(-1.0f);
  float sum = 0.0f;
  for (int i = 0; i < nop; ++i)
    for (int j = i + 1; j < nop; ++j) {
      Mat3 dt, d;
      // The difference is i minus j here but j minus i in ltffft. The phase below has a plus sign
      // while the transform uses exp(-2 pi i K.x), so both describe the same function of t.
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
          dt[a][b] = run.loksym.rotmat[i][a][b] - run.loksym.rotmat[j][a][b];
      matmpy(run.miscel.bdeort, dt, d);
      float u[3];
      for (int a = 0; a < 3; ++a) u[a] = d[a][0] * t[0] + d[a][1] * t[1] + d[a][2] * t[2];
      for (std::size_t k = 0; k < nbig; ++k) {
        const BigTerm& h = run.memory.bigb[k];
        const std::complex<float> c = fc[static_cast<std::size_t>(i) * nbig + k] *
                                      std::conj(fc[static_cast<std::size_t>(j) * nbig + k]);
        const float phi = twopi * (static_cast<float>(h.h) * u[0] + static_cast<float>(h.k) * u[1] +
                                   static_cast<float>(h.l) * u[2]);
        // This is the real part of c exp(i phi), weighted by the term.
        sum += h.f * (c.real() * std::cos(phi) - c.imag() * std::sin(phi));
      }
    }
  return sum;
}

void gltfun(RunContext& run, const Mat3& r, const std::vector<std::complex<float>>& fc,
            std::span<float> map) {
  const Glpctf& g = run.glpctf;
  const int nop = run.loksym.nlocal;
  const std::size_t nbig = run.memory.ixcplx.size();
  const int nx = g.ltfnpt[0], ny = g.ltfnpt[1], nz = g.ltfnpt[2];
  const auto npts = static_cast<std::size_t>(translation_points(g));
  std::unique_ptr<PackingCheck> pack;
  if (run.cntrol.lpack) pack = std::make_unique<PackingCheck>(run, r);
  float axis[3];
  const float* one_axis = common_axis(run, axis) ? axis : nullptr;
  Mat3 cell;
  copies_cell(run, cell);

  // The shell and the packing check first; then the sums for the points left open.
  std::size_t p = 0;
  for (int iz = 1; iz <= nz; ++iz)
    for (int iy = 1; iy <= ny; ++iy)
      for (int ix = 1; ix <= nx; ++ix, ++p) {
        if (map[p] < kOpenLimit) continue;
        const float t[3] = {ltf_coord(g, 0, ix), ltf_coord(g, 1, iy), ltf_coord(g, 2, iz)};
        const float mark = shell_mark(run, t, pack.get(), one_axis, cell);
        if (mark != 0.0f) map[p] = mark;
      }

  // g_n(t) = F_n exp(2 pi i q_n.t), q_n = (M T_n)^T h; then the pair sum of one term is
  // (|sum g_n|^2 - sum |F_n|^2) / 2. Along the grid t = start + step (i - 1) per axis the
  // phase factor is a product of one factor per axis, tabulated once per term.
  std::vector<double> acc(npts, 0.0);
  std::vector<std::array<double, 9>> mt(static_cast<std::size_t>(nop));
  for (int n = 0; n < nop; ++n) {
    Mat3 w;
    matmpy(run.miscel.bdeort, run.loksym.rotmat[n], w);
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b)
        mt[static_cast<std::size_t>(n)][static_cast<std::size_t>(3 * a + b)] =
            static_cast<double>(w[a][b]);
  }
  const double twopi = 2.0 * std::acos(-1.0);
  const auto un = static_cast<std::size_t>(nop);
  const auto ux = static_cast<std::size_t>(nx), uy = static_cast<std::size_t>(ny),
             uz = static_cast<std::size_t>(nz);
  // The open points of each row (iy, iz) lie between xa and xb; the sums skip the rest of
  // the row (outside the shell, half of the grid's cube).
  std::vector<int> xa(uy * uz, nx), xb(uy * uz, -1);
  for (std::size_t row = 0; row < uy * uz; ++row)
    for (int ix = 0; ix < nx; ++ix)
      if (map[row * ux + static_cast<std::size_t>(ix)] >= kOpenLimit) {
        xa[row] = std::min(xa[row], ix);
        xb[row] = ix;
      }
  // The terms go in batches: the tables of a batch's terms are made side by side, then
  // the planes of the grid are shared out, each summing the batch's terms in their order,
  // so that every point's sum is the single thread's. The factors along x are held as
  // real and imaginary parts apart, and the complex products along a row are formed in
  // their parts (a c - b d, a d + b c), so that the points of a row are summed together.
  struct Tables {
    double w = 0.0, self = 0.0;
    std::vector<std::complex<float>> by, ez;  // F_n e(t0) e_y, and e_z
    std::vector<float> exr, exi;
  };
  auto table = [&](std::vector<std::complex<float>>& e, std::size_t n, int len, double q,
                   float step) {
    for (int i = 0; i < len; ++i) {
      const double ph = twopi * q * static_cast<double>(step) * i;
      e[n * static_cast<std::size_t>(len) + static_cast<std::size_t>(i)] = {
          static_cast<float>(std::cos(ph)), static_cast<float>(std::sin(ph))};
    }
  };
  auto make_tables = [&](std::size_t k, Tables& tb) {
    std::vector<std::complex<float>> ey(un * uy);
    tb.by.resize(un * uy);
    tb.exr.resize(un * ux);
    tb.exi.resize(un * ux);
    tb.ez.resize(un * uz);
    const BigTerm& h = run.memory.bigb[k];
    const double hv[3] = {static_cast<double>(h.h), static_cast<double>(h.k),
                          static_cast<double>(h.l)};
    double self = 0.0;
    for (std::size_t n = 0; n < un; ++n) {
      double q[3];
      for (int b = 0; b < 3; ++b)
        q[b] = hv[0] * mt[n][static_cast<std::size_t>(b)] +
               hv[1] * mt[n][static_cast<std::size_t>(3 + b)] +
               hv[2] * mt[n][static_cast<std::size_t>(6 + b)];
      const double ph0 = twopi * (q[0] * static_cast<double>(g.ltflim[0][0]) +
                                  q[1] * static_cast<double>(g.ltflim[1][0]) +
                                  q[2] * static_cast<double>(g.ltflim[2][0]));
      const std::complex<float> f = fc[n * nbig + k];
      const std::complex<float> base = f * std::complex<float>(static_cast<float>(std::cos(ph0)),
                                                               static_cast<float>(std::sin(ph0)));
      self += static_cast<double>(std::norm(f));
      for (int i = 0; i < nx; ++i) {
        const double ph = twopi * q[0] * static_cast<double>(g.ltflim[0][2]) * i;
        tb.exr[n * ux + static_cast<std::size_t>(i)] = static_cast<float>(std::cos(ph));
        tb.exi[n * ux + static_cast<std::size_t>(i)] = static_cast<float>(std::sin(ph));
      }
      table(ey, n, ny, q[1], g.ltflim[1][2]);
      table(tb.ez, n, nz, q[2], g.ltflim[2][2]);
      for (std::size_t iy = 0; iy < uy; ++iy) tb.by[n * uy + iy] = base * ey[n * uy + iy];
    }
    tb.self = self;
    tb.w = 0.5 * static_cast<double>(h.f);
  };
  const int threads = job_threads(run);
  constexpr std::size_t kBatch = 256;
  std::vector<Tables> batch(std::min(kBatch, nbig));
  for (std::size_t first = 0; first < nbig; first += kBatch) {
    const std::size_t count = std::min(kBatch, nbig - first);
    parallel_for(threads, count, [&](std::size_t t) { make_tables(first + t, batch[t]); });
    parallel_for(threads, uz, [&](std::size_t pz) {
      std::vector<float> cyr(un), cyi(un), sr(ux), si(ux);
      for (std::size_t t = 0; t < count; ++t) {
        const Tables& tb = batch[t];
        for (std::size_t iy = 0; iy < uy; ++iy) {
          const std::size_t row = iy + uy * pz;
          const int a = xa[row], b = xb[row];
          if (b < a) continue;
          for (std::size_t n = 0; n < un; ++n) {
            const std::complex<float> c = tb.by[n * uy + iy] * tb.ez[n * uz + pz];
            cyr[n] = c.real();
            cyi[n] = c.imag();
          }
          float* pr = sr.data();
          float* pi = si.data();
          for (int ix = a; ix <= b; ++ix) {
            pr[ix] = 0.0f;
            pi[ix] = 0.0f;
          }
          for (std::size_t n = 0; n < un; ++n) {
            const float cr = cyr[n], ci = cyi[n];
            const float* er = tb.exr.data() + n * ux;
            const float* ei = tb.exi.data() + n * ux;
            for (int ix = a; ix <= b; ++ix) {
              pr[ix] += cr * er[ix] - ci * ei[ix];
              pi[ix] += cr * ei[ix] + ci * er[ix];
            }
          }
          double* out = acc.data() + row * ux;
          for (int ix = a; ix <= b; ++ix)
            out[ix] += tb.w * (static_cast<double>(pr[ix] * pr[ix] + pi[ix] * pi[ix]) - tb.self);
        }
      }
    });
  }

  const long long period =
      std::max(1LL, static_cast<long long>(nint(static_cast<double>(npts) / 10.0)));
  for (std::size_t i = 0; i < npts; ++i) {
    if ((static_cast<long long>(i) + 1) % period == 0)
      put(run.log(), "(' GLTFUN> ','Completed ',F5.1,'% of the search.')",
          static_cast<float>(100.0 * static_cast<double>(i + 1) / static_cast<double>(npts)));
    if (map[i] >= kOpenLimit) map[i] = static_cast<float>(acc[i]);
  }
}

void pcgltf(RunContext& run) {
  Cntrol& f = run.cntrol;
  Glpctf& g = run.glpctf;
  Svpeak& pk = run.svpeak;
  const bool threshold = g.nrfpk > 1000;
  // Every way of not calculating is said on the log, so that a run asked for GLTF never
  // ends as if it had calculated.
  if (!f.lcros) {
    put(run.log(),
        "(' PCGLTF> *Warning* ','The locked TF takes the peaks of a cross-rotation search ','(CROS); it is not calculated')");
    return;
  }
  if (run.miscel.nrsrf != 0 || run.tfuncn.ntfun != 0 || f.lprer || f.lmapin) {
    put(run.log(),
        "(' PCGLTF> *Warning* ','The locked TF is not calculated after a real-space, ','translation or pre-rotated search, or on a map read from a file')");
    return;
  }
  // One copy has no partner: the function has no term at all.
  if (run.loksym.nlocal < 2) {
    put(run.log(),
        "(' PCGLTF> *Warning* ','The locked TF needs at least two local symmetry ','operators; it is not calculated')");
    return;
  }
  if (pk.npeak < 1 && !threshold) {
    put(run.log(), "(' PCGLTF> *Warning* ','No rotation function peak for the locked TF')");
    return;
  }
  const int npk = std::min(g.nrfpk, pk.npeak);
  if (!threshold) put(run.log(), "(' PCGLTF> ','GLTF calculation of ',I3,' rotation peaks')", npk);

  if (!read_search_model(run, "PCGLTF")) return;
  run.results.gltf_large_terms = read_b_for_model(run, g.ltfcut);

  nupage(run);
  const float v = (static_cast<float>(g.nrfpk) - 2000.0f) / 100.0f - 2.0f;
  if (threshold)
    put(run.prt(),
        "(/,5X,'GLTF calculation of rotation function grid ','points with heights > ',F6.2,/)", v);
  else
    put(run.prt(), "(/,5X,'GLTF calculation of ',I3,' rotation ','function peaks',/)", npk);
  ltf_grid(run);

  std::ofstream out;
  const std::string outname(run.pcrefi.outfil.trimmed());
  if (!outname.empty()) {
    std::error_code ec;
    const std::string path = run_file(run, outname);
    if (!std::filesystem::is_directory(path, ec)) out.open(path);
    if (!out.is_open())
      fatal(
          run,
          "(' PCGLTF> *Fatal* ','Error opening the output coordinate file ',A,/,' Program Abort')",
          outname);
    put(run.log(), "(' PCGLTF> ','Atomic coordinates after GLTF ','are written to file -> ',A)",
        outname);
  }

  const int nop = run.loksym.nlocal;
  if (2LL * run.bcryst.nbig * nop > kMaxGrd)
    fatal(
        run,
        "(' PCGLTF> *Fatal* ','Too many reflections and local ','symmetry operators',/,' PCGLTF> Increase MAXGRD and re-compile program',/,' Program Abort')");
  if (translation_points(g) > kMaxGrd)
    fatal(
        run,
        "(' PCGLTF> *Fatal* ','Too many LTF search grid ','points',/,' PCGLTF> Increase MAXGRD and re-compile program',/,' Program Abort')");

  select_cap(run);
  put(run.prt(),
      "(10X,'Maximum radius for GLTF search  ',F5.1,/,/,10X,'Minimum radius allowed for GLTF ',F5.1,/,/,10X,'Maximum number of close contacts allowed',I4,/,/,10X,'Minimum contact distance',F5.1,/,/,10X,'Search Region --',/)",
      g.rmaxlt, g.rminlt, g.mxcont, g.dcont);
  for (int c = 0; c < 3; ++c)
    put(run.prt(),
        "(15X,'Coordinate',I2,' -- Starting : ',F9.2,', Ending : ',F9.2,', Increment : ',F6.2,', Number ','of grid points ',I3)",
        c + 1, g.ltflim[c][0], g.ltflim[c][1], g.ltflim[c][2], g.ltfnpt[c]);
  put(run.prt(), "(/,10X,'Large-term cut-off for GLTF calculation ',F6.2)", g.ltfcut);
  float axis[3];
  if (common_axis(run, axis))
    put(run.prt(),
        "(/,10X,'The local operators are rotations about one axis, direction ',3F8.4,/,10X,'The locked TF sees only the part of a translation normal to it: the search radii ','are distances of the copies',/,10X,'from the axis (modulo the lattice), and each line of ','translations along the axis is one peak')",
        std::span<const float>(axis, 3));

  if (nop > 24 && !f.ldire) {
    put(run.log(),
        "(' PCGLTF> *Warning* ','Too many NCS operators',/,' PCGLTF> ','Direct summation will be used')");
    f.ldire = 1;
  }
  put(run.log(), "(' PCGLTF> ','The locked TF will be calculated by ',A)",
      f.ldire ? "direct summation" : "FFT");

  // Intensities become weights of the cross terms.
  const float avg = run.bcryst.avgint;
  for (int i = 0; i < run.bcryst.nbig; ++i) {
    BigTerm& t = run.memory.bigb[static_cast<std::size_t>(i)];
    t.f = avg > 0.0f ? t.f * 1.0e-6f / avg : 0.0f;
  }

  if (threshold) select_by_threshold(run, v);

  const int npeaks = std::min(g.nrfpk, pk.npeak);
  std::vector<float>& store = search_map(run);
  const auto npts = static_cast<std::size_t>(translation_points(g));
  if (store.size() < npts) store.resize(npts);
  std::span<float> map(store.data(), npts);
  std::vector<std::complex<float>> fc;
  for (int p = 1; p <= npeaks; ++p) {
    put(run.log(), "(' PCGLTF> ','Working on rotation function peak ',I3)", p);
    Mat3 r;
    ltfset(run, p, r, fc);
    if (f.ldire) {
      std::fill(map.begin(), map.end(), kNotComputed);
      gltfun(run, r, fc, map);
    } else {
      ltffft(run, r, fc, map);
    }
    gltfpk(run, r, map);
    if (out.is_open()) {
      put(out, "('REMARK',/,'REMARK Atomic model after GLTF ','for RF peak #',I3,/,'REMARK')", p);
      ltfout(run, r, out);
      write_checked(run, out, outname);
    }
  }
  if (out.is_open()) {
    out.close();
    write_checked(run, out, outname);
  }
}

}  // namespace zent

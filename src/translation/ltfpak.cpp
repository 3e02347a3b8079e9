#include "translation/ltfpak.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "driver/core/layout.h"
#include "driver/core/messages.h"
#include "driver/core/tokenizer.h"
#include "geometry/matrix.h"
#include "results/peak_table.h"
#include "rotation/search_map.h"
#include "translation/ridge.h"

namespace zent {

namespace {

constexpr long long kMaxPackWork = 400000;  // reals of the positions of all copies

// A contact by the tests in their fixed order: each coordinate difference first, then
// the squares, so most pairs are rejected before any product.
bool in_contact(const float a[3], const float b[3], float d, float d2) {
  const float dx = a[0] - b[0];
  if (std::fabs(dx) > d) return false;
  const float dy = a[1] - b[1];
  if (std::fabs(dy) > d) return false;
  const float dz = a[2] - b[2];
  if (std::fabs(dz) > d) return false;
  const float s = dx * dx + dy * dy;
  if (s > d2) return false;
  // The limit is inclusive: two atoms exactly d apart are in contact.
  return s + dz * dz <= d2;
}

// Points binned into cubes of edge `bin` over their bounding box; a query visits the
// 27 cubes around its own, which hold every point within one edge of it.
class CellList {
 public:
  // Builds the cubes by a counting sort: count the points of each cube, sum the counts into start
  // offsets, then drop each point index into its slot. Only indices are kept, so the caller must
  // hold the point array to look up the indices passed to f.
  CellList(const std::array<float, 3>* p, int n, float bin) : bin_(bin) {
    for (int c = 0; c < 3; ++c) {
      lo_[c] = 1.0e30f;
      float hi = -1.0e30f;
      for (int i = 0; i < n; ++i) {
        lo_[c] = std::min(lo_[c], p[i][static_cast<std::size_t>(c)]);
        hi = std::max(hi, p[i][static_cast<std::size_t>(c)]);
      }
      // Without points the bounds would stay at +-1.0E30; resetting them gives a single empty
      // cube.
      if (n == 0) lo_[c] = hi = 0.0f;
      dim_[c] = std::min(1000, static_cast<int>((hi - lo_[c]) / bin) + 1);
    }
    const std::size_t ncell = static_cast<std::size_t>(dim_[0]) * dim_[1] * dim_[2];
    start_.assign(ncell + 1, 0);
    order_.resize(static_cast<std::size_t>(n));
    std::vector<int> where(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      where[static_cast<std::size_t>(i)] = cell_of(p[i].data());
      ++start_[static_cast<std::size_t>(where[static_cast<std::size_t>(i)]) + 1];
    }
    // Counts are stored one place up, so the running sum turns them into starts: cubes with 2, 0
    // and 3 points give 0, 2, 2, 5.
    for (std::size_t c = 0; c < ncell; ++c) start_[c + 1] += start_[c];
    // The write positions advance in a copy, because visit still needs the starts as they are.
    std::vector<int> fill(start_.begin(), start_.end() - 1);
    for (int i = 0; i < n; ++i)
      order_[static_cast<std::size_t>(
          fill[static_cast<std::size_t>(where[static_cast<std::size_t>(i)])]++)] = i;
  }

  // Calls f(i) for every point that may lie within one edge of q; false from f stops.
  template <class F>
  bool visit(const float q[3], F&& f) const {
    int lo[3], hi[3];
    for (int c = 0; c < 3; ++c) {
      const float u = (q[c] - lo_[c]) / bin_;
      // A query this far outside the box has no neighbouring cube with points. Leaving here also
      // keeps huge values and NaN away from the conversion to int. The result is true because f
      // has not asked to stop.
      if (!(u > -2.0f && u < static_cast<float>(dim_[c]) + 1.0f)) return true;
      const int k = static_cast<int>(std::floor(u));
      // The neighbour range is cut to the box. With 4 cubes on an axis, u = -0.5 gives k = -1 and
      // the range 0..0; u = -1.5 gives k = -2 and the empty range 0..-1.
      lo[c] = std::max(0, k - 1);
      hi[c] = std::min(dim_[c] - 1, k + 1);
    }
    for (int z = lo[2]; z <= hi[2]; ++z)
      for (int y = lo[1]; y <= hi[1]; ++y)
        for (int x = lo[0]; x <= hi[0]; ++x) {
          const auto c = static_cast<std::size_t>(x + dim_[0] * (y + dim_[1] * z));
          for (int j = start_[c]; j < start_[c + 1]; ++j)
            if (!f(order_[static_cast<std::size_t>(j)])) return false;
        }
    return true;
  }

 private:
  // Must number the cubes as visit does, x fastest. The clamp keeps a point on the upper face, or
  // one moved by rounding, inside the table.
  int cell_of(const float* q) const {
    int k[3];
    for (int c = 0; c < 3; ++c)
      k[c] = std::clamp(static_cast<int>((q[c] - lo_[c]) / bin_), 0, dim_[c] - 1);
    return k[0] + dim_[0] * (k[1] + dim_[1] * k[2]);
  }
  float bin_;
  float lo_[3];
  int dim_[3];
  // Cube c holds the points order_[start_[c]] up to, but not including, order_[start_[c + 1]]; the
  // extra last entry closes the last cube.
  std::vector<int> start_;
  std::vector<int> order_;
};

}  // namespace

// Does the work that does not depend on t once, above all the products R x, so that one object can
// serve many translations. The operators, the contact distance and the cell are copied: later
// changes in run do not reach an existing object.
PackingCheck::PackingCheck(RunContext& run, const Mat3& r) {
  const Atmdat& m = run.atmdat;
  nop_ = run.loksym.nlocal;
  ncap_ = m.ncap;
  if (3LL * ncap_ * nop_ > kMaxPackWork)
    fatal(run, "(' LTFPAK> *Fatal* ','Too many Ca or P atoms',/,' Program Abort')");
  d_ = run.glpctf.dcont;
  matcpy(r, r_);
  rx_.resize(static_cast<std::size_t>(ncap_));
  for (int s = 0; s < ncap_; ++s) {
    const auto& x = m.capxyz[static_cast<std::size_t>(s)];
    for (int i = 0; i < 3; ++i)
      rx_[static_cast<std::size_t>(s)][static_cast<std::size_t>(i)] =
          r[i][0] * x[0] + r[i][1] * x[1] + r[i][2] * x[2];
  }
  ops_.resize(static_cast<std::size_t>(nop_));
  for (int n = 0; n < nop_; ++n)
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k)
        ops_[static_cast<std::size_t>(n)][static_cast<std::size_t>(3 * i + k)] =
            run.loksym.rotmat[n][i][k];
  matcpy(run.miscel.bdeort, deort_);
  // The inverse takes fractional coordinates back to Cartesian ones, which lattice needs after
  // adding whole cell shifts.
  matinv(run, deort_, cell_);
  // Working space that place overwrites for each translation, even though the counting methods are
  // const; one object must not be used by two threads at once.
  pos_.resize(static_cast<std::size_t>(nop_) * static_cast<std::size_t>(ncap_));
}

// Copy n of atom x goes to T_n (R x + t), the translation being applied before the local operator.
// For a twofold along z and t = (1.5, 0, 0), an atom at the origin lands at x = 1.5 and x = -1.5,
// 3 A apart.
void PackingCheck::place(const float t[3]) const {
  for (int n = 0; n < nop_; ++n) {
    const auto& o = ops_[static_cast<std::size_t>(n)];
    for (int s = 0; s < ncap_; ++s) {
      const auto& x = rx_[static_cast<std::size_t>(s)];
      const float u[3] = {t[0] + x[0], t[1] + x[1], t[2] + x[2]};
      auto& p = pos_[static_cast<std::size_t>(n * ncap_ + s)];
      for (int i = 0; i < 3; ++i)
        p[static_cast<std::size_t>(i)] = o[static_cast<std::size_t>(3 * i)] * u[0] +
                                         o[static_cast<std::size_t>(3 * i + 1)] * u[1] +
                                         o[static_cast<std::size_t>(3 * i + 2)] * u[2];
    }
  }
}

// Shared loop of copies and lattice, taking each pair of copies n < m once. For each atom of copy
// m, images passes one or more positions to near, which counts the atoms of copy n in contact with
// them. A false from near must be handed back by images, as it ends the whole count.
template <class Images>
int PackingCheck::count(const float t[3], int limit, Images images) const {
  place(t);
  const float d2 = d_ * d_;
  // The cube edge must not be smaller than the contact distance, or the 27 cubes could miss a
  // contact. The lower bound of 3 keeps a small distance from producing a great many cubes.
  const float bin = std::max(3.0f, d_);
  int c = 0;
  for (int n = 0; n + 1 < nop_; ++n) {
    const std::array<float, 3>* pn =
        pos_.data() + static_cast<std::size_t>(n) * static_cast<std::size_t>(ncap_);
    const CellList cells(pn, ncap_, bin);
    const auto near = [&](const float* pq) {
      return cells.visit(pq, [&](int r) {
        // A negative limit counts everything. Otherwise the count stops at limit + 1, so the
        // result then tells only that the limit is exceeded, not by how much.
        if (in_contact(pn[r].data(), pq, d_, d2)) ++c;
        return limit < 0 || c <= limit;
      });
    };
    for (int m = n + 1; m < nop_; ++m)
      for (int q = 0; q < ncap_; ++q)
        if (!images(pos_[static_cast<std::size_t>(m * ncap_ + q)].data(), near)) return c;
  }
  return c;
}

int PackingCheck::copies(const float t[3], int limit) const {
  return count(t, limit, [](const float* p, const auto& near) { return near(p); });
}

// Moves each atom of the later copy by the 26 combinations of -1, 0 and 1 cell edges. The shifts
// are added in fractional coordinates, where a cell edge is 1 whatever the cell angles, and the
// distance is tested in Cartesian ones.
int PackingCheck::lattice(const float t[3], int limit) const {
  return count(t, limit, [this](const float* p, const auto& near) {
    float f[3];
    for (int i = 0; i < 3; ++i)
      f[i] = deort_[i][0] * p[0] + deort_[i][1] * p[1] + deort_[i][2] * p[2];
    for (int l3 = -1; l3 <= 1; ++l3)
      for (int l2 = -1; l2 <= 1; ++l2)
        for (int l1 = -1; l1 <= 1; ++l1) {
          // The unshifted position is already counted by copies.
          if (l1 == 0 && l2 == 0 && l3 == 0) continue;
          const float g[3] = {f[0] + static_cast<float>(l1), f[1] + static_cast<float>(l2),
                              f[2] + static_cast<float>(l3)};
          float pq[3];
          for (int i = 0; i < 3; ++i)
            pq[i] = cell_[i][0] * g[0] + cell_[i][1] * g[1] + cell_[i][2] * g[2];
          if (!near(pq)) return false;
        }
    return true;
  });
}

// In mode 2 both arguments return counts: result those between copies, mode those with lattice
// neighbours, so the caller must set mode again before the next call. In other modes result is 1
// for a rejected translation and 0 for an accepted one, and only mode 3 includes the lattice.
void ltfpak(RunContext& run, const float t[3], const Mat3& r, int& result, int& mode) {
  const PackingCheck pack(run, r);
  const int mx = run.glpctf.mxcont;
  if (mode == 2) {
    result = pack.copies(t, -1);
    mode = pack.lattice(t, -1);
    return;
  }
  // Exactly mx contacts still pass: with a limit of 20, 20 give 0 and 21 give 1.
  result = pack.copies(t, mx) > mx ? 1 : 0;
  if (result == 1 || mode != 3) return;
  result = pack.lattice(t, mx) > mx ? 1 : 0;
}

// The index i counts from 1: with a start of -15 and a step of 1.5, i = 17 gives 16 x 1.5 - 15 =
// 9.
float ltf_coord(const Glpctf& g, int c, int i) {
  return static_cast<float>(i - 1) * g.ltflim[c][2] + g.ltflim[c][0];
}

void gltfpc(RunContext& run, const Mat3& r, float cut, std::span<const float> map) {
  Glpctf& g = run.glpctf;
  g.npkltf = 0;
  const int nx = g.ltfnpt[0], ny = g.ltfnpt[1], nz = g.ltfnpt[2];
  auto index = [&](int i, int j, int k) {
    return static_cast<std::size_t>(i + nx * (j + static_cast<long>(ny) * k));
  };
  auto translation = [&](int i, int j, int k, float t[3]) {
    t[0] = ltf_coord(g, 0, i + 1);
    t[1] = ltf_coord(g, 1, j + 1);
    t[2] = ltf_coord(g, 2, k + 1);
  };
  const PackingCheck pack(run, r);
  const int mx = g.mxcont;
  // Whether the copies at a point pass the packing check in mode 3, found once per
  // point: 0 not yet known, 1 they pass, -1 they do not.
  std::vector<signed char> passes(map.size(), 0);
  auto fits = [&](int i, int j, int k) {
    signed char& s = passes[index(i, j, k)];
    if (s == 0) {
      float t[3];
      translation(i, j, k, t);
      s = pack.copies(t, mx) > mx || pack.lattice(t, mx) > mx ? -1 : 1;
    }
    return s > 0;
  };
  // A peak is a point at or above the cut that passes the packing check and that none of
  // its neighbours passing it exceeds: a placement rejected by the check is never listed,
  // nor does it hide a neighbour that would be, so that the list is the same whether
  // PACK has left such points out of the map or not.
  struct Candidate {
    float v;
    int i, j, k;
    bool clean;  // no close contact at all, between copies or with the lattice
  };
  std::vector<Candidate> found;
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        const float v = map[index(i, j, k)];
        if (!(v >= cut)) continue;
        bool peak = true;
        for (int c = -1; c <= 1 && peak; ++c)
          for (int b = -1; b <= 1 && peak; ++b)
            for (int a = -1; a <= 1 && peak; ++a) {
              const int ii = i + a, jj = j + b, kk = k + c;
              if (ii < 0 || jj < 0 || kk < 0 || ii >= nx || jj >= ny || kk >= nz) continue;
              if (map[index(ii, jj, kk)] > v && fits(ii, jj, kk)) peak = false;
            }
        if (!peak || !fits(i, j, k)) continue;
        float t[3];
        translation(i, j, k, t);
        found.push_back({v, i, j, k, pack.copies(t, 0) == 0 && pack.lattice(t, 0) == 0});
      }
  // Copies that touch (within dcont) are a worse placement than copies that do not,
  // whatever the heights: the placements without a close contact first, each part
  // highest first and, of equal heights, the first found. At low resolution the
  // function rises towards overlapping copies.
  std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
    return a.clean != b.clean ? a.clean : a.v > b.v;
  });
  float axis[3];
  if (!common_axis(run, axis)) {
    for (const Candidate& p : found) {
      if (g.npkltf == 10) break;
      g.pkltfh[g.npkltf] = p.v;
      g.pkltfg[g.npkltf][0] = p.i + 1;
      g.pkltfg[g.npkltf][1] = p.j + 1;
      g.pkltfg[g.npkltf][2] = p.k + 1;
      ++g.npkltf;
    }
    return;
  }
  // With operators about one axis the map is constant along lines parallel to it, and a
  // line and its images through the lattice are one placement. Each peak is a sample of
  // its line, off by up to half a step along each axis; peaks closer than 1.75 grid
  // steps (more than the diagonal of a cell) as the copies see them are one peak, listed
  // with the height of the first and at the place of the one nearest the origin.
  float step = 0.0f;
  for (int c = 0; c < 3; ++c)
    if (g.ltfnpt[c] > 1) step = std::max(step, g.ltflim[c][2]);
  auto same = [&](const float a[3], const float b[3]) {
    const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return copies_distance(run, d, true) < 1.75f * step;
  };
  float feet[10][3];
  for (const Candidate& p : found) {
    float t[3], f[3];
    translation(p.i, p.j, p.k, t);
    ridge_foot(axis, t, f);
    int q = 0;
    while (q < g.npkltf && !same(f, feet[q])) ++q;
    if (q == g.npkltf) {
      if (g.npkltf == 10) continue;
      g.pkltfh[q] = p.v;
      ++g.npkltf;
    } else if (!(f[0] * f[0] + f[1] * f[1] + f[2] * f[2] <
                 feet[q][0] * feet[q][0] + feet[q][1] * feet[q][1] + feet[q][2] * feet[q][2])) {
      continue;
    }
    std::copy(f, f + 3, feet[q]);
    g.pkltfg[q][0] = p.i + 1;
    g.pkltfg[q][1] = p.j + 1;
    g.pkltfg[q][2] = p.k + 1;
  }
}

void ltf_peak_translation(const RunContext& run, int p, float t[3]) {
  const Glpctf& g = run.glpctf;
  for (int c = 0; c < 3; ++c) t[c] = ltf_coord(g, c, g.pkltfg[p][c]);
  float axis[3];
  if (common_axis(run, axis)) {
    const float grid[3] = {t[0], t[1], t[2]};
    ridge_foot(axis, grid, t);
  }
}

void gltfpk(RunContext& run, const Mat3& r, std::span<float> map) {
  Glpctf& g = run.glpctf;
  const long long total = static_cast<long long>(map.size());
  long long outside = 0, rejected = 0, n = 0;
  double sum = 0.0, sum2 = 0.0;
  float vmax = -1.0e30f, vmin = 1.0e30f;
  for (float v : map) {
    if (v < kNoValueLimit) {
      ++outside;
    } else if (v < kPackRejectedLimit) {
      ++rejected;
    } else {
      ++n;
      vmax = std::max(vmax, v);
      vmin = std::min(vmin, v);
      sum += static_cast<double>(v);
      sum2 += static_cast<double>(v) * static_cast<double>(v);
    }
  }
  auto pct = [&](long long c) {
    return static_cast<float>(100.0 * static_cast<double>(c) / static_cast<double>(total));
  };
  put(run.prt(), "(/,10X,'Total number of grid points ',I8,/)", total);
  put(run.prt(),
      "(10X,'Total number of grid points skipped for lying ','outside sphere',I8,' (',F5.1,'%)',/)",
      outside, pct(outside));
  put(run.prt(),
      "(10X,'Total number of grid points skipped due to    ','packing       ',I8,' (',F5.1,'%)',/)",
      rejected, pct(rejected));
  put(run.prt(),
      "(10X,'Total number of grid points available for ','calculation       ',I8,' (',F5.1,'%)',/)",
      n, pct(n));
  GltfRotation* rec = run.results.gltf.empty() ? nullptr : &run.results.gltf.back();
  if (rec) {
    rec->points = total;
    rec->outside = outside;
    rec->packing = rejected;
    rec->available = n;
    if (n > 0) rec->raw_maximum = vmax;
  }
  g.npkltf = 0;
  if (n == 0) {
    put(run.log(), "(' GLTFPK> *Warning* ','No grid points available')");
    return;
  }
  put(run.prt(),
      "(10X,'The maximum value of the GLTF ',E14.5,/,10X,'This will be re-scaled to make it 1000',/)",
      vmax);
  // A map without a positive value has nothing to rescale to 1000 and no peak: its
  // copies have no cross terms at all (no typed atom, no large term) or only negative ones.
  if (!(vmax > 0.0f)) {
    put(run.log(), "(' GLTFPK> *Warning* ','The maximum of the GLTF is not positive: no peaks')");
    put(run.log(), "(' GLTFPK> ','No peaks found in locked TF')");
    put(run.prt(), "(10X,'No peaks found in the locked TF')");
    return;
  }
  const float s = 1000.0f / vmax;
  const float smin = vmin * s;
  const auto dn = static_cast<double>(n);
  const auto ds = static_cast<double>(s);
  const double avg = ds * sum / dn;
  double var = ds * ds * sum2 / dn - avg * avg;
  const double sd = var > 0.0 ? std::sqrt(var) : 0.0;
  const auto a = static_cast<float>(avg);
  const auto sigma = static_cast<float>(sd);
  put(run.prt(),
      "(10X,'The minimum of the GLTF is ',F8.2,/,10X,'The average of the GLTF is ',F8.2,/,10X,'The s.  d.  of the GLTF is ',F8.2,/)",
      smin, a, sigma);
  for (float& v : map)
    if (v > kPackRejectedLimit) v *= s;
  const float cut = std::min(a + 3.0f * sigma, 300.0f);
  if (rec) {
    rec->minimum = smin;
    rec->mean = a;
    rec->sd = sigma;
    rec->cutoff = cut;
  }
  put(run.prt(), "(10X,'Peak height cut-off ',F6.1,/)", cut);
  gltfpc(run, r, cut, map);
  if (g.npkltf == 0) {
    put(run.log(), "(' GLTFPK> ','No peaks found in locked TF')");
    put(run.prt(), "(10X,'No peaks found in the locked TF')");
    return;
  }
  put(run.prt(),
      "(10X,'Placements whose copies make a close contact (Overlap or Cell above 0) are listed ','after those whose copies make none',/)");
  float axis[3];
  if (common_axis(run, axis))
    put(run.prt(),
        "(10X,'Each peak is the line of translations through X, Y, Z along ',3F8.4,' with its ','images through the lattice,',/,10X,'one placement: X, Y, Z its point nearest the origin, ','I, J, K the grid point there, the height its highest',/)",
        std::span<const float>(axis, 3));
  put(run.prt(),
      "(10X,'Listing of the top ',I2,' peaks',/,/,12X,'No.','   I ','   J ','   K ',3X,'    X   ','    Y   ','    Z   ',3X,'  Height ',' Ht/Sigma',' Overlap','  Cell',/)",
      g.npkltf);
  put(run.log(), "(' GLTFPK> ','Number of peaks in the locked TF',I4)", g.npkltf);
  const PackingCheck pack(run, r);
  std::vector<PeakRow> rows;
  for (int p = 0; p < g.npkltf; ++p) {
    float t[3];
    ltf_peak_translation(run, p, t);
    const int contacts = pack.copies(t, -1);
    const int cell = pack.lattice(t, -1);
    const float ratio = sigma > 0.0f ? (g.pkltfh[p] - a) / sigma : 0.0f;
    put(run.prt(), "(13X,I2,3I5,3X,3F8.2,3X,F9.2,3X,F6.2,I6,I8)", p + 1,
        std::span<const int>(g.pkltfg[p], 3), std::span<const float>(t, 3), g.pkltfh[p], ratio,
        contacts, cell);
    // The table holds the translation (x, y, z in Angstroms) in the search columns.
    rows.push_back(PeakRow{"gltf",
                           p + 1,
                           std::array<int, 3>{g.pkltfg[p][0], g.pkltfg[p][1], g.pkltfg[p][2]},
                           {t[0], t[1], t[2]},
                           std::nullopt,
                           g.pkltfh[p],
                           ratio,
                           std::nullopt,
                           std::nullopt,
                           contacts,
                           cell});
  }
  write_peak_table(run, rows);
}

void ltfout(RunContext& run, const Mat3& r, std::ostream& out) {
  static const Layout kAtom{"(A,2X,I5,1X,A,A,A,A,A,A,3X,3F8.3,2F6.2)"};
  static constexpr std::string_view kLetter = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";
  const Glpctf& g = run.glpctf;
  const Atmdat& m = run.atmdat;
  if (g.npkltf == 0) {
    put(out, kAtom, "REMARK No peaks found in the locked TF");
    put(out, kAtom, "TER");
    return;
  }
  const int npk = std::min(g.npkltf, g.ltfnpk);
  for (int p = 1; p <= npk; ++p) {
    put(out, kAtom, "REMARK Coordinates for locked TF peak #", p);
    float t[3];
    ltf_peak_translation(run, p - 1, t);
    for (int n = 1; n <= run.loksym.nlocal; ++n) {
      const auto& o = run.loksym.rotmat[n - 1];
      for (int q = 1; q <= m.natom; ++q) {
        const auto uq = static_cast<std::size_t>(q - 1);
        const Text<4>& name = m.atname[uq][0];
        if (g.ltfsel == 2 && !(name == "CA  " || name == "P   ")) continue;
        const auto& x = m.atxyzb[uq];
        float u[3], pos[3];
        for (int i = 0; i < 3; ++i) u[i] = t[i] + r[i][0] * x[0] + r[i][1] * x[1] + r[i][2] * x[2];
        for (int i = 0; i < 3; ++i) pos[i] = o[i][0] * u[0] + o[i][1] * u[1] + o[i][2] * u[2];
        // Copies after the first take the chain letters that follow their own.
        char chain = m.atchn[uq];
        if (n > 1) {
          const std::size_t at = kLetter.find(chain);
          const int rr = at == std::string_view::npos ? 37 : static_cast<int>(at) + 1;
          int r2 = (n + rr - 1) % 37;
          if (r2 == 0) r2 = 37;
          chain = kLetter[static_cast<std::size_t>(r2 - 1)];
        }
        std::string resnum(m.atname[uq][2].view());
        rjstfy(resnum, 4);
        // Serial numbers wrap in their five columns rather than overflow them.
        const long long serial = (static_cast<long long>(n - 1) * m.natom + q) % 100000;
        const float b = std::fmod(x[3], 1000.0f);
        put(out, kAtom, "ATOM", serial, " ", name, m.atname[uq][1], std::string(1, chain), resnum,
            std::string(1, m.aticod[uq]), std::span<const float>(pos, 3), 1.0f, b);
      }
    }
    put(out, kAtom, "TER");
  }
}

}  // namespace zent

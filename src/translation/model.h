// The atomic search model: reading it from a PDB file, its scattering types, its electron
// density on an FFT grid and the structure factors of crystal B's large terms computed
// from that density.
//
// Structure factors come from a Fourier transform of the model density sampled on a
// grid over crystal B's cell. To keep a coarse grid from aliasing, every atom is given
// an extra temperature factor binc; the transform is then multiplied per reflection by
// exp(binc s^2) (s = sin(theta)/lambda), which takes it off again exactly, and by V/N.
//
// Call order: atminp (read), atmfff (types), then crystal B's large terms are read and
// expanded to P1 (bobsin, expanb), then inifft (grid and per-reflection tables). After
// that model_fc gives the structure factors of the model in any placement, or atmrho
// and fft3di may be called directly:
//
//   atminp(run);
//   if (run.atmdat.natom == 0) return;  // no usable atom: nothing to do
//   atmfff(run);
//   bobsin(run); expanb(run);
//   inifft(run);
//   std::vector<float> grid;
//   std::vector<std::complex<float>> fc;
//   model_fc(run, w, shift, grid, fc);   // fc[i] for B large term i (0-based)
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <functional>
#include <istream>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "driver/core/run_context.h"
#include "driver/core/text.h"
#include "translation/fft_run.h"

namespace zent {

// The planes z of the grid (0-based, after the wrap) in [lo, hi) that a walk visits: all
// of them by default, a slab when threads share the grid out by planes.
struct ZSlab {
  int lo = 0, hi = 1 << 30;
};

// Reads run.pcrefi.modfil (PDB or mmCIF, plain or gzip-compressed) into run.atmdat:
// ATOM and HETATM records without hydrogens, listed and centred on their mean position.
// A file that cannot be opened is fatal, and so is one that yields no atom, with the
// reason (damaged compression, not a model, no atom records, only hydrogens).
void atminp(RunContext& run);
// The same from a stream of the file's content (already inflated), `name` the file name
// that the listing and the messages give.
void atminp(RunContext& run, std::istream& in, const std::string& name);

// What read_pdb saw: ATOM and HETATM records, the hydrogens among them and the records
// whose coordinates are not numbers. The atoms kept are run.atmdat.natom.
struct PdbCounts {
  int records = 0;
  int hydrogens = 0;
  int unplaced = 0;
};

// The reader behind atminp, for any stream of PDB records: fills run.atmdat (natom,
// atxyzb, atname, atchn, aticod; attyp cleared) and writes the listing lines of the
// model. Unreadable records are skipped. More than kMaxAtm kept atoms is fatal.
PdbCounts read_pdb(RunContext& run, std::istream& in, std::string_view name);

// Assigns each atom its scattering type (run.atmdat.attyp) from its name and lists the
// break-down. An atom of no type stays in the model without density. A model in which
// no atom has a type is fatal: its structure factors would all be zero.
void atmfff(RunContext& run);

// Chooses the FFT grid (run.fft3do) for crystal B's expanded large terms, sets binc,
// folds the large terms to h >= 0 and fills memory.ixcplx, ixhalf, ixmate, fscale.
void inifft(RunContext& run);

// The data of a job that places the model in crystal B (GLTF, P1PC), in two steps: the
// model (atminp, its atom count on the log after `who`, atmfff), false when it has no
// atoms; then crystal B's large terms with the job's own cut-off, expanded to P1, and the
// FFT grid (bobsin, expanb, inifft), returning their count.
bool read_search_model(RunContext& run, std::string_view who);
int read_b_for_model(RunContext& run, float cutoff);

// Adds the density of atom iatom (1-based), at fractional position x of crystal B, to
// the real parts of grid, a full complex grid (2 nx ny nz reals) of run.fft3do.
void atmrho(RunContext& run, int iatom, const float x[3], std::span<float> grid);
// The same for the planes of one slab only: threads that share the grid out by slabs
// add every atom in the order of the single thread.
void atmrho(const RunContext& run, int iatom, const float x[3], std::span<float> grid, ZSlab slab);

// Squared length (A^2) of the fractional vector d in crystal icrys's (1..3) cell;
// a negative rounding result is returned as 0.
void gtrdst(const RunContext& run, const float d[3], float& s, int icrys);

// internal: gtrdst's arithmetic, for the walks of this header.
// gtrdst with the six metric coefficients g of a cell (celdim.dmetr), term by term in
// the same order, so that the two agree to the bit.
inline float metric_r2(const float* g, float d0, float d1, float d2) {
  const float s = g[0] * d0 * d0 + g[1] * d1 * d1 + g[2] * d2 * d2 + g[5] * d0 * d1 +
                  g[4] * d0 * d2 + g[3] * d1 * d2;
  return s < 0.0f ? 0.0f : s;
}

// The density of one typed atom (0-based index): rho(r) = sum_j a[j] exp(-k[j] r^2) over
// the four Gaussians of its form factor and the constant, each blurred by the atom's B
// plus binc, out to rcut, where it first falls to zero or to 1/500 of its peak.
struct AtomGaussians {
  float a[5], k[5];
  float rcut;
  float rho(float r2) const {
    float v = 0.0f;
    for (int j = 0; j < 5; ++j)
      v += a[j] * static_cast<float>(std::exp(-static_cast<double>(k[j] * r2)));
    return v;
  }
};
AtomGaussians atom_gaussians(const RunContext& run, std::size_t i);
// The Gaussians of every atom of the model (those of an atom without a type unused):
// they depend only on its type and B, so atoms that share both share one evaluation.
std::vector<AtomGaussians> atom_gaussians(const RunContext& run);

// The density of atoms 1..n at their fractional positions x[i] into `grid`, the planes
// shared out over the threads, every point's sum in atom order; `gauss` the atoms'
// Gaussians (atom_gaussians(run)), made here when not given.
void model_density(RunContext& run, std::span<const std::array<float, 3>> x, std::span<float> grid);
void model_density(RunContext& run, std::span<const std::array<float, 3>> x,
                   std::span<const AtomGaussians> gauss, std::span<float> grid);

// The box of grid points that holds an atom's sphere (see for_each_point_near).
struct SphereBox {
  int n[3];
  int lo[3], hi[3];
  float rcut2;

  // One plane iz of the box that holds points of the sphere, as the plane form of
  // for_each_gaussian_point gives it; indices count from the box's low corner, and the
  // points of the plane are p = i + len0 iy.
  struct Plane {
    int iz;
    float dz;               // the plane's difference
    int len0;               // points along x
    int yfirst, ylast;      // the rows that hold points of the sphere
    const float* r2;        // r2[p]: squared length of point p; in those rows, the
                            // points outside the sphere are those above rcut2
    const float* dx;        // dx[i], dy[iy]: the differences along x and y
    const float* dy;        //
    const std::size_t* wx;  // wx[i]: wrapped grid index along x
    const std::size_t* oy;  // oy[iy]: the place of the row's grid point x = 0 in a real grid
    // exp(-k_j r^2) at point p of those rows is e[j][p] * ez[j]: in a right-angled cell
    // the product of the factors along x and y, and the plane's factor along z; in any
    // other cell the value itself, and 1.
    const double* e[5];
    double ez[5];
  };
};
inline SphereBox sphere_box(const RunContext& run, const float x0[3], float rcut) {
  const Fft3do& g = run.fft3do;
  SphereBox b{{g.nxfft, g.nyfft, g.nzfft}, {}, {}, rcut * rcut};
  const float* cell = run.celdim.cell[1];
  const float* rc = run.celdim.rcell[1];
  for (int c = 0; c < 3; ++c) {
    const float inv = std::max(1.0f / cell[c], rc[c]);
    const float centre = x0[c] * static_cast<float>(b.n[c]);
    const float w = static_cast<float>(b.n[c]) * rcut * inv;
    b.lo[c] = nint(static_cast<double>(centre - w));
    b.hi[c] = nint(static_cast<double>(centre + w));
  }
  return b;
}

// internal: the index arithmetic of the walks of this header.
// The grid index i taken into 0..n-1.
inline int wrap_index(int i, int n) {
  const int r = i % n;
  return r < 0 ? r + n : r;
}

namespace detail {

// Makes a work vector hold at least n values; it never shrinks, so that boxes of varying
// size do not clear and refill it from atom to atom.
template <class T>
void at_least(std::vector<T>& v, std::size_t n) {
  if (v.size() < n) v.resize(n);
}

// The rows of the box that hold points of the sphere, z outermost:
// row(iy, iz, dy, dz, oy, first, last, r2, dx, wx) with iy, iz counted from the box's low
// corner, dy, dz the row's differences, oy the place of the row's grid point x = 0 in a
// real grid, first..last the offsets along x of the row's first and last point within
// the sphere, r2[i] the squared length of the row's point i (those between first and
// last outside the sphere are above rcut2, as a caller sees), dx[i] and wx[i] the
// difference and the wrapped index along x. The squared lengths of a row are formed
// together, each by gtrdst's arithmetic.
template <class Row>
void sphere_rows(const RunContext& run, const SphereBox& b, const float x0[3], ZSlab slab,
                 Row&& row) {
  const int* n = b.n;
  const int len0 = b.hi[0] - b.lo[0] + 1;
  if (len0 <= 0) return;
  const auto ulen = static_cast<std::size_t>(len0);
  const float* g = run.celdim.dmetr[1];
  thread_local std::vector<float> dx, r2;
  thread_local std::vector<std::size_t> wx;
  dx.resize(ulen);
  wx.resize(ulen);
  r2.resize(ulen);
  for (int i = 0; i < len0; ++i) {
    const int ix = b.lo[0] + i;
    dx[static_cast<std::size_t>(i)] = static_cast<float>(ix) / static_cast<float>(n[0]) - x0[0];
    wx[static_cast<std::size_t>(i)] = static_cast<std::size_t>(wrap_index(ix, n[0]));
  }
  float* q = r2.data();
  const float* px = dx.data();
  const float rcut2 = b.rcut2;
  for (int iz = b.lo[2]; iz <= b.hi[2]; ++iz) {
    const int wz = wrap_index(iz, n[2]);
    if (wz < slab.lo || wz >= slab.hi) continue;
    const float dz = static_cast<float>(iz) / static_cast<float>(n[2]) - x0[2];
    const std::size_t oz = static_cast<std::size_t>(wz) * static_cast<std::size_t>(n[1]);
    for (int iy = b.lo[1]; iy <= b.hi[1]; ++iy) {
      const float dy = static_cast<float>(iy) / static_cast<float>(n[1]) - x0[1];
      for (int i = 0; i < len0; ++i) q[i] = metric_r2(g, px[i], dy, dz);
      int first = 0;
      while (first < len0 && q[first] > rcut2) ++first;
      if (first == len0) continue;
      int last = len0 - 1;
      while (q[last] > rcut2) --last;
      const std::size_t oy =
          (oz + static_cast<std::size_t>(wrap_index(iy, n[1]))) * static_cast<std::size_t>(n[0]);
      row(iy - b.lo[1], iz - b.lo[2], dy, dz, oy, first, last, q, px, wx.data());
    }
  }
}

}  // namespace detail

// Walks the box, z outermost: f(d, r2, index, ix - lo, iy - lo, iz - lo) for the points
// within the sphere (and the slab), d and r2 as for_each_point_near gives them.
template <class F>
void walk_sphere_box(const RunContext& run, const SphereBox& b, const float x0[3], F&& f,
                     ZSlab slab = {}) {
  detail::sphere_rows(run, b, x0, slab,
                      [&](int iy, int iz, float dy, float dz, std::size_t oy, int first, int last,
                          const float* r2, const float* dx, const std::size_t* wx) {
                        for (int i = first; i <= last; ++i) {
                          if (r2[i] > b.rcut2) continue;
                          const float d[3] = {dx[i], dy, dz};
                          f(d, r2[i], oy + wx[i], i, iy, iz);
                        }
                      });
}

// Calls f(d, r2, index) for every point of the FFT grid of run.fft3do within rcut of the
// fractional position x0 (each coordinate in [0, 1)) in crystal B's cell: d the
// fractional difference (grid point - x0), r2 its squared length, index the point's
// place in a real grid (x fastest), the grid indices taken modulo the sizes. The points
// are those of the box holding the sphere: along each axis its half-width is rcut times
// the reciprocal axis length, which for an oblique cell is more than rcut over the edge.
template <class F>
void for_each_point_near(const RunContext& run, const float x0[3], float rcut, F&& f) {
  const SphereBox b = sphere_box(run, x0, rcut);
  walk_sphere_box(run, b, x0,
                  [&](const float* d, float r2, std::size_t at, int, int, int) { f(d, r2, at); });
}

// internal: the factors behind for_each_gaussian_point in an oblique cell.
// The five Gaussians exp(-k r^2) of an atom over its box in a cell of any metric, with no
// exponential per point. Along each axis the difference is d = e + i h, i counted from
// the grid point nearest the atom (e its offset from the atom, h the grid step), and with
// r^2 = sum_ab G_ab d_a d_b
//   exp(-k r^2) = X_x(i) X_y(j) X_z(l) C_xy(i, j) C_xz(i, l) C_yz(j, l),
//   X_a(i) = exp(-k G_aa d_a^2),  C_ab(i, j) = exp(-2k G_ab d_a d_b).
// X_a is a geometric sequence whose ratio is itself geometric (the exponent is quadratic
// in i), and C_ab along i a geometric sequence whose ratio is geometric in j; each is
// made from four exponentials and then by products, in double precision from i = 0
// outward, so that every value agrees with exp(-k r^2) at the exact grid point to a few
// parts in 1e14 (error grows with the number of products, a box width). The factors lie
// between exp(-B) and exp(B), B the largest exponent of any term over the box; for an
// atom wider than double precision's range of exponentials allows (B > 600) the
// exponentials are taken at each point instead.
class GaussianTables {
 public:
  void build(const float g[6], const AtomGaussians& ag, const SphereBox& b, const float x0[3]);
  // Whether the exponentials are taken at each point (an atom too wide for the factors).
  bool direct() const { return direct_; }
  // out[j][p] for the points p = i + len0 iy of the rows yfirst..ylast of the plane iz,
  // all counted from the box's low corner.
  void plane(int iz, int yfirst, int ylast, double* const out[5]) const {
    const int l0 = len_[0];
    if (direct_) {
      const double dz = e_[2] + static_cast<double>(off_[2] + iz) * h_[2];
      for (int iy = yfirst; iy <= ylast; ++iy) {
        const double dy = e_[1] + static_cast<double>(off_[1] + iy) * h_[1];
        for (int i = 0; i < l0; ++i) {
          const double dx = e_[0] + static_cast<double>(off_[0] + i) * h_[0];
          const double r2 = g_[0] * dx * dx + g_[1] * dy * dy + g_[2] * dz * dz + g_[5] * dx * dy +
                            g_[4] * dx * dz + g_[3] * dy * dz;
          for (int j = 0; j < 5; ++j) out[j][i + l0 * iy] = std::exp(-k_[j] * r2);
        }
      }
      return;
    }
    const auto ul0 = static_cast<std::size_t>(l0);
    for (std::size_t j = 0; j < 5; ++j) {
      const double* cz = cxz_[j].data() + ul0 * static_cast<std::size_t>(iz);
      const double* ry =
          ryz_[j].data() + static_cast<std::size_t>(len_[1]) * static_cast<std::size_t>(iz);
      for (int iy = yfirst; iy <= ylast; ++iy) {
        const double r = ry[iy];
        const double* xy = xy_[j].data() + ul0 * static_cast<std::size_t>(iy);
        double* o = out[j] + ul0 * static_cast<std::size_t>(iy);
        for (std::size_t i = 0; i < ul0; ++i) o[i] = (xy[i] * cz[i]) * r;
      }
    }
  }

 private:
  bool direct_ = false;
  int len_[3] = {}, off_[3] = {};  // box lengths; low corner counted from the nearest point
  double e_[3] = {}, h_[3] = {}, g_[6] = {}, k_[5] = {};
  // For each Gaussian: X_x C_xy and C_xz (x fastest); X_y X_z C_yz (y fastest).
  std::vector<double> xy_[5], cxz_[5], ryz_[5];
};

namespace detail {

// The planes of the sphere with the atom's five Gaussians over each: f(plane) with the
// SphereBox::Plane of each plane (see for_each_gaussian_point). The squared lengths of a
// plane are formed together, each by gtrdst's arithmetic, and so are the products.
template <class F>
void gaussian_planes(const RunContext& run, const float x0[3], const AtomGaussians& ag, F&& f,
                     ZSlab slab) {
  const SphereBox b = sphere_box(run, x0, ag.rcut);
  const int* n = b.n;
  int len[3];
  for (int c = 0; c < 3; ++c) {
    len[c] = b.hi[c] - b.lo[c] + 1;
    if (len[c] <= 0) return;
  }
  const auto l0 = static_cast<std::size_t>(len[0]), l1 = static_cast<std::size_t>(len[1]);
  const std::size_t np = l0 * l1;
  const float* gm = run.celdim.dmetr[1];
  thread_local std::vector<float> dx, dy, px, py, r2;
  thread_local std::vector<std::size_t> wx, wy, oy;
  thread_local std::vector<double> axis[3][5], exy[5], ebuf;
  at_least(dx, l0);
  at_least(wx, l0);
  at_least(dy, l1);
  at_least(wy, l1);
  at_least(oy, l1);
  at_least(px, np);
  at_least(py, np);
  at_least(r2, np);
  // The values of a plane in an oblique cell, one Gaussian after another.
  const std::size_t stride = np;
  at_least(ebuf, 5 * stride);
  for (int i = 0; i < len[0]; ++i) {
    const int ix = b.lo[0] + i;
    dx[static_cast<std::size_t>(i)] = static_cast<float>(ix) / static_cast<float>(n[0]) - x0[0];
    wx[static_cast<std::size_t>(i)] = static_cast<std::size_t>(wrap_index(ix, n[0]));
  }
  for (int i = 0; i < len[1]; ++i) {
    const int iy = b.lo[1] + i;
    dy[static_cast<std::size_t>(i)] = static_cast<float>(iy) / static_cast<float>(n[1]) - x0[1];
    wy[static_cast<std::size_t>(i)] = static_cast<std::size_t>(wrap_index(iy, n[1]));
  }
  for (std::size_t iy = 0; iy < l1; ++iy)
    for (std::size_t i = 0; i < l0; ++i) {
      px[i + l0 * iy] = dx[i];
      py[i + l0 * iy] = dy[iy];
    }
  const bool oblique = gm[3] != 0.0f || gm[4] != 0.0f || gm[5] != 0.0f;
  thread_local GaussianTables tables;
  if (oblique) {
    tables.build(gm, ag, b, x0);
  } else {
    // exp(-k (gx dx^2 + gy dy^2 + gz dz^2)) = (ex(dx) ey(dy)) ez(dz), the factors of each
    // Gaussian j in a table of their own, made from the 4-byte differences; the products
    // of x and y once for the box.
    for (int c = 0; c < 3; ++c) {
      for (auto& t : axis[c]) at_least(t, static_cast<std::size_t>(len[c]));
      for (int i = b.lo[c]; i <= b.hi[c]; ++i) {
        const float dc = static_cast<float>(i) / static_cast<float>(n[c]) - x0[c];
        const double q =
            static_cast<double>(gm[c]) * static_cast<double>(dc) * static_cast<double>(dc);
        for (int j = 0; j < 5; ++j)
          axis[c][j][static_cast<std::size_t>(i - b.lo[c])] =
              std::exp(-static_cast<double>(ag.k[j]) * q);
      }
    }
    for (int j = 0; j < 5; ++j) {
      at_least(exy[j], np);
      const double* ax = axis[0][j].data();
      for (std::size_t iy = 0; iy < l1; ++iy) {
        const double ay = axis[1][j][iy];
        double* o = exy[j].data() + l0 * iy;
        for (std::size_t i = 0; i < l0; ++i) o[i] = ax[i] * ay;
      }
    }
  }
  double* const out[5] = {ebuf.data(), ebuf.data() + stride, ebuf.data() + 2 * stride,
                          ebuf.data() + 3 * stride, ebuf.data() + 4 * stride};
  const float rcut2 = b.rcut2;
  float* q = r2.data();
  const float* qx = px.data();
  const float* qy = py.data();
  for (int iz = b.lo[2]; iz <= b.hi[2]; ++iz) {
    const int wz = wrap_index(iz, n[2]);
    if (wz < slab.lo || wz >= slab.hi) continue;
    const float dz = static_cast<float>(iz) / static_cast<float>(n[2]) - x0[2];
    for (std::size_t p = 0; p < np; ++p) q[p] = metric_r2(gm, qx[p], qy[p], dz);
    std::size_t first = 0;
    while (first < np && q[first] > rcut2) ++first;
    if (first == np) continue;
    std::size_t last = np - 1;
    while (q[last] > rcut2) --last;
    const int yfirst = static_cast<int>(first / l0), ylast = static_cast<int>(last / l0);
    const int pz = iz - b.lo[2];
    const std::size_t oz = static_cast<std::size_t>(wz) * static_cast<std::size_t>(n[1]);
    for (std::size_t iy = 0; iy < l1; ++iy) oy[iy] = (oz + wy[iy]) * static_cast<std::size_t>(n[0]);
    SphereBox::Plane plane{pz,        dz,        len[0],    yfirst,    ylast, q,
                           dx.data(), dy.data(), wx.data(), oy.data(), {},    {}};
    if (oblique) {
      tables.plane(pz, yfirst, ylast, out);
      for (int j = 0; j < 5; ++j) {
        plane.e[j] = out[j];
        plane.ez[j] = 1.0;
      }
    } else {
      for (int j = 0; j < 5; ++j) {
        plane.e[j] = exy[j].data();
        plane.ez[j] = axis[2][j][static_cast<std::size_t>(pz)];
      }
    }
    f(plane);
  }
}

}  // namespace detail

// As for_each_point_near, with the five Gaussians of the atom at each point:
// f(d, r2, index, e) with e[j] = exp(-k_j r^2), none taken at the point; or, when f takes
// a SphereBox::Plane, f(plane) for each plane of the sphere with its points' Gaussians
// side by side. In a cell whose metric has no cross terms (every angle 90 degrees) the
// exponential is a product of one factor per axis, taken once for each column, row and
// plane of the atom's box from the 4-byte differences d; in any other cell it comes from
// the factors of GaussianTables.
template <class F>
void for_each_gaussian_point(const RunContext& run, const float x0[3], const AtomGaussians& ag,
                             F&& f, ZSlab slab = {}) {
  if constexpr (std::is_invocable_v<F&, const SphereBox::Plane&>) {
    detail::gaussian_planes(run, x0, ag, f, slab);
  } else {
    const float rcut2 = ag.rcut * ag.rcut;
    detail::gaussian_planes(
        run, x0, ag,
        [&](const SphereBox::Plane& s) {
          for (int iy = s.yfirst; iy <= s.ylast; ++iy)
            for (int i = 0; i < s.len0; ++i) {
              const int p = i + s.len0 * iy;
              if (s.r2[p] > rcut2) continue;
              const double e[5] = {s.e[0][p] * s.ez[0], s.e[1][p] * s.ez[1], s.e[2][p] * s.ez[2],
                                   s.e[3][p] * s.ez[3], s.e[4][p] * s.ez[4]};
              const float d[3] = {s.dx[i], s.dy[iy], s.dz};
              f(d, s.r2[p], s.oy[iy] + s.wx[i], e);
            }
        },
        slab);
  }
}

// The planes of every atom's sphere as model_density adds them:
// planes(atom, plane, w, slab) with the atom 0-based, w[p] = sum_j b_j g_j at point p of
// the plane's rows (b the atom's second amplitudes, g_j the Gaussians as the density
// takes them, 4-byte reals, summed in the order of j), and slab the number of the slab
// of planes (below kMaxThreads) whose thread makes the call; once for each plane of each
// atom, the planes of an atom within a slab in their order.
using DensityPlanes = std::function<void(std::size_t atom, const SphereBox::Plane& plane,
                                         const float* w, std::size_t slab)>;
// model_density that also forms, at every point, a second sum of the atom's Gaussians
// with the amplitudes second[atom] (a derivative of the density, say) and hands it with
// the plane to `planes`.
void model_density(RunContext& run, std::span<const std::array<float, 3>> x,
                   std::span<const AtomGaussians> gauss, std::span<float> grid,
                   std::span<const std::array<float, 5>> second, const DensityPlanes& planes);

// Structure factors of the whole model placed in crystal B: atom position x (centred
// Cartesian) goes to the fractional position w x + shift; grid is the work grid
// (resized as needed). fc[i] is F of B large term i (0-based, as folded by inifft),
// with the positive exponent convention F(h) = sum f exp(+2 pi i h.x). `gauss`, the
// model's Gaussians (atom_gaussians(run)), is made here when not given. The grid holds the
// transform at the indices of the large terms only (fft3di with box_only).
void model_fc(RunContext& run, const float w[3][3], const float shift[3], std::vector<float>& grid,
              std::vector<std::complex<float>>& fc, std::span<const AtomGaussians> gauss = {});

// Electrons of scattering type t (1..13) at s = sin(theta)/lambda.
float form_factor(int t, float s);

// The scattering type of an atom name (as stored: upper case, left-justified), 0 none.
int scattering_type(std::string_view name);

}  // namespace zent

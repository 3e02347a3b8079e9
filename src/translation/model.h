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
#include <istream>
#include <span>
#include <string>
#include <string_view>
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
// The density of atoms 1..n at their fractional positions x[i] into `grid`, the planes
// shared out over the threads, every point's sum in atom order.
void model_density(RunContext& run, std::span<const std::array<float, 3>> x, std::span<float> grid);

// Squared length (A^2) of the fractional vector d in crystal icrys's (1..3) cell;
// a negative rounding result is returned as 0.
void gtrdst(const RunContext& run, const float d[3], float& s, int icrys);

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

// Calls f(d, r2, index) for every point of the FFT grid of run.fft3do within rcut of the
// fractional position x0 (each coordinate in [0, 1)) in crystal B's cell: d the
// fractional difference (grid point - x0), r2 its squared length, index the point's
// place in a real grid (x fastest), the grid indices taken modulo the sizes. The points
// are those of the box holding the sphere: along each axis its half-width is rcut times
// the reciprocal axis length, which for an oblique cell is more than rcut over the edge.
// The box of grid points that holds an atom's sphere (see for_each_point_near).
struct SphereBox {
  int n[3];
  int lo[3], hi[3];
  float rcut2;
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

// Walks the box, z outermost: f(d, r2, index, ix - lo, iy - lo, iz - lo) for the points
// within the sphere (and the slab).
template <class F>
void walk_sphere_box(const RunContext& run, const SphereBox& b, const float x0[3], F&& f,
                     ZSlab slab = {}) {
  const int* n = b.n;
  auto wrap = [](int i, int nn) {
    const int r = i % nn;
    return r < 0 ? r + nn : r;
  };
  for (int iz = b.lo[2]; iz <= b.hi[2]; ++iz) {
    const int wz = wrap(iz, n[2]);
    if (wz < slab.lo || wz >= slab.hi) continue;
    const float dz = static_cast<float>(iz) / static_cast<float>(n[2]) - x0[2];
    const std::size_t oz = static_cast<std::size_t>(wz) * static_cast<std::size_t>(n[1]);
    for (int iy = b.lo[1]; iy <= b.hi[1]; ++iy) {
      const float dy = static_cast<float>(iy) / static_cast<float>(n[1]) - x0[1];
      const std::size_t oy =
          (oz + static_cast<std::size_t>(wrap(iy, n[1]))) * static_cast<std::size_t>(n[0]);
      for (int ix = b.lo[0]; ix <= b.hi[0]; ++ix) {
        const float d[3] = {static_cast<float>(ix) / static_cast<float>(n[0]) - x0[0], dy, dz};
        float r2 = 0.0f;
        gtrdst(run, d, r2, 2);
        if (r2 > b.rcut2) continue;
        f(d, r2, oy + static_cast<std::size_t>(wrap(ix, n[0])), ix - b.lo[0], iy - b.lo[1],
          iz - b.lo[2]);
      }
    }
  }
}

template <class F>
void for_each_point_near(const RunContext& run, const float x0[3], float rcut, F&& f) {
  const SphereBox b = sphere_box(run, x0, rcut);
  walk_sphere_box(run, b, x0,
                  [&](const float* d, float r2, std::size_t at, int, int, int) { f(d, r2, at); });
}

// As for_each_point_near, with the five Gaussians of the atom at each point:
// f(d, r2, index, e) with e[j] = exp(-k_j r^2). In a cell whose metric has no cross terms
// (every angle 90 degrees) the exponential is a product of one factor per axis, taken
// once for each column, row and plane of the atom's box instead of once per point;
// otherwise each is taken at the point.
template <class F>
void for_each_gaussian_point(const RunContext& run, const float x0[3], const AtomGaussians& ag,
                             F&& f, ZSlab slab = {}) {
  const SphereBox b = sphere_box(run, x0, ag.rcut);
  const float* gm = run.celdim.dmetr[1];
  if (gm[3] != 0.0f || gm[4] != 0.0f || gm[5] != 0.0f) {
    walk_sphere_box(
        run, b, x0,
        [&](const float* d, float r2, std::size_t at, int, int, int) {
          double e[5];
          for (int j = 0; j < 5; ++j) e[j] = std::exp(-static_cast<double>(ag.k[j] * r2));
          f(d, r2, at, e);
        },
        slab);
    return;
  }
  // exp(-k (gx dx^2 + gy dy^2 + gz dz^2)) = ex(dx) ey(dy) ez(dz).
  thread_local std::vector<std::array<double, 5>> axis[3];
  for (int c = 0; c < 3; ++c) {
    axis[c].resize(static_cast<std::size_t>(std::max(b.hi[c] - b.lo[c] + 1, 0)));
    for (int i = b.lo[c]; i <= b.hi[c]; ++i) {
      const float dc = static_cast<float>(i) / static_cast<float>(b.n[c]) - x0[c];
      const double q =
          static_cast<double>(gm[c]) * static_cast<double>(dc) * static_cast<double>(dc);
      auto& row = axis[c][static_cast<std::size_t>(i - b.lo[c])];
      for (int j = 0; j < 5; ++j)
        row[static_cast<std::size_t>(j)] = std::exp(-static_cast<double>(ag.k[j]) * q);
    }
  }
  walk_sphere_box(
      run, b, x0,
      [&](const float* d, float r2, std::size_t at, int ix, int iy, int iz) {
        const auto& ex = axis[0][static_cast<std::size_t>(ix)];
        const auto& ey = axis[1][static_cast<std::size_t>(iy)];
        const auto& ez = axis[2][static_cast<std::size_t>(iz)];
        double e[5];
        for (std::size_t j = 0; j < 5; ++j) e[j] = ex[j] * ey[j] * ez[j];
        f(d, r2, at, e);
      },
      slab);
}

// Structure factors of the whole model placed in crystal B: atom position x (centred
// Cartesian) goes to the fractional position w x + shift; grid is the work grid
// (resized as needed). fc[i] is F of B large term i (0-based, as folded by inifft),
// with the positive exponent convention F(h) = sum f exp(+2 pi i h.x).
void model_fc(RunContext& run, const float w[3][3], const float shift[3], std::vector<float>& grid,
              std::vector<std::complex<float>>& fc);

// Electrons of scattering type t (1..13) at s = sin(theta)/lambda.
float form_factor(int t, float s);

// The scattering type of an atom name (as stored: upper case, left-justified), 0 none.
int scattering_type(std::string_view name);

}  // namespace zent

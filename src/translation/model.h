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

// Adds the density of atom iatom (1-based), at fractional position x of crystal B, to
// the real parts of grid, a full complex grid (2 nx ny nz reals) of run.fft3do.
void atmrho(RunContext& run, int iatom, const float x[3], std::span<float> grid);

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
template <class F>
void for_each_point_near(const RunContext& run, const float x0[3], float rcut, F&& f) {
  const Fft3do& g = run.fft3do;
  const int n[3] = {g.nxfft, g.nyfft, g.nzfft};
  const float* cell = run.celdim.cell[1];
  const float* rc = run.celdim.rcell[1];
  const float rcut2 = rcut * rcut;
  int lo[3], hi[3];
  for (int c = 0; c < 3; ++c) {
    const float inv = std::max(1.0f / cell[c], rc[c]);
    const float centre = x0[c] * static_cast<float>(n[c]);
    const float w = static_cast<float>(n[c]) * rcut * inv;
    lo[c] = nint(static_cast<double>(centre - w));
    hi[c] = nint(static_cast<double>(centre + w));
  }
  auto wrap = [](int i, int nn) {
    const int r = i % nn;
    return r < 0 ? r + nn : r;
  };
  for (int iz = lo[2]; iz <= hi[2]; ++iz) {
    const float dz = static_cast<float>(iz) / static_cast<float>(n[2]) - x0[2];
    const std::size_t oz =
        static_cast<std::size_t>(wrap(iz, n[2])) * static_cast<std::size_t>(n[1]);
    for (int iy = lo[1]; iy <= hi[1]; ++iy) {
      const float dy = static_cast<float>(iy) / static_cast<float>(n[1]) - x0[1];
      const std::size_t oy =
          (oz + static_cast<std::size_t>(wrap(iy, n[1]))) * static_cast<std::size_t>(n[0]);
      for (int ix = lo[0]; ix <= hi[0]; ++ix) {
        const float d[3] = {static_cast<float>(ix) / static_cast<float>(n[0]) - x0[0], dy, dz};
        float r2 = 0.0f;
        gtrdst(run, d, r2, 2);
        if (r2 > rcut2) continue;
        f(d, r2, oy + static_cast<std::size_t>(wrap(ix, n[0])));
      }
    }
  }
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

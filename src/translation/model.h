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

#include <complex>
#include <istream>
#include <span>
#include <string_view>
#include <vector>

#include "driver/run_context.h"

namespace zent {

// Reads run.pcrefi.modfil into run.atmdat: ATOM and HETATM records without hydrogens,
// listed and centred on their mean position. A file that cannot be opened is fatal;
// a file without usable atoms leaves natom = 0 (callers then do nothing further).
void atminp(RunContext& run);

// The reader behind atminp, for any stream of PDB records: fills run.atmdat (natom,
// atxyzb, atname, atchn, aticod; attyp cleared) and writes the listing lines of the
// model. Unreadable records are skipped. More than kMaxAtm kept atoms is fatal.
void read_pdb(RunContext& run, std::istream& in, std::string_view name);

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

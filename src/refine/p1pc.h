// Patterson-correlation refinement in P1 of the orientation of a search model at the
// peaks of a cross-rotation function, as one rigid body and then as rigid groups.
//
// The target compares the observed and the calculated data of crystal B, both in P1,
// through sums over B's large terms. The overall step takes the overlap of normalised
// amplitudes,
//
//   f1 = -sum_i Eobs(i) |Fc(i)| / <|Fc|^2>shell^1/2,
//
// Eobs = (Iobs/<Iobs>shell)^1/2 over all of B's accepted reflections of the shell, and the
// model's shell means taken once at the first evaluation of the job; the group step the
// overlap of intensities divided by the norm of the calculated ones,
//
//   f2 = -N0 sum_i I_obs(i) |Fc(i)|^2 / (sum_i |Fc(i)|^4)^1/2,
//
// so that rigid groups cannot score by sheer intensity on the large terms (the plain
// overlap pulls them apart to get it). When crystal B holds more than the model describes
// (symmetry mates in P1, other molecules) the vectors between the copies enter the
// intensities squared; an overlap of intensities is then best up to a degree off the
// true orientation, the amplitude overlap within a few tenths. The first evaluation of
// the job puts both on the scale of -1000 (N0 is the norm there).
// Fc from the transform of the model density on the grid of inifft. Its gradient comes
// from one more transform: with D(x) the map of the coefficients
// (df/dRe Fc, df/dIm Fc) scaled like Fc, D = 2 df/drho(x), and the derivative with
// respect to an atom's position is D summed against the gradient of the atom's density.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include "driver/core/run_context.h"
#include "geometry/rotation.h"
#include "refine/pcmin.h"

namespace zent {

struct AtomGaussians;  // translation/model.h
struct SphereBox;      // translation/model.h

// Work areas of the target.
struct PcWork {
  PcWork();
  ~PcWork();

  std::vector<float> grid;                  // the model density, then its transform (full complex)
  std::vector<float> dmap;                  // the derivative coefficients (half-complex), then D(x)
  std::vector<std::array<float, 3>> frac;   // every atom's fractional position as placed
  std::vector<float> w;                     // B's intensity of every large term (group step)
  std::vector<float> e;                     // its normalised amplitude (overall step)
  std::vector<int> shell;                   // its resolution shell (1-based)
  bool e_scaled = false;                    // e divided by the model's shell means yet
  std::vector<float> dfdre, dfdim;          // df/dRe Fc, df/dIm Fc of every large term
  double norm0 = 0.0;                       // the norm N0 of Ic at the first evaluation
  std::vector<AtomGaussians> gauss;         // every atom's Gaussians, made at the first update
  std::vector<std::array<float, 5>> slope;  // their amplitudes 2 k_j a_j of the gradient
  std::vector<unsigned char> rows;          // the rows (y, z) of D that the atoms reach
  // The points of every atom's sphere at the last update, as the density visited them
  // (plane by plane of the atom's box, rows, then x): the place of the point in the grid,
  // the weight of its gradient, sum_j 2 k_j a_j exp(-k_j r^2), and its indices in the box.
  // Each slab of the density keeps the points it made one after another; every plane of
  // every atom knows where its own are.
  struct Point {
    std::uint32_t at;
    float w;
    std::uint32_t ix, iy;
  };
  struct Plane {
    std::uint32_t slab = 0, count = 0;
    std::size_t first = 0;
  };
  std::vector<SphereBox> box;              // every atom's box at the last update
  std::vector<std::vector<Point>> points;  // the points of each slab
  std::vector<std::size_t> used;           // how many of them the last update made
  std::vector<std::size_t> pbase;          // (natom + 1) the first plane of each atom
  std::vector<Plane> planes;               // where the points of each plane are
};

// The rotation and shift of each rigid body: slot 0 moves the atoms that belong to no
// group (and, in the overall step, every atom), slot g the atoms of group g; an atom at
// x goes to r (x - centre) + shift.
struct Placement {
  Mat3 r[kMaxGrp + 1];
  float centre[kMaxGrp + 1][3] = {};
  float shift[kMaxGrp + 1][3] = {};
  bool groups = false;
};

// The rotation of three angles (degrees) in the search angle type and convention.
void refine_rotation(RunContext& run, const float a[3], Mat3& r);

// The placement of mode 0 (overall: parameters 1..3 for every atom) or mode 1 (groups:
// the parameters of each group, the angles pcang for the other atoms).
Placement placement(RunContext& run, int mode);

// The Cartesian position of atom i (0-based) of the centred model.
void place_atom(const RunContext& run, const Placement& p, std::size_t i, float pos[3]);

// Places every atom (mode 0 or 1), keeps its fractional position in crystal B, sums the
// model density on the grid and transforms it.
void update(RunContext& run, PcWork& work, int mode);

// f into pcpar[0] for step 1 (overall, f1), 2 (groups, f2) or -1 (f1 at the first
// evaluation of the job, which scales the weights so that f1 = -1000 and keeps N0), and
// with `deriv` twice the gradient into pcgrd[1..n].
void gtp1pc(RunContext& run, PcWork& work, int step, bool deriv, int n);

// Twice the gradient of f with respect to the n parameters of the step, from the map D
// in work.dmap and the positions of the last update.
void gtderi(RunContext& run, PcWork& work, int step, int n);

// Writes the model at the current parameters as PDB atom records and a closing "TER".
void atmout(RunContext& run, std::ostream& out);

// The model (types, rigid groups) and crystal B's large terms in P1 on the FFT grid;
// false when the model has no atoms.
bool p1pc_data(RunContext& run);

// The scale of each parameter of the group step in A of movement per unit: the angles of
// a group (per degree) by pi/180 times the group's radius of gyration, translations 1.
void group_scales(const RunContext& run, float scale[kMaxPcPar + 1]);

// Peak m from the angles `start`: the overall step, then the group step when there are
// groups, each reported on the listing.
void p1pc_peak(RunContext& run, const PcTarget& target, int m, const float start[3]);

// The P1PC job on the top peaks of a cross-rotation map.
void p1popc(RunContext& run);

}  // namespace zent

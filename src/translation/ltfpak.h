// Judging and reporting translations of the locked translation function: the packing
// check (close contacts between the local-symmetry copies of the model and their lattice
// neighbours), the statistics, rescaling and peaks of the map, and the placed model
// written as PDB records.
#pragma once

#include <ostream>
#include <span>
#include <vector>

#include "driver/core/run_context.h"
#include "geometry/rotation.h"

namespace zent {

// Close contacts of the Ca/P atoms (run.atmdat.capxyz) for one orientation R of the
// model: copy n of atom s sits at T_n (t + R x_s). Two atoms are in contact when every
// coordinate difference is at most dcont and so is their distance. Neighbours are found
// through a cell list of each copy (bins of at least 3 A), so the cost is linear in the
// number of atoms; the count is that of all pairs of atoms.
class PackingCheck {
 public:
  // Fatal when the copies of all Ca/P atoms exceed the work area (400000 reals).
  PackingCheck(RunContext& run, const Mat3& r);
  // Contacts between copies n < m at translation t (Cartesian, A); counting stops as soon
  // as it exceeds limit (limit < 0: count all).
  int copies(const float t[3], int limit) const;
  // Contacts between copy n and the 26 lattice neighbours of copy m, n < m.
  int lattice(const float t[3], int limit) const;

 private:
  void place(const float t[3]) const;
  // Contacts between copy n and the points images(p, near) offers for each atom p of
  // copy m, n < m: images calls near(q) on each point q and stops when it returns false.
  template <class Images>
  int count(const float t[3], int limit, Images images) const;
  int nop_ = 0;
  int ncap_ = 0;
  float d_ = 3.0f;
  float r_[3][3] = {};
  std::vector<std::array<float, 3>> rx_;           // R x_s
  std::vector<std::array<float, 9>> ops_;          // T_n, row by row
  float cell_[3][3] = {};                          // fractional -> Cartesian of crystal B
  float deort_[3][3] = {};                         // Cartesian -> fractional
  mutable std::vector<std::array<float, 3>> pos_;  // T_n (t + R x_s), operator by operator
};

// The packing check at translation t. Mode 1: result 1 when the contacts between copies
// exceed mxcont. Mode 3: also 1 when the lattice contacts do. Mode 2: result receives the
// contacts between copies and mode the lattice contacts.
void ltfpak(RunContext& run, const float t[3], const Mat3& r, int& result, int& mode);

// The translation of 1-based grid index i along axis c (0..2).
float ltf_coord(const Glpctf& g, int c, int i);

// Statistics, rescaling to a maximum of 1000 and the peak listing of the map of the
// current rotation peak.
void gltfpk(RunContext& run, const Mat3& r, std::span<float> map);

// Peaks of the map at or above cut: points that pass the packing check in mode 3 and
// that none of their up to 26 neighbours passing it exceeds, the 10 highest kept in
// run.glpctf. With operators about one axis, one peak per line of translations along it.
void gltfpc(RunContext& run, const Mat3& r, float cut, std::span<const float> map);

// The translation of listed peak p (0-based): its grid point, or with operators about
// one axis the point of its line nearest the origin.
void ltf_peak_translation(const RunContext& run, int p, float t[3]);

// The placed model for the top peaks: every copy of every atom (or of the Ca/P atoms
// only), copies relabelled chain by chain.
void ltfout(RunContext& run, const Mat3& r, std::ostream& out);

}  // namespace zent

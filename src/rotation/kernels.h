// The slow rotation function at one orientation:
//   R(M) = sum_i I_B(i) sum_p I_A(p) G(h'_i - p),
// the large terms i of the rotated crystal carried into crystal A's index space by M
// (h' = -h M, h a row vector), weighted by the interference function G over the
// integration box of lattice points p around the nearest point to h'.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "driver/core/run_context.h"
#include "geometry/rotation.h"
#include "rotation/gfunc.h"

namespace zent {

// Cleans a kernel matrix: elements within 1e-4 of 0 become 0, within 1e-4 of +-1
// become +-1.
void clean_matrix(Mat3& m);

// The kernel matrix of a rotation R: M = U_B R U_A, cleaned.
void kernel_matrix(const RunContext& run, const Mat3& r, Mat3& m);

// internal: the candidate offsets of the hexagonal disc (kernels.cpp).
struct DiscCandidates;

// Everything a kernel reads, built once when the data are ready and read-only after:
// a kernel is a function of this and the matrix alone, and may run on many threads.
// The large-term lists are the run's (record memory owns them and outlives the input;
// their intensities are read at each call, so that the scale set after the input was
// built applies); the tables are the input's own.
struct KernelInput {
  const std::vector<BigTerm>* bigb = nullptr;  // crystal B's large terms
  std::size_t nbig = 0;
  const std::vector<BigTerm>* bigc = nullptr;  // crystal C's large terms
  std::size_t nbigc = 0;
  // Crystal A's intensities over the whole sphere (Friedel mates filled in) for
  // |h| <= lh, |k| <= lk, |l| <= ll: the data's box |h| <= hmax, |k| <= kmax,
  // |l| <= lmax padded by twice the reach of the region, so that a term whose region
  // meets the data reads no cell beyond the table. A few cells beyond the end: the
  // fine-grid kernel reads whole groups of four along h.
  std::vector<float> lut;
  int hmax = 0, kmax = 0, lmax = 0;
  int lh = -1, lk = -1, ll = -1;
  // The G tables and IGEVAL (a copy of record geegee), with the fine grid regrouped for
  // the fine-grid kernel: for every starting node a term can have, the G values of its
  // whole box, row of h offsets after row, each padded to whole groups of four (nodes
  // off the grid hold 0); and G against the squared distance as pairs (G, difference
  // to the next node) for the hexagonal region.
  Geegee g;
  std::vector<float> gpack;
  std::vector<float> gpairs;
  int boxsiz[3] = {3, 3, 3};
  float radint = 0.0f;
  float rmetr[6] = {};  // crystal A's reciprocal metric
  IntegrationRegion region;
  std::shared_ptr<const DiscCandidates> candidates;
  // Crystal C: the B-C relationships, C's de-orthogonalization and A's orthogonalization.
  struct Matrix {
    Mat3 m;
  };
  std::vector<Matrix> btcmat;
  Mat3 cdeort = {}, aortho = {};
  long lut_index(int h, int k, int l) const {
    return (h + lh) +
           static_cast<long>(2 * lh + 1) * ((k + lk) + static_cast<long>(2 * lk + 1) * (l + ll));
  }
};

// The kernel input of the run's data as they stand (crystal A's expanded table, the
// large terms of B and C, the G tables, the box and radius, A's metric).
KernelInput kernel_input(const RunContext& run);
// Builds the run's kernel input (after each expansion and G table); the run keeps it.
void build_kernel_input(RunContext& run);
// The run's kernel input (an empty one, which sums nothing, before any is built).
const KernelInput& run_kernels(const RunContext& run);

// Thrown by a kernel for a look-up beyond the storable indices (the name of the limit:
// MAXH, MAXK or MAXL); the run's callers stop the run with the look-up's message.
struct IndexBeyondTable {
  const char* name;
};
[[noreturn]] void index_beyond_table(RunContext& run, const IndexBeyondTable& e);
// The value of a kernel call fn() made for the run: a look-up beyond the storable
// indices stops the run.
template <class Fn>
float kernel_call(RunContext& run, Fn&& fn) {
  try {
    return fn();
  } catch (const IndexBeyondTable& e) {
    index_beyond_table(run, e);
  }
}

// Kernels by IGEVAL: 1 table in H^2, 2 fine grid, 3 box table, 4 direct.
float rotfu1(const KernelInput& in, const Mat3& m);
float rotfu2(const KernelInput& in, const Mat3& m);
float rotfu3(const KernelInput& in, const Mat3& m);
float rotfu4(const KernelInput& in, const Mat3& m);
// internal: rotfu2 over the hexagonal region walked row by row of k, the reference of
// its fast sum.
float rotfu2_rows(const KernelInput& in, const Mat3& m);
// rotfu2 over crystal C's large terms.
float rotfu6(const KernelInput& in, const Mat3& m);
// The kernel that IGEVAL selects.
float rotfun(const KernelInput& in, const Mat3& m);
// Crystal C's combined value for the rotation R of a search point.
float gtcsum(const KernelInput& in, const Mat3& r);

// The same on the run's kernel input; a look-up beyond the storable indices stops the
// run.
float rotfun(RunContext& run, const Mat3& m);
float gtcsum(RunContext& run, const Mat3& r);

// rotfu2 with the contribution of each term listed on the listing file.
float rotfn2(RunContext& run, const Mat3& m);

}  // namespace zent

// The slow rotation function at one orientation:
//   R(M) = sum_i I_B(i) sum_p I_A(p) G(h'_i - p),
// the large terms i of the rotated crystal carried into crystal A's index space by M
// (h' = -h M, h a row vector), weighted by the interference function G over the
// integration box of lattice points p around the nearest point to h'.
#pragma once

#include "driver/core/run_context.h"
#include "geometry/rotation.h"

namespace zent {

// Cleans a kernel matrix: elements within 1e-4 of 0 become 0, within 1e-4 of +-1
// become +-1.
void clean_matrix(Mat3& m);

// The kernel matrix of a rotation R: M = U_B R U_A, cleaned.
void kernel_matrix(const RunContext& run, const Mat3& r, Mat3& m);

// Kernels by IGEVAL: 1 table in H^2, 2 fine grid, 3 box table, 4 direct.
float rotfu1(RunContext& run, const Mat3& m);
float rotfu2(RunContext& run, const Mat3& m);
float rotfu3(RunContext& run, const Mat3& m);
float rotfu4(RunContext& run, const Mat3& m);
// internal: rotfu2 over the hexagonal region walked row by row of k, the reference of
// its fast sum.
float rotfu2_rows(RunContext& run, const Mat3& m);
// rotfu2 over crystal C's large terms.
float rotfu6(RunContext& run, const Mat3& m);
// The kernel that IGEVAL selects.
float rotfun(RunContext& run, const Mat3& m);

// Crystal C's combined value for the rotation R of a search point.
float gtcsum(RunContext& run, const Mat3& r);

// rotfu2 with the contribution of each term listed on the listing file.
float rotfn2(RunContext& run, const Mat3& m);

// The look-up table of crystal A's expanded intensities over the whole sphere, padded
// by the integration box, that the kernels read; built after each expansion.
void build_kernel_table(RunContext& run);

}  // namespace zent

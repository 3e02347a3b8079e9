// Small 3x3 matrix and vector routines used throughout the program.
#pragma once

#include "driver/core/run_context.h"
#include "geometry/rotation.h"

namespace zent {

// b = a^-1 by cofactors of the matrix scaled to a largest element of 1. A zero or
// singular matrix (scaled determinant below 0.001) is fatal.
void matinv(RunContext& run, const Mat3& a, Mat3& b);
// Whether matinv accepts a: a non-zero largest element and a scaled determinant of at
// least 0.001. Lets a caller that inverts a matrix later refuse it early, in its own words.
bool invertible(const Mat3& a);
// c = a b.
void matmpy(const Mat3& a, const Mat3& b, Mat3& c);
// w = a v.
void matvec(const Mat3& a, const float v[3], float w[3]);
// c = a x b.
void veccrs(const float a[3], const float b[3], float c[3]);
// Compares two rotations: on entry flag < 0 selects the tolerance 0.05, otherwise 0.1;
// on return flag is 1 when a b^T is the identity within the tolerance, else 0.
void smmatx(const Mat3& a, const Mat3& b, int& flag);

// Copies a matrix; sets one to the identity.
void matcpy(const Mat3& a, Mat3& b);
void matidt(Mat3& a);

}  // namespace zent

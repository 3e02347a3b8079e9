// Crystal symmetry in the orthogonal frame, for the analyses that relate rotations
// through it: for a rotation R that superimposes crystal A's frame on crystal B's,
// every B_b R A_a^-1 describes the same solution, A_a and B_b being the symmetry
// rotations of the two crystals taken from their fractional frames into the
// orthogonal one.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "driver/core/run_context.h"
#include "geometry/rotation.h"

namespace zent {

// The nine elements of a matrix row by row, as the listings print them.
std::span<const float> rows(const Mat3& m);

// The convention that goes with an angle type letter: eulcnv for E, polcnv otherwise.
std::string_view convention_of(const RunContext& run, char type);

// The angles of r in the type and convention given; the first angle stays -9999 when
// the pair is not one of the four.
void angles_of(char type, std::string_view convention, const Mat3& r, float a[3]);

struct OrthoSymmetry {
  struct M {
    Mat3 m;
  };
  std::vector<M> a_inverse;  // M2 S_A(a)^-1 M2^-1, a = 1 .. m_A
  std::vector<M> b;          // M1^-1 S_B(b) M1, b = 1 .. m_B

  // out = B_b r A_a^-1, a and b 1-based.
  void related(int ia, int ib, const Mat3& r, Mat3& out) const;
};

// The symmetry rotations of crystals A and B in the orthogonal frame, from M2 (A's
// orthogonalization) and M1 (B's de-orthogonalization).
OrthoSymmetry ortho_symmetry(RunContext& run);

// The inverse of an integer rotation of determinant +-1, exactly.
void integer_inverse(const int s[3][3], Mat3& out);

}  // namespace zent

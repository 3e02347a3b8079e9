// The real-space rotation function: the phased data of crystals A and B compared
// through the molecules they hold. Crystal B's structure factors, referred to a
// molecular centre c_B, are matched with crystal A's, referred to c_A and sampled at
// the rotated lattice points of B through the interference function of a sphere:
//
//   V = sum_n I_B(n) Re[S_n exp(i (phi_B(n) - 360 h(n).c_B))],
//   S_n = sum_p I_A(p) G(p - h'_n) exp(i (phi_A(p) - 360 p.c_A)),
//
// over B's large terms with |S_n|^2 > 0.01, p running over the integration box around
// h'_n = -h(n) T, T = U_B R U_A. One of the three triples (R, c_A, c_B) is searched.
#pragma once

#include <vector>

#include "driver/core/run_context.h"
#include "geometry/rotation.h"

namespace zent {

// Fills the search map with the function over the offsets of the search grid added to
// the triple that RSRF selected, with the set-up report and progress lines. Does nothing
// unless a search option (1 rotation, 2 centre in A, 3 centre in B) is selected.
void realrf(RunContext& run);

// The function value for the kernel matrix t (cleaned) and the centres ca, cb in
// fractions of the cells of A and B, summed term by term as stated.
float rsrf02(const RunContext& run, const Mat3& t, const float ca[3], const float cb[3]);

// The same sum for a fixed matrix and many centres. The box of every large term is read
// once; the phase factor of a centre separates per axis, exp(-2 pi i p.c) =
// exp(-2 pi i q.c) prod_c exp(-2 pi i j_c c_c) for p = q + j, so a new A centre costs
// one sine and cosine per term, and a new B centre one more.
// internal: the real-space search's own summation, beside rsrf02 for its tests.
class RsrfTerms {
 public:
  RsrfTerms(const RunContext& run, const Mat3& t);
  // Forms S_n of every term for the A centre ca.
  void set_a_centre(const float ca[3]);
  // The value at the B centre cb, with the box sums of the last A centre.
  float value(const float cb[3]) const;

 private:
  struct Term {
    int h[3];
    int q[3];         // the lattice point nearest to h'
    float ib, phib;   // B's value and phase (radians)
    int first, last;  // its box points in pts_
    double sr, si;    // S_n at the current A centre; sr = si = 0 when it is left out
  };
  struct Point {
    int j;          // box offset, as an index into the phase table of a centre
    double ar, ai;  // I_A(p) G exp(i phi_A(p))
  };
  int m_[3];
  std::vector<Term> terms_;
  std::vector<Point> pts_;
};

}  // namespace zent

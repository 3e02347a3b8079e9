// Expansion of reflection data to P1 with the Patterson (Laue) symmetry of a crystal.
#pragma once

#include <vector>

#include "driver/core/run_context.h"

namespace zent {

constexpr int kMaxEquiv = 24;

// One symmetry equivalent: its index and, for the phases, the operator that made it
// (+s from the index itself, -s from its Friedel mate).
struct Equiv {
  int h, k, l;
  int op;
};

// The distinct equivalents of hkl under crystal q's symmetry, reduced to l >= 0 (and,
// except for crystal A under the slow function, to one of each Friedel pair).
std::vector<Equiv> expan1(RunContext& run, const int hkl[3], int q);
// The same with the Friedel reduction of the l = 0 plane chosen by the caller.
std::vector<Equiv> expan1(RunContext& run, const int hkl[3], int q, bool half);

// Phase of an equivalent of the reflection hkl with phase phi under crystal q's
// operator |op|.
float equiv_phase(const RunContext& run, const int hkl[3], float phi, int op, int q);

// Crystal A's list (read with the symmetry of crystal p) into the expanded table.
void expand(RunContext& run, int p);
// The B and C large-term lists expanded in place.
void expanb(RunContext& run);
void expanc(RunContext& run);

}  // namespace zent

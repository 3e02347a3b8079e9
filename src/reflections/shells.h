// Resolution shells of equal reciprocal volume, large terms, normalization and the
// removal of the Patterson origin.
#pragma once

#include <vector>

#include "driver/core/run_context.h"

namespace zent {

// Shell limits in 1/d^2 from A's resolution limits and the number of shells.
void gtdgrd(RunContext& run);

// 1-based shell of a reflection with 1/d^2 = s2: the first whose limit is >= s2, else
// the last.
int shell_of(const RunContext& run, float s2);

// 1/d^2 of (h, k, l) in crystal c's cell.
float s2_of(const RunContext& run, int h, int k, int l, int c);

// True in the phase modes: phases are read and kept for the translation searches of
// type 2 and 3 and for the real-space rotation function.
bool phase_mode(const RunContext& run);

// Adds a term to the B (list 1) or C (list 2) large-term list behind every stored term
// of equal or larger intensity.
void insert(RunContext& run, int h, int k, int l, float inten, float phi, int list);

// Orders a large-term list by decreasing intensity, equal intensities in the order they
// were added: the list that adding the terms one by one with insert would give.
void sort_large_terms(std::vector<BigTerm>& list);

// Large terms of crystal p (1 A, 2 B) selected from the list just read (crystal A's,
// or B's whole list under the fast function): those stronger than `cutoff` times their
// shell's average (without it, the search's cut-off BIGC).
void gtnbig(RunContext& run, int p);
void gtnbig(RunContext& run, int p, float cutoff);

// Normalized (E) values of the B large terms, with the cell of crystal p.
void gtnorm(RunContext& run, int p);

// Subtracts the shell averages from the intensities of the A list.
void rmorgn(RunContext& run, int p);

// Per-shell counts and averages of a set of terms; returns the overall average.
struct ShellStats {
  int count[kMaxShl] = {};
  float avg[kMaxShl] = {};
  int total = 0;
  float overall = 0.0f;
};
// The shell statistics of a set of terms, added one by one: each term counts in the
// shell of its 1/d^2 in the given crystal's cell, and the sums run in double precision
// in the order the terms are added.
class ShellSums {
 public:
  void add(const RunContext& run, int h, int k, int l, float f, int cell);
  ShellStats stats() const;

 private:
  int count_[kMaxShl] = {};
  double sum_[kMaxShl] = {};
  double total_ = 0.0;
  int terms_ = 0;
};
// The shell table of the listing under its heading layout.
void write_shell_table(RunContext& run, const char* heading, const ShellStats& st);

}  // namespace zent

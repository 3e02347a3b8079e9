// Reflections listed more than once in one file. Both readings are kept, as the file
// says, but a file holding a reflection twice (both Friedel mates, or two symmetry
// equivalents) weighs it twice in every sum, and two readings that disagree point at a
// merging fault: the reader says how many it met.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "driver/core/run_context.h"

namespace zent {

class RepeatCounter {
 public:
  // Indices are reduced with crystal `crystal`'s (1-3) Laue symmetry and Friedel's law.
  RepeatCounter(RunContext& run, int crystal) : run_(run), crystal_(crystal) {}

  // One accepted reflection as read: its index, F and sigma.
  void add(int h, int k, int l, float f, float sig);

  struct Summary {
    int repeats = 0;   // readings of a reflection read before
    int disagree = 0;  // of those, readings more than 3 sigma from the first one
  };
  Summary summary() const;

  // The warning lines on the log under the reader's name `who`: nothing when no
  // reflection repeats, one line with their count, one more for the disagreeing ones.
  void report(std::string_view who) const;

 private:
  struct Reading {
    std::int64_t key;  // the unique reflection
    int order;         // position in the file
    float f, sig;
  };
  RunContext& run_;
  int crystal_;
  std::vector<Reading> readings_;
};

}  // namespace zent

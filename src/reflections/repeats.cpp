/*
 * Finds reflections read more than once by giving each reading a key that symmetry equivalents and
 * Friedel mates share. Readings are stored in file order as they are added; the summary sorts a
 * copy by key, so repeats form runs, and compares each run with its earliest reading. The report
 * turns that summary into warnings.
 */
#include "reflections/repeats.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "driver/core/layout.h"

namespace zent {

namespace {

// The greatest of the indices related to hkl by the crystal's rotations and by -1, in
// lexicographic order: one representative for every member of the orbit.
std::array<int, 3> unique_index(const RunContext& run, int crystal, int h, int k, int l) {
  const Spgcym& sp = run.spgcym;
  std::array<int, 3> best = {h, k, l};
  const long long in[3] = {h, k, l};
  // With no operators loaded the loop still runs once on the unchanged index, so only the change
  // of sign applies.
  for (int s = 1; s <= std::max(1, sp.nsym(crystal)); ++s) {
    // The index is a row vector: h'_j = sum_i h_i R(i, j).
    long long e[3];
    for (int j = 1; j <= 3; ++j) {
      e[j - 1] = sp.nsym(crystal) > 0
                     ? in[0] * sp.isymr(1, j, s, crystal) + in[1] * sp.isymr(2, j, s, crystal) +
                           in[2] * sp.isymr(3, j, s, crystal)
                     : in[j - 1];
    }
    for (int sign = 1; sign >= -1; sign -= 2) {
      const std::array<int, 3> c = {static_cast<int>(sign * e[0]), static_cast<int>(sign * e[1]),
                                    static_cast<int>(sign * e[2])};
      best = std::max(best, c);
    }
  }
  return best;
}

// The reduced index as one number; accepted reflections lie well inside +-2^20.
std::int64_t key_of(const std::array<int, 3>& i) {
  // Adding kHalf makes each index a non-negative 21-bit digit, so different triples get different
  // keys and the three digits fit in 63 bits.
  constexpr std::int64_t kSpan = std::int64_t{1} << 21;
  constexpr std::int64_t kHalf = kSpan / 2;
  return ((i[0] + kHalf) * kSpan + (i[1] + kHalf)) * kSpan + (i[2] + kHalf);
}

}  // namespace

void RepeatCounter::add(int h, int k, int l, float f, float sig) {
  readings_.push_back(Reading{key_of(unique_index(run_, crystal_, h, k, l)),
                              static_cast<int>(readings_.size()), f, sig});
}

RepeatCounter::Summary RepeatCounter::summary() const {
  std::vector<Reading> r = readings_;
  // std::sort is not stable; breaking ties on order keeps the earliest reading at the head of its
  // run.
  std::sort(r.begin(), r.end(), [](const Reading& a, const Reading& b) {
    return a.key != b.key ? a.key < b.key : a.order < b.order;
  });
  Summary s;
  for (std::size_t i = 0; i < r.size();) {
    std::size_t j = i + 1;
    for (; j < r.size() && r[j].key == r[i].key; ++j) {
      ++s.repeats;
      const double df = std::fabs(static_cast<double>(r[j].f) - static_cast<double>(r[i].f));
      const double sd = std::hypot(static_cast<double>(r[j].sig), static_cast<double>(r[i].sig));
      // Sigmas of 6 and 8 give sd = 10, so a difference of 30 still agrees and 31 does not.
      if (df > 3.0 * sd) ++s.disagree;
    }
    i = j;
  }
  return s;
}

void RepeatCounter::report(std::string_view who) const {
  const Summary s = summary();
  if (s.repeats == 0) return;
  put(run_.log(),
      "(' ',A,'> *Warning* ',I8,' reflections repeat one read before ','(symmetry or Friedel mate)')",
      who, s.repeats);
  if (s.disagree > 0)
    put(run_.log(),
        "(' ',A,'> *Warning* ',I8,' of them differ from the first ','reading by more than 3 sigma')",
        who, s.disagree);
}

}  // namespace zent

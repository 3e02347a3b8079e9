// The Fourier coefficients of the translation searches: a list of packed indices with
// their values, merged so that every index appears once.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace zent {

// One coefficient: packed index (of the Friedel half) and value; im is 0 for the
// real coefficients of the translation element along the axis.
struct TfCoef {
  int packed = 0;
  float re = 0.0f;
  float im = 0.0f;
};

// Heap sort by ascending packed index; the values travel with their index.
void refsrt(std::vector<TfCoef>& list);

// Sorts the list, then replaces every run of equal indices by one entry holding the
// sums of their values, in order.
void refsum(std::vector<TfCoef>& list);

// The list as it is built. Pairs of reflections that fall on an index already in the
// list are summed into its entry at once, so the capacity limits the number of
// distinct indices, whatever the number of pairs.
class CoefficientSums {
 public:
  explicit CoefficientSums(std::size_t capacity) : capacity_(capacity) {}
  // Adds a value to the entry of `packed`; false, changing nothing, when a new index
  // would exceed the capacity.
  bool add(int packed, float re, float im);
  std::size_t distinct() const { return entries_.size(); }
  // The number of entries a list merged only whenever it is full would hold now.
  long long saved() const { return saved_; }
  // The entries in ascending packed index.
  std::vector<TfCoef> merged() const;

 private:
  std::size_t capacity_;
  long long saved_ = 0;
  std::unordered_map<int, std::size_t> slot_;
  std::vector<TfCoef> entries_;
};

}  // namespace zent

/*
 * Gathers coefficients by packed index, adding up those that share one. CoefficientSums::add sums
 * values as they arrive, with slot_ giving the place of an index in entries_; merged passes a copy
 * to refsum, which then only has to sort, as the entries are already distinct.
 */
#include "translation/refsum.h"

#include <algorithm>

namespace zent {

void refsrt(std::vector<TfCoef>& list) {
  auto by_index = [](const TfCoef& a, const TfCoef& b) { return a.packed < b.packed; };
  std::make_heap(list.begin(), list.end(), by_index);
  std::sort_heap(list.begin(), list.end(), by_index);
}

void refsum(std::vector<TfCoef>& list) {
  refsrt(list);
  std::size_t out = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (out > 0 && list[out - 1].packed == list[i].packed) {
      list[out - 1].re += list[i].re;
      list[out - 1].im += list[i].im;
    } else {
      // out never passes i, so the merge can overwrite the list it reads: sorted indices 1, 3, 3
      // leave 1, 3.
      list[out++] = list[i];
    }
  }
  list.resize(out);
}

bool CoefficientSums::add(int packed, float re, float im) {
  // A list merged whenever it is full holds, after a merge, one entry per index.
  const long long before = saved_ >= static_cast<long long>(capacity_)
                               ? static_cast<long long>(entries_.size())
                               : saved_;
  auto it = slot_.find(packed);
  if (it == slot_.end()) {
    if (entries_.size() >= capacity_) return false;
    it = slot_.emplace(packed, entries_.size()).first;
    entries_.push_back(TfCoef{packed, 0.0f, 0.0f});
  }
  TfCoef& e = entries_[it->second];
  e.re += re;
  e.im += im;
  // With capacity 3, indices 5, 5, 7 give a count of 3; another 5 starts from the 2 distinct
  // entries and gives 3 again.
  saved_ = before + 1;
  return true;
}

std::vector<TfCoef> CoefficientSums::merged() const {
  std::vector<TfCoef> list = entries_;
  refsum(list);
  return list;
}

}  // namespace zent

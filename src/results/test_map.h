// A run for the tests of the result routines, with helpers that lay out a search grid
// and fill its map directly.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "driver/test_support.h"
#include "rotation/search_map.h"

namespace zent::testing {

struct MapRun : TestRun {
  // A grid of n1 x n2 x n3 points from the given start angles by the given steps.
  void grid(int n1, int n2, int n3, const float beg[3], const float inc[3]) {
    const int n[3] = {n1, n2, n3};
    Slimtz& s = run.slimtz;
    for (int a = 0; a < 3; ++a) {
      s.ngrid[a] = n[a];
      s.angbeg[a] = beg[a];
      s.anginc[a] = n[a] > 1 ? inc[a] : 0.0f;
      s.angend[a] = beg[a] + static_cast<float>(n[a] - 1) * s.anginc[a];
    }
  }
  void grid(int n1, int n2, int n3) {
    const float beg[3] = {0.0f, 0.0f, 0.0f};
    const float inc[3] = {10.0f, 10.0f, 10.0f};
    grid(n1, n2, n3, beg, inc);
  }

  float& at(int i, int j, int k) { return search_map(run)[grid_offset(run.slimtz, i, j, k)]; }
  void fill(float v) {
    for (float& x : current_map(run)) x = v;
  }
};

inline std::string read_file(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::string& name, const std::string& text) {
  std::ofstream f(name, std::ios::binary);
  f << text;
}

}  // namespace zent::testing

// Records of the atomic model, the translation functions, refinement and the FFT grid.
#pragma once

namespace zent {

struct Atmdat {};
struct Attype {};
struct Glpctf {};
struct Pcrefi {};
struct Tfuncn {
  int ntfun = 0;  // translation-search type 1-3, 0 none
};
struct Fft3do {};

}  // namespace zent

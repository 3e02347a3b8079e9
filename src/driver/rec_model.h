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
// The FFT grid: points along x, y, z (each even) and the largest absolute h, k, l of
// the reflections put on it (l kept for the callers; the transforms do not use it).
struct Fft3do {
  int nxfft = 0;
  int nyfft = 0;
  int nzfft = 0;
  int mhfft = 0;
  int mkfft = 0;
  int mlfft = 0;
};

}  // namespace zent

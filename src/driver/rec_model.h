// Records of the atomic model, the translation functions, refinement and the FFT grid.
#pragma once

namespace zent {

struct Atmdat {};
struct Attype {};
struct Glpctf {};
struct Pcrefi {};
struct Tfuncn {};
struct Fft3do {};

}  // namespace zent

// Records of the crystals: reflection settings, cells, symmetry.
#pragma once

#include "driver/text.h"

namespace zent {

struct Acryst {
  float fpower = 2.0f;
  float reslow = 10.0f;
  float reshig = 3.5f;
  float sigcut = 1.0f;
  float fmaxcu = 0.0f;
  float fmincu = 1.0f;
  Text<72> obsfil{"fobs.dat"};
  Text<72> obsfmt{"(3I4, 3F8.2)"};
};

// Crystal B's settings start unset; the input check copies A's into them.
struct Bcryst {
  float fpower = 0.0f;
  float sigcut = 0.0f;
  float fmaxcu = 0.0f;
  float fmincu = 0.0f;
  Text<72> obsfil;
  Text<72> obsfmt;
};

struct Ccryst {
  float fpower = 0.0f;
  float sigcut = 0.0f;
  float fmaxcu = 0.0f;
  float fmincu = 0.0f;
  Text<72> obsfil;
  Text<72> obsfmt;
};

struct Celdim {
  // a, b, c, alpha, beta, gamma of crystals A, B and C
  float cell[3][6] = {{1.0f, 1.0f, 1.0f, 90.0f, 90.0f, 90.0f},
                      {1.0f, 1.0f, 1.0f, 90.0f, 90.0f, 90.0f},
                      {1.0f, 1.0f, 1.0f, 90.0f, 90.0f, 90.0f}};
};

struct Spgcym {};
struct Symspg {};

}  // namespace zent

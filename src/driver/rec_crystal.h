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
  int nrefa = 0;                        // reflections in the A list (after expansion: terms)
  int nrefa0 = 0;                       // nrefa before the expansion
  int hklmin[3] = {9999, 9999, 9999};   // smallest h, k, l seen
  int hklmax[3] = {-999, -999, -999};   // largest h, k, l seen
  float avgint = 0.0f;                  // average intensity of the A list
  float rfscal = 1.0f;                  // scale of the B large-term intensities
};

// Crystal B's settings start unset; the input check copies A's into them.
struct Bcryst {
  float fpower = 0.0f;
  float sigcut = 0.0f;
  float fmaxcu = 0.0f;
  float fmincu = 0.0f;
  Text<72> obsfil;
  Text<72> obsfmt;
  int nbig = 0;          // large terms in the B list
  int nbigb0 = 0;        // nbig before the expansion
  float avgint = 0.0f;   // average intensity of the large terms
};

struct Ccryst {
  float fpower = 0.0f;
  float sigcut = 0.0f;
  float fmaxcu = 0.0f;
  float fmincu = 0.0f;
  Text<72> obsfil;
  Text<72> obsfmt;
  int nbigc = 0;         // large terms in the C list
  int nbigc0 = 0;        // nbigc before the expansion
  float avgint = 0.0f;
  float cscale = 1.0f;   // scale of the C large-term intensities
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

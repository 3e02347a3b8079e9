// Records of the crystals: reflection settings, cells, symmetry.
#pragma once

#include "driver/text.h"

namespace zent {

struct Acryst {
  float fpower = 2.0f;   // power to which input F is raised (2 = intensities)
  float reslow = 10.0f;  // low-resolution limit (larger d spacing), all crystals
  float reshig = 3.5f;   // high-resolution limit (smaller d spacing), all crystals
  float sigcut = 1.0f;   // reject a reflection if F < sigcut * sigma(F)
  float fmaxcu = 0.0f;   // reject if F > fmaxcu; 0 means no upper limit
  float fmincu = 1.0f;   // reject if F < fmincu
  Text<72> obsfil{"fobs.dat"};
  Text<72> obsfmt{"(3I4, 3F8.2)"};
  int hklmin[3] = {9999, 9999, 9999};  // smallest h, k, l seen
  int hklmax[3] = {-999, -999, -999};  // largest h, k, l seen
  int nrefin = 0;                      // input reflections shown in annotations
};

// Crystal B's settings start unset; the input check copies A's into them.
struct Bcryst {
  float fpower = 0.0f;
  float sigcut = 0.0f;
  float fmaxcu = 0.0f;
  float fmincu = 0.0f;
  Text<72> obsfil;
  Text<72> obsfmt;
  int nrefin = 0;  // input reflections shown in annotations
};

constexpr int kMaxBtc = 10;  // B-C relationships

// Crystal C's settings start unset like B's; the B-C relationships each carry three
// values, their angle-type code (type letter and convention) and their rotation matrix.
struct Ccryst {
  float fpower = 0.0f;
  float sigcut = 0.0f;
  float fmaxcu = 0.0f;
  float fmincu = 0.0f;
  Text<72> obsfil;
  Text<72> obsfmt;
  int nbtoc = 0;
  float btcang[kMaxBtc][3] = {};
  Text<4> btctyp[kMaxBtc] = {"EZXZ", "EZXZ", "EZXZ", "EZXZ", "EZXZ",
                             "EZXZ", "EZXZ", "EZXZ", "EZXZ", "EZXZ"};
  float btcmat[kMaxBtc][3][3] = {};
  float dmatc[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};  // C's de-orthogonalization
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

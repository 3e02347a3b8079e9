// Records of the rotation search: settings, shells, interference function, fast
// rotation function, work arrays, miscellany.
#pragma once

#include <vector>

#include "driver/text.h"

namespace zent {

constexpr int kMaxGrd = 9000000;

struct Slimtz {
  float radint = 30.0f;
  float bigcut = 1.5f;
  float pkcut = 3.0f;
  int npeaks = 40;
  float rcutlo = 0.0f;
  float rcuthi = 0.0f;
  int boxsiz[3] = {3, 3, 3};
  float angbeg[3] = {0.0f, 0.0f, 0.0f};
  float angend[3] = {0.0f, 0.0f, 0.0f};
  float anginc[3] = {-9999.0f, -9999.0f, -9999.0f};
};

constexpr int kMaxShl = 10;

struct Dshell {
  int nshell = 10;
  float shlim[kMaxShl] = {};   // upper limit of each shell in 1/d^2
  int nrshel[kMaxShl] = {};    // reflections per shell
  float avshel[kMaxShl] = {};  // average intensity per shell
};

struct Geegee {
  int igeval = 2;
};

struct Frfdat {
  float emax = 8.0f;
};

// The large work record. Its arrays are allocated when a job first needs them.
struct Memory {
  std::vector<float> map;  // the search map, kMaxGrd points when allocated
};

struct Xxpand {};

struct Miscel {
  // Crystal A's orthogonalization and crystal B's de-orthogonalization matrices.
  float omata[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
  float dmatb[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
  // Map sectioning: the angle constant on a section, across and down the page.
  int isectn = 0;
  int iacros = 0;
  int idown = 0;
  int nrsrf = 0;  // real-space search option selected by RSRF ... S (0 none)
  // Real-space rotation function: rotation angles R, centres in crystals A and B.
  float rsrfpr[3][3] = {};
  float lfstep = 0.5f;  // step of the local-symmetry fit (LOCF)
  float lfrang = 2.5f;  // half-width of its range
};

}  // namespace zent

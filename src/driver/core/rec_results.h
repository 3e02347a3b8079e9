// Records of results: peaks, angle lists, fit files.
#pragma once

#include "driver/core/text.h"

namespace zent {

constexpr int kMaxPks = 2000;

// The peak list of the last peak search (packed grid indices, highest first) and the
// settings of the peak fitting.
struct Svpeak {
  int npeak = 0;
  Array1<int, kMaxPks> ipeak;
  int nfit = 5;
  float fitcut = 1.5f;
  int nfitted = 0;                // peaks whose angles have been fitted
  float fitang[kMaxPks][3] = {};  // their fitted search angles, in the peak order
};

constexpr int kMaxSho = 10;

// A list of given angle sets: three angles, the angle-type code (type letter and
// convention) and the rotation matrix of each entry.
struct AngleList {
  int n = 0;
  float ang[kMaxSho][3] = {};
  Text<4> code[kMaxSho] = {"EZXZ", "EZXZ", "EZXZ", "EZXZ", "EZXZ",
                           "EZXZ", "EZXZ", "EZXZ", "EZXZ", "EZXZ"};
  float mat[kMaxSho][3][3] = {};
};

// The angle sets of LOCR, MATR and ANGL, and the XCOR count.
struct Shouit {
  AngleList locrls;  // LOCR: angles at which the rotation function is evaluated
  AngleList matrls;  // MATR: the same, evaluated at given matrices
  AngleList anglls;  // ANGL: cross-rotation angles to correlate
  int nxcor = 0;     // number of cross-rotation angles to correlate (XCOR)
};

// The angle sets of SYMS, listed with their symmetry-related forms.
struct Shosym {
  AngleList symsls;
};

// AFIT and BFIT fit files (name, switch, number, and a flag that counts as the
// crystal's data being given) and the map file of the ORBA program.
struct Fitfit {
  Text<8> afitfl{"AFITFILE"};
  Text<8> bfitfl{"BFITFILE"};
  int afitsw = 1;
  int bfitsw = 1;
  int afitnn = 1;
  int bfitnn = 1;
  int afitfg = 0;
  int bfitfg = 0;
  int lorba = 0;   // read a map of the ORBA program
  Text<8> orbfil;  // ORBA map file
};

}  // namespace zent

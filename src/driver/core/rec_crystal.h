// Records of the crystals: reflection settings, cells, symmetry.
#pragma once

#include "driver/core/text.h"

namespace zent {

// Crystal A's reflection file, reading layout and screening, the resolution limits of
// all three crystals, and A's counts, index range, average intensity and scale.
struct Acryst {
  float fpower = 2.0f;   // power to which input F is raised (2 = intensities)
  float reslow = 10.0f;  // low-resolution limit (larger d spacing), all crystals
  float reshig = 3.5f;   // high-resolution limit (smaller d spacing), all crystals
  float sigcut = 1.0f;   // reject a reflection if F < sigcut * sigma(F)
  float fmaxcu = 0.0f;   // reject if F > fmaxcu; 0 means no upper limit
  float fmincu = 1.0f;   // reject if F < fmincu
  FileName obsfil{"fobs.dat"};
  Text<72> obsfmt{"(3I4, 3F8.2)"};
  int nrefa = 0;                       // reflections in the A list (after expansion: terms)
  int nrefa0 = 0;                      // nrefa before the expansion
  int hklmin[3] = {9999, 9999, 9999};  // smallest h, k, l seen
  int hklmax[3] = {-999, -999, -999};  // largest h, k, l seen
  float avgint = 0.0f;                 // average intensity of the A list
  float rfscal = 1.0f;                 // scale of the B large-term intensities
  int nrefin = 0;                      // input reflections shown in annotations
  float fitscl = 1.0f;                 // scale of the heights of the peak fitting
};

// Crystal B's settings start unset; the input check copies A's into them.
struct Bcryst {
  float fpower = 0.0f;
  float sigcut = 0.0f;
  float fmaxcu = 0.0f;
  float fmincu = 0.0f;
  FileName obsfil;
  Text<72> obsfmt;
  int nbig = 0;         // large terms in the B list
  int nrefb = 0;        // reflections of B's whole list (read under the fast function)
  int nbigb0 = 0;       // nbig before the expansion
  float avgint = 0.0f;  // average intensity of the large terms
  int nrefin = 0;       // input reflections shown in annotations
};

constexpr int kMaxBtc = 10;  // B-C relationships

// Crystal C's settings start unset like B's; the B-C relationships each carry three
// values, their angle-type code (type letter and convention) and their rotation matrix.
struct Ccryst {
  float fpower = 0.0f;
  float sigcut = 0.0f;
  float fmaxcu = 0.0f;
  float fmincu = 0.0f;
  FileName obsfil;
  Text<72> obsfmt;
  int nbigc = 0;   // large terms in the C list
  int nbigc0 = 0;  // nbigc before the expansion
  float avgint = 0.0f;
  float cscale = 1.0f;  // scale of the C large-term intensities
  int nbtoc = 0;
  float btcang[kMaxBtc][3] = {};
  Text<4> btctyp[kMaxBtc] = {"EZXZ", "EZXZ", "EZXZ", "EZXZ", "EZXZ",
                             "EZXZ", "EZXZ", "EZXZ", "EZXZ", "EZXZ"};
  float btcmat[kMaxBtc][3][3] = {};
};

// Cells of crystals A, B and C (index 0, 1, 2): the direct cell, the reciprocal cell and
// the two metrics used for resolutions.
struct Celdim {
  // a, b, c (Angstrom), alpha, beta, gamma (degrees); after gtcell always the direct cell
  float cell[3][6] = {{1.0f, 1.0f, 1.0f, 90.0f, 90.0f, 90.0f},
                      {1.0f, 1.0f, 1.0f, 90.0f, 90.0f, 90.0f},
                      {1.0f, 1.0f, 1.0f, 90.0f, 90.0f, 90.0f}};
  float volb = 0.0f;       // volume of crystal B's cell (Angstrom^3)
  float rcell[3][6] = {};  // a*, b*, c*, then cos alpha*, cos beta*, cos gamma* after gtcell
  float dmetr[3][6] = {};  // a^2, b^2, c^2, 2bc cos alpha, 2ac cos beta, 2ab cos gamma
  float rmetr[3][6] = {};  // the same for the reciprocal cell: 1/d^2 = h.rmetr
};

constexpr int kMaxSym = 24;     // symmetry operators per crystal
constexpr int kMaxSpg = 230;    // space-group numbers
constexpr int kMaxSpgOps = 48;  // operators of one group in the built-in table
constexpr int kMaxSpgMat = 48;  // distinct rotations, and distinct translations, of the table

// The symmetry operators of crystals A, B and C: integer rotations and translations in
// twelfths of a cell edge, with the space-group name or number given for the crystal.
// Elements are addressed by the 1-based accessors: isymr(i, k, n, c) is element (row i,
// column k) of operator n of crystal c, isymt(i, n, c) the translation of row i.
struct Spgcym {
  Array1<int, 3> nsym;              // operators given so far (0 at start)
  Array1<Text<8>, 3> spgnam;        // space-group name given (blank if none)
  Array1<int, 3> nspg;              // space-group number given (0 if none)
  int symr[3][kMaxSym][3][3] = {};  // [crystal][operator][row][column]
  int symt[3][kMaxSym][3] = {};     // [crystal][operator][row]
  // Crystal A's rotations in the orthogonal frame, O = U_A S U_B, stored transposed
  // ([operator][row][column] of O^T) for the test of crystallographic symmetry.
  float ortsym[kMaxSym][3][3] = {};

  int& isymr(int i, int k, int n, int c) { return symr[c - 1][n - 1][i - 1][k - 1]; }
  int isymr(int i, int k, int n, int c) const { return symr[c - 1][n - 1][i - 1][k - 1]; }
  int& isymt(int i, int n, int c) { return symt[c - 1][n - 1][i - 1]; }
  int isymt(int i, int n, int c) const { return symt[c - 1][n - 1][i - 1]; }
};

// The built-in table of space groups, indexed by International Tables number. Operator j
// of group n is the rotation rotab(irot) and the translation trntab(itrn) with
// irot = irottb[n-1][j-1] and itrn = itrntb[n-1][j-1] (both 1-based; the first rotation
// is the identity and the first translation zero).
struct Symspg {
  Array1<Text<8>, kMaxSpg> spgtab;  // names, blank for unsupported numbers
  Array1<int, kMaxSpg> nspops;      // operator counts, 0 for unsupported numbers
  int irottb[kMaxSpg][kMaxSpgOps] = {};
  int itrntb[kMaxSpg][kMaxSpgOps] = {};
  int nrotab = 0;                    // distinct rotations in the table
  int ntrtab = 0;                    // distinct translations in the table
  int rotab[kMaxSpgMat][3][3] = {};  // [rotation][row][column]
  int trntab[kMaxSpgMat][3] = {};    // in twelfths
};

}  // namespace zent

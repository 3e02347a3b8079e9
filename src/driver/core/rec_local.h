// Records of local (non-crystallographic) symmetry and the pre-rotation.
#pragma once

#include "driver/core/text.h"

namespace zent {

constexpr int kMaxLax = 10;   // input local-symmetry axes
constexpr int kMaxLoc = 100;  // local-symmetry operators

// The local-symmetry operators. Slot 0 of the angle table holds the test angles of
// the locked self-rotation check (LOCA); slots 1..nlocal the polar angles of the
// operators. Operator p (1-based) has its matrix in rotmat[p - 1].
struct Loksym {
  int nlocal = 0;
  float angles[kMaxLoc + 1][3] = {{10.0f, 20.0f, 30.0f}};
  float rotmat[kMaxLoc][3][3] = {};
  // 1 once the operators of a locked cross search carry the particle orientation
  // (L_k replaced by P L_k), so that the replacement is made only once.
  int lpartp = 0;
  float* tstang() { return angles[0]; }
  const float* tstang() const { return angles[0]; }
};

// The input axes of LOCS: three values, the fold (0 when none was given) and the
// type letter (E, P, V or D) of each.
struct Locaxs {
  int nlax = 0;
  float axspec[kMaxLax][3] = {};
  int nfold[kMaxLax] = {};
  Text<1> axtyp[kMaxLax] = {"P", "P", "P", "P", "P", "P", "P", "P", "P", "P"};
};

// LOCU: the update rotation of the local-symmetry operators; LOCO: the orientation
// rotation of the given angles. Each has three angles, an angle-type code (type
// letter and convention) and its matrix.
struct Updati {
  float updang[3] = {0.0f, 0.0f, 0.0f};
  Text<4> updtyp{"EZXZ"};
  float updmat[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
  float orang[3] = {0.0f, 0.0f, 0.0f};
  Text<4> ortyp{"EZXZ"};
  float ormat[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
};

// PRER: the two directions of the pre-rotation. A third value of -999 marks the first
// two as polar angles of the direction instead of vector components.
struct Proret {
  float prdira[3] = {0.0f, 0.0f, 0.0f};
  float prdirb[3] = {0.0f, 0.0f, 0.0f};
  // Polar angles of direction B, about which the remaining rotation is searched.
  float prphi = 0.0f;
  float prpsi = 0.0f;
  // The two directions in fractional coordinates of their crystals.
  float prfraa[3] = {0.0f, 0.0f, 0.0f};
  float prfrab[3] = {0.0f, 0.0f, 0.0f};
  // The pre-rotation P, which turns direction A onto direction B.
  float prmat[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
};

}  // namespace zent

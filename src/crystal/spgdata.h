// The space-group data behind the built-in table: the 65 groups without mirror or
// inversion operations, generated into spgdata.cpp by tools/gen_spacegroups.py.
#pragma once

#include "driver/core/rec_crystal.h"

namespace zent {

struct SpgEntry {
  int number;  // International Tables number
  const char* name;
  int nops;               // operators of the (0,0,0)+ set
  int op[kMaxSpgOps][2];  // 0-based indices into kSpgRotations and kSpgTranslations
};

extern const int kSpgRotations[][3][3];  // [rotation][row][column]
extern const int kSpgTranslations[][3];  // in twelfths
extern const SpgEntry kSpgEntries[];
extern const int kNumSpgRotations;
extern const int kNumSpgTranslations;
extern const int kNumSpgEntries;

}  // namespace zent

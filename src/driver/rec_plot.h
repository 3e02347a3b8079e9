// Records of the PostScript plots and the contour tracer.
#pragma once

#include "driver/text.h"

namespace zent {

constexpr int kMaxLvl = 5;

// State of the plots: the scale that the map statistics applied to the map.
struct Plotss {
  float scalef = 1.0f;  // scale factor applied to the map by the map statistics
};

// Contour levels and line types of up to kMaxLvl groups, the plot file and the
// sections drawn (CNTL, CNTF, CNTS).
struct Contor {
  int ncl = 0;                           // contour groups
  int nlev[kMaxLvl] = {};                // levels per group
  float cllow[kMaxLvl] = {};             // lowest level per group
  float clhigh[kMaxLvl] = {};            // highest level per group
  float clstep[kMaxLvl] = {};            // level step per group
  int ltype[kMaxLvl] = {1, 1, 1, 1, 1};  // line type per group
  Text<60> pltfil;
  int isfirst = 0;
  int islast = 0;
};

// Work areas of the contour tracer: the section values and the traced curves (filled
// when the contour plots are built).
struct Mapval {};
struct Curves {};

// Neighbour directions 1..8 of the contour tracer: column and row offsets, and the
// direction number of each offset pair, indexed (column offset + 2, row offset + 2).
struct Interp {
  static constexpr int idx[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
  static constexpr int idy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
  static constexpr int idir[3][3] = {{8, 1, 2}, {7, 0, 3}, {6, 5, 4}};  // [dx+1][dy+1]
};

}  // namespace zent

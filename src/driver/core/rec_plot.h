// Records of the PostScript plots and the contour tracer.
#pragma once

#include <string_view>
#include <vector>

#include "driver/core/text.h"

namespace zent {

constexpr int kMaxLvl = 5;     // contour groups
constexpr int kMaxLin = 7;     // line types of the contour groups
constexpr int kMaxRow = 400;   // rows of a contoured section
constexpr int kMaxCol = 400;   // columns of a contoured section
constexpr int kMaxPts = 1000;  // points of one traced curve held at a time
constexpr int kMaxCvs = 1000;  // edge marks of one contour level

// The line types of the contour groups, as the listing names them: width in points,
// then the dash pattern.
// clang-format off
inline constexpr std::string_view kLineTypes[kMaxLin] = {
    "0.1 setlinewidth",
    "0.5 setlinewidth",
    "1.0 setlinewidth",
    "0.1 setlinewidth [2] 0 setdash",
    "0.5 setlinewidth [2] 0 setdash",
    "0.1 setlinewidth [4 1] 0 setdash",
    "0.5 setlinewidth [4 1] 0 setdash"};
// clang-format on

// State of the plots: the scale that the map statistics applied to the map, and the
// page frame. A data point (x, y) lies on the page at
// ((x - dxcen) * pgscal + pgxcen, (y - dycen) * pgscal + pgycen) inches.
struct Plotss {
  float scalef = 1.0f;   // scale factor applied to the map by the map statistics
  float pgxcen = 4.25f;  // page point on which the data area is centred (inches)
  float pgycen = 6.2f;
  float pgwid = 6.4f;  // width and height available for the data (inches)
  float pghgt = 7.0f;
  float pgscal = 1.0f;  // inches per data unit
  float dxcen = 0.0f;   // data point placed at (pgxcen, pgycen)
  float dycen = 0.0f;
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
  FileName pltfil;
  int isfirst = 0;  // first section drawn; negative: the sections in pksect
  int islast = 0;
  int npksec = 0;  // sections that hold the top peaks, highest peak first
  int pksect[5] = {};
};

// The section being contoured: ncol x nrow values, Z(i, j) with i across (1..ncol) and
// j down (1..nrow), allocated on first use.
struct Mapval {
  int ncol = 0;
  int nrow = 0;
  std::vector<float> z;  // kMaxCol values reserved per row
  float& operator()(int i, int j) {
    return z[static_cast<std::size_t>(j - 1) * kMaxCol + static_cast<std::size_t>(i - 1)];
  }
  float operator()(int i, int j) const {
    return z[static_cast<std::size_t>(j - 1) * kMaxCol + static_cast<std::size_t>(i - 1)];
  }
  void reserve() {
    if (z.empty()) z.assign(static_cast<std::size_t>(kMaxCol) * kMaxRow, 0.0f);
  }
};

// The curve being traced (grid units) and the edge marks 400 * i + j of the current
// level: the points where a closed curve has been entered already.
struct Curves {
  int npts = 0;
  float x[kMaxPts] = {};
  float y[kMaxPts] = {};
  int nmark = 0;
  int marks[kMaxCvs] = {};
};

// Neighbour directions 1..8 of the contour tracer: column and row offsets, and the
// direction number of each offset pair, indexed (column offset + 2, row offset + 2);
// and the tracer's position, direction, phase and flags.
struct Interp {
  static constexpr int idx[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
  static constexpr int idy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
  static constexpr int idir[3][3] = {{8, 1, 2}, {7, 0, 3}, {6, 5, 4}};  // [dx+1][dy+1]
  int i = 0;                                                            // current grid point
  int j = 0;
  int di = 0;  // current direction
  int dj = 0;
  int phase = 0;        // 0: curves from the edge; 1: closed curves inside
  bool far = false;     // the last point lies in the far half of a diagonal
  bool farprv = false;  // the point before it did
  bool saddle = false;  // the next diagonal point crosses a saddle cell
};

}  // namespace zent

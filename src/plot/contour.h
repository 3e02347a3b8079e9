// The contour tracer: the curves of one level on a section of the map.
//
// The tracer stands on a grid point at or above the level and turns clockwise about it;
// each time it looks across from a high to a low neighbour it records the point where
// the map, interpolated along that edge or diagonal, equals the level. Diagonals are
// interpolated through the cell centre (the mean of the four corners), which settles
// the saddle cells: two opposite high corners are joined when the centre is high and
// kept apart when it is low.
#pragma once

#include <functional>
#include <ostream>

#include "driver/core/rec_plot.h"

namespace zent {

// Receives the points of a curve in grid units. A curve longer than kMaxPts comes in
// pieces; each piece starts at the last point of the one before.
using CurveSink = std::function<void(const Curves&)>;

struct Tracer {
  const Mapval& map;
  Curves& curves;
  Interp& state;
  CurveSink draw;
  std::ostream& log;  // warnings
  bool marks_full = false;
};

// Draws every curve of level z0 on the section: first the open curves that start on
// the edge of the grid, then the closed curves inside, each once.
void xyscan(Tracer& t, float z0);

// Traces one curve from the start point and direction in t.state and draws it.
void xytrac(Tracer& t, float z0);

// Appends the level point between the current grid point and its neighbour in the
// current direction.
void xycalc(Tracer& t, float z0);

}  // namespace zent

// Stereographic projection of rotation axes, and the frame and net of a section page.
#pragma once

#include <string_view>

#include "driver/core/run_context.h"
#include "plot/canvas.h"

namespace zent {

// Projection of the axis direction (phi, psi) in degrees onto the unit disc: the two
// hemispheres folded onto one disc, psi = 0 at the top (0, 1), psi = 180 at the bottom,
// the axis perpendicular to the drawing (phi = 90, psi = 90) at the centre.
void stproj(float phi, float psi, float& x, float& y);

// The same for the run's polar convention; any convention but XZK and XYK is fatal.
void stproj(RunContext& run, float phi, float psi, float& x, float& y);

// How the sections of the current map are drawn: the angles across and down the page,
// and whether the grid is projected (a polar rotation map) or straight (Eulerian and
// real-space rotation maps); a translation-function map is drawn in grid units of its
// fractional coordinates.
struct SectionFrame {
  int across = 1;
  int down = 2;
  bool polar = false;
  bool tfmap = false;
};

// The frame of the run's current map with the given across and down angles.
SectionFrame section_frame(const RunContext& run, int across, int down);

// Data coordinates of the grid values u (across) and v (down).
void place(RunContext& run, const SectionFrame& f, float u, float v, float& x, float& y);

// The crystal axis along a direction of the orthogonal frame (1 +X, -1 -X, 2 +Y, -2 -Y,
// 3 +Z, -3 -Z) for orthogonalization code ortcod and Laue code laue: "a", "b*", "-c//"
// and so on; empty for a code outside the table.
std::string_view crystal_axis(std::string_view ortcod, int direction, int laue);

// The frame of a section page: the four edges with ticks and values every grid point
// (a longer, labelled tick every interval points), the edge titles, and on a polar
// self-rotation map the crystal axes at the poles and on the equator.
void border(RunContext& run, Canvas& c, const SectionFrame& f, int interval);

// The dotted net of grid lines, one every interval points.
void stnett(RunContext& run, Canvas& c, const SectionFrame& f, int interval);

}  // namespace zent

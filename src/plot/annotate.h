// The plot file's prolog and the annotation block of a contour or line plot.
#pragma once

#include "driver/core/run_context.h"
#include "plot/canvas.h"

namespace zent {

// The prolog of a plot file: the header, with the program and the date of the latest
// report page, and the basic procedures; with any mode but 1 also the axis symbols.
void psinit(RunContext& run, PsCanvas& ps, int mode);

// The annotations of one page: the section label (angle isect at value), the run title
// above the data and two columns of search information below. ymin and ymax are the
// smallest and largest data y of the plot.
void putinf(RunContext& run, Canvas& c, float value, int isect, float ymin, float ymax);

// The page position of a data point (inches), by the frame of run.plotss.
float page_x(const Plotss& p, float x);
float page_y(const Plotss& p, float y);

}  // namespace zent

// Contour plots of map sections and line graphs of one-angle searches.
#pragma once

#include "driver/core/run_context.h"
#include "plot/canvas.h"
#include "plot/stereo.h"

namespace zent {

// Contours every chosen section of the current map, one page per section, into the
// plot file named by CNTF; a map one point wide or high is not contoured.
void contur(RunContext& run);

// The line graph of a search along one angle, into the plot file named by CNTF.
void plot2d(RunContext& run);

// The contour levels of the CNTL groups, settled on the map statistics: steps of at
// most 2 and levels of magnitude at most 10 are in standard deviations (levels above
// the mean). Without CNTL one group from 2 sd above the mean to 1000 in steps of 1 sd.
void contour_levels(RunContext& run);

// The sections to contour (contor.isfirst, islast, and pksect when isfirst < 0) on a
// map whose sections run along angle sect; returns the number of peaks examined.
int contour_sections(RunContext& run, int sect);

// Copies section `section` of the current map into run.mapval, across and down as the
// given angles.
void filary(RunContext& run, int section, int across, int down);

// Marks and numbers the listed peaks (the top PEAK count of the peak list) that lie on
// section `section` along angle sect, each at its grid point as the frame f draws it.
void peak_marks(RunContext& run, Canvas& c, const SectionFrame& f, int sect, int section);

// Draws the points of a traced curve (grid units of the section) as one path.
void xyplot(RunContext& run, Canvas& c, const SectionFrame& f, const Curves& cv);

}  // namespace zent

// The stereo plot of the locked self-rotation function: where the local-symmetry axes
// of the molecule point after each given rotation.
#pragma once

#include "driver/core/run_context.h"
#include "plot/canvas.h"

namespace zent {

// One page of "stereo.ps" per LOCR rotation rho: a full stereographic net of the
// hemisphere with its degree marks and one filled symbol per distinct local axis of
// rho L_k rho^T, its shape telling the fold.
void locplt(RunContext& run);

// The same pages drawn on any canvas (the plot file's prolog excepted).
void locplt_pages(RunContext& run, Canvas& c);

}  // namespace zent

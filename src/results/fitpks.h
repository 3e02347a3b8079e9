// Peak fitting: the top peaks of a rotation-function map refined off the search grid
// by fine searches with the slow rotation function.
#pragma once

#include "driver/core/run_context.h"

namespace zent {

// For each of the top min(nfit, npeak) peaks, walks uphill over the 3 x 3 x 3 block
// of orientations around it with a step of 1 degree, then 0.5 degree, re-evaluating
// the slow function on data re-read with the fitting cut-off; lists the grid, fitted
// and output angles with the old and new heights, and keeps the fitted search angles
// in svpeak. Does nothing without peaks, for a real-space search or for a
// translation-function map. FAST is off afterwards.
void fitpks(RunContext& run);

}  // namespace zent

// The map statistics and scaling through which every finished search map passes, and
// the dispatch of the result writers and follow-on jobs.
#pragma once

#include "driver/run_context.h"

namespace zent {

// Scales the current map (maximum 1000), marks points without value, computes the
// background statistics, lists them, and calls the map file writer, the peak search,
// the plots and the follow-on jobs that the flags select.
void output(RunContext& run);

}  // namespace zent

// The map statistics and scaling through which every finished search map passes.
#pragma once

#include "driver/core/run_context.h"

namespace zent {

// Starts a page, reduces the map by symmetry (SYMR), scales the current map (maximum
// 1000), marks points without value, computes the background statistics, lists them and
// keeps them in the results record. The result writers and follow-on jobs come after it
// (driver/jobs.h, `output`).
void map_statistics(RunContext& run);

}  // namespace zent

// The outputs of a run checked before anything is written: none may overwrite what the
// run reads, nor another output.
#pragma once

#include "driver/core/file_names.h"
#include "driver/core/run_context.h"

namespace zent {

// Checks every output the run will write (the listing, the map file, the plot file, the
// output model, the coefficient files) against the inputs and against each other. Called
// once after the commands are read, before the listing is opened.
void check_outputs(RunContext& run);

}  // namespace zent

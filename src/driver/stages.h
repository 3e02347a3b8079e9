// The run in stages, for the program's main, the tests, the benchmarks and the fuzz
// targets: each stage works on a run context whose streams the caller owns, and ends a
// run early by throwing RunEnd (endgam and the fatal messages do) with the exit status.
// run_program runs the three in order and turns every end into a status.
#pragma once

#include "driver/core/run_context.h"

namespace zent {

// Start-up (every parameter to its default, the keyword table, the banner) and the
// command input from run.in() until its end or STOP; then the output names are checked
// against the inputs and each other, and the listing is opened.
void read_commands(RunContext& run);

// Everything the job works on: the map of an earlier run (PEAK), the first input check,
// the local-symmetry operators, the reflection data and the second input check (with
// the counts for the results file), the LOCU update and the pre-rotation.
void prepare(RunContext& run);

// The job that the flags select, its map through the result dispatch and the follow-on
// jobs, then the closing pages (endgam, which ends the run).
void run_selected_job(RunContext& run);

}  // namespace zent

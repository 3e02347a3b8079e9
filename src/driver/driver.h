// The program's run sequence.
#pragma once

#include "driver/core/run_context.h"

namespace zent {

// Makes standard output unbuffered.
void outbuf();
// Contour defaults of the plots.
void inicnt(RunContext& run);

// One whole run: commands from run.in(), the log on run.log(). Returns the exit
// status: 0 after a normal end, 1 after a fatal end or an immediate stop.
int run_program(RunContext& run);

}  // namespace zent

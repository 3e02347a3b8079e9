// The program's run sequence.
#pragma once

#include "driver/run_context.h"

namespace zent {

// Makes standard output unbuffered.
void outbuf();
// Contour defaults of the plots.
void inicnt(RunContext& run);

// The jobs in their order of precedence; the first whose condition holds runs.
enum class Job {
  kNone,
  kLocasu,  // locked self-rotation symmetry check
  kLocfit,  // local-symmetry fit
  kTserch,  // translation search along a local axis
  kRealrf,  // real-space rotation function
  kOrbain,  // map of the ORBA program
  kShowit,  // rotation function at given angles
  kSymsho,  // symmetry-related angles
  kXscorr,  // cross/self correlation
  kMapOut,  // analysis of a map read from a file
  kSearch,  // the rotation search
};
Job select_job(const RunContext& run);

// One whole run: commands from run.in(), the log on run.log(). Returns the exit
// status: 0 after a normal end, 1 after a fatal end or an immediate stop.
int run_program(RunContext& run);

}  // namespace zent

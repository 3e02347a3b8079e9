// Rotation matrices of the angle sets and axes given with the commands.
#pragma once

#include "driver/core/run_context.h"

namespace zent {

// The sources of gtmatx: which command's newest angle set or axis becomes a matrix.
enum GtmatxMode {
  kGtLocs = 1,  // local-symmetry axis (E, P, V or D)
  kGtLocr = 2,  // LOCR angle set
  kGtMatr = 3,  // MATR angle set
  kGtLocu = 4,  // LOCU angles
  kGtBtoc = 5,  // B-C relationship of crystal C
  kGtSyms = 6,  // SYMS angle set
  kGtLoco = 7,  // LOCO angles
  kGtAngl = 8,  // ANGL angle set
};

// Builds the rotation matrix of the newest angle set (or axis) of the mode with the
// current angle conventions and stores it beside the angles; for angle sets
// the convention used is written into characters 2-4 of the set's angle-type code.
// A type letter or convention that is not accepted draws a warning and the
// angle set is dropped (LOCU: its flag cleared; LOCO: its matrix kept).
void gtmatx(RunContext& run, int mode);

}  // namespace zent

// The pre-rotation: when one direction of the search model (direction A, in crystal A)
// is known to lie along a known direction of the crystal (direction B, in crystal B),
// the smallest rotation P taking A onto B reduces the cross-rotation search to the
// rotation about B. The search and the peak fitting then use R P for every trial R.
#pragma once

#include "driver/core/run_context.h"

namespace zent {

// Builds P from the two PRER directions (fractional components, or polar angles in
// the current polar convention when the third value is below -900), stores it with
// the fractional directions and the polar angles of B in run.proret, and reports it on
// a new page. Two co-linear directions (within a degree) draw a warning and switch the
// pre-rotation off.
void rotpre(RunContext& run);

}  // namespace zent

// The rotation function at given rotations instead of a search (LOCR, MATR).
#pragma once

#include "driver/core/run_context.h"

namespace zent {

// MATR: for each given rotation its matrices, the rotation after the pre-rotation, the
// values of crystal B and of each B-C relationship, or the term listing of the kernel.
// LOCR: with local symmetry, the locked self- or cross-rotation function at each given
// rotation, operator by operator, and their plain average; after the LOCR sets of a
// self search the stereo plot of the local axes. Writes the listing only; clears the
// self and cross flags at the end.
void showit(RunContext& run);

}  // namespace zent

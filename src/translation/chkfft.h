// The map of a translation search: its coefficients summed by FFT on a grid over the
// whole cell, which then stands as the search map.
#pragma once

#include <vector>

#include "driver/core/run_context.h"
#include "translation/refsum.h"

namespace zent {

// Chooses the grid from crystal A's index range (hklmin, hklmax), sums the coefficients
// rho(x) = sum over K and its Friedel mate of F(K) exp(-2 pi i K.x) into the search
// map, and makes the cell fractions 0 .. (n - 1)/n the grid of the three axes. False,
// with a warning and no map, when the grid is too large even at the coarsest sampling.
bool chkfft(RunContext& run, const std::vector<TfCoef>& list);

}  // namespace zent

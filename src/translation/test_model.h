// Test and benchmark set-up shared by the model, translation-function and refinement
// code: crystal B's cell with its metrics, volume and de-orthogonalization, and P1 for
// crystals A and B.
#pragma once

#include "crystal/cell.h"
#include "driver/core/run_context.h"

namespace zent::testing {

inline void set_cell_b(RunContext& run, const float cell[6]) {
  for (int i = 0; i < 6; ++i) run.celdim.cell[1][i] = cell[i];
  gtcell(run, 2);
  gtomdm(run, -2);
  for (int c = 1; c <= 2; ++c) {
    run.spgcym.nsym(c) = 1;
    for (int i = 1; i <= 3; ++i) run.spgcym.isymr(i, i, 1, c) = 1;
  }
}

}  // namespace zent::testing

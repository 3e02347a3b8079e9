#include "rotation/chekin.h"

#include "crystal/cell.h"
#include "crystal/spgtab.h"
#include "driver/layout.h"

namespace zent {

namespace {

// Cell, orthogonalization and symmetry of one crystal. A crystal given no name, number
// or operator card is taken to be P1.
void setup_crystal(RunContext& run, int icrys) {
  gtcell(run, icrys);
  gtomdm(run, icrys);
  Spgcym& sg = run.spgcym;
  if (sg.spgnam(icrys).blank() && sg.nspg(icrys) <= 0 && sg.nsym(icrys) == 0) {
    put(run.log(), "(' CHEKIN> No Symmetry Cards found, Default to P1')");
    sg.nsym(icrys) = 1;
    for (int i = 1; i <= 3; ++i) {
      sg.isymt(i, 1, icrys) = 0;
      for (int k = 1; k <= 3; ++k) sg.isymr(i, k, 1, icrys) = (i == k ? 1 : 0);
    }
  }
  spgsym(run, icrys);
}

// The crystals taking part: A always; B and C when a cell was given for them (a first
// edge of 1.0 is the value of a cell never given).
void check_crystals(RunContext& run) {
  setup_crystal(run, 1);
  if (run.celdim.cell[1][0] != 1.0f) setup_crystal(run, 2);
  if (run.celdim.cell[2][0] != 1.0f) setup_crystal(run, 3);
}

// After command input: the crystals, then (to come) the box sizes, the defaults that
// crystals B and C take from A, and the reconciliation of the job flags.
void check_commands(RunContext& run) { check_crystals(run); }

}  // namespace

void chekin(RunContext& run, int stage) {
  switch (stage) {
    case 1:
      check_commands(run);
      break;
    default:
      // Stage 2 (after the data are read) and stage 3 (peak fitting) are still to come.
      break;
  }
}

}  // namespace zent

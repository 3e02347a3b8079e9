#include "rotation/chekin.h"

#include <cmath>
#include <string_view>
#include <utility>

#include "crystal/cell.h"
#include "crystal/spgtab.h"
#include "driver/core/layout.h"
#include "driver/core/messages.h"
#include "reflections/expand.h"
#include "reflections/hklcell.h"
#include "reflections/readers.h"
#include "reflections/shells.h"
#include "rotation/gfunc.h"
#include "rotation/kernels.h"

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
// Indices and rotated indices are formed as 4-byte numbers: a cell edge that gives
// indices beyond a million at the high-resolution limit (a typing slip such as 1E11)
// could not be indexed at all.
void check_index_range(RunContext& run, int icrys) {
  static constexpr std::string_view kLetter[3] = {"A", "B", "C"};
  const float dmin = run.acryst.reshig;
  for (int e = 0; e < 3; ++e) {
    const float edge = run.celdim.cell[icrys - 1][e];
    if (!(edge / dmin < 1.0e6f))
      fatal(
          run,
          "(/,' CHEKIN> *Fatal* ','Cell edge ',E12.4,' of crystal ',A,' at ',F6.2,' A resolution gives indices beyond the tables',/,' PROGRAM ABORT')",
          edge, kLetter[icrys - 1], dmin);
  }
}

void check_crystals(RunContext& run) {
  setup_crystal(run, 1);
  check_index_range(run, 1);
  for (int c = 2; c <= 3; ++c) {
    if (run.celdim.cell[c - 1][0] == 1.0f) continue;
    setup_crystal(run, c);
    check_index_range(run, c);
  }
}

// Box sizes above the largest the tables hold are reduced to it.
void check_box(RunContext& run) {
  for (int& b : run.slimtz.boxsiz) {
    if (b > kMaxBox) {
      put(run.log(),
          "(' CHEKIN> *Warning* ','Current box size ',I2,' exceeds the maximum ',I2,' allowed.',/,' CHEKIN> ','Box size reset to the maximum size.')",
          b, kMaxBox);
      b = kMaxBox;
    }
  }
}

// Crystals B and C take A's reading settings where theirs are unset.
template <class Crystal>
void defaults_from_a(const Acryst& a, Crystal& x) {
  if (x.sigcut <= 0.0f) x.sigcut = a.sigcut;
  if (x.fmincu <= 0.0f) x.fmincu = a.fmincu;
  if (x.fmaxcu <= 0.0f && a.fmaxcu > 0.0f) x.fmaxcu = a.fmaxcu;
  if (std::fabs(x.fpower) < 0.01f) x.fpower = a.fpower;
  if (x.obsfmt.blank()) x.obsfmt = a.obsfmt;
  if (x.obsfil.blank()) x.obsfil = a.obsfil;
}

// The job flags reconciled so that one consistent job remains; later rules may undo
// earlier ones.
void reconcile(RunContext& run) {
  Cntrol& c = run.cntrol;
  Fitfit& ff = run.fitfit;
  Ccryst& cc = run.ccryst;
  // 1. Data given as files take the place of fit files.
  if (c.laobs) ff.afitfg = 0;
  if (c.lbobs) ff.bfitfg = 0;
  if (!c.laobs && !ff.afitfg) c.lfast = 0;
  // 2. Crystal C: a cross search with the B-C relationships.
  if (cc.nbtoc < 1 || cc.nbtoc > kMaxBtc) {
    cc.nbtoc = 0;
  } else {
    c.lself = 0;
    c.lcros = 1;
    run.locaxs.nlax = 0;
    run.geegee.igeval = 2;
    c.lfast = c.llocu = c.lloca = c.llocf = c.ltfun = 0;
    run.tfuncn.ntfun = 0;
  }
  // 3. Locked self-rotation check.
  if (c.lloca) {
    c.lself = 1;
    c.lcros = c.laobs = c.lbobs = c.lprer = c.lfast = 0;
    ff.afitfg = ff.bfitfg = 0;
  }
  // 4. Map input.
  if (c.lmapin || ff.lorba) {
    c.lself = c.lcros ? 0 : 1;
    if (!c.lxcor) {
      c.laobs = c.lbobs = 0;
      ff.afitfg = ff.bfitfg = 0;
    }
  }
  // 5. Symmetry-related angles.
  if (run.shosym.symsls.n > 0) {
    c.lself = c.lcros ? 0 : 1;
    c.laobs = c.lbobs = c.lfast = 0;
    ff.afitfg = ff.bfitfg = 0;
  }
  // 6. Evaluation at given angles or matrices.
  if (run.shouit.locrls.n > 0 || run.shouit.matrls.n > 0) {
    c.lself = 1;
    c.lfast = 0;
    if (c.lcros) {
      c.lself = 0;
      if (!c.laobs && !ff.afitfg) c.lbobs = ff.bfitfg = 0;
      if (!c.lbobs && !ff.bfitfg) c.laobs = ff.afitfg = 0;
    } else {
      c.lbobs = ff.bfitfg = 0;
    }
  }
  // 7. Cross/self comparison.
  if (c.lxcor) {
    c.lself = 0;
    c.lcros = 1;
  }
  // 8. Local-symmetry fit.
  if (c.llocf) {
    c.lself = 1;
    c.lcros = c.lbobs = c.lfast = 0;
    ff.bfitfg = 0;
  }
  // 9. Translation search along local axes.
  if (c.ltfun) {
    if (run.tfuncn.ntfun <= 2) {
      c.lself = 1;
      c.lcros = c.lbobs = 0;
      ff.bfitfg = 0;
    }
    c.lfast = 0;
    if (run.tfuncn.ntfun > 1) c.lorig = 0;
  } else {
    run.tfuncn.ntfun = 0;
  }
  // 10. Real-space rotation function.
  if (run.miscel.nrsrf > 0) {
    c.lorig = c.ltfun = c.lfast = c.lcobs = 0;
    ff.lorba = 0;
    cc.nbtoc = 0;
  }
  // 11. Fast rotation function.
  if (c.lfast) {
    run.miscel.nrsrf = 0;
    run.shouit.locrls.n = 0;
    run.shouit.matrls.n = 0;
    c.ltfun = c.lprer = c.llocf = 0;
  }
  // 12. Cross-rotation search.
  if (c.lcros) {
    c.lself = c.lloca = c.llocf = 0;
    if ((!c.laobs && !ff.afitfg) || (!c.lbobs && !ff.bfitfg)) {
      // Remembered so that the search names the crystal whose data are missing.
      c.lbmiss = (c.laobs || ff.afitfg) ? 1 : 0;
      c.laobs = ff.afitfg = 0;
      if (!c.lxcor) c.lbobs = ff.bfitfg = 0;
      c.lcobs = 0;
      cc.nbtoc = 0;
    }
  }
  // 13. Self-rotation search.
  if (c.lself) c.lcros = c.lprer = 0;
  if (c.lprer) c.lfast = 0;
  // 14. Reflection data are needed for a search, a translation search or the
  // real-space function.
  c.ldata = (c.lself || c.lcros || c.ltfun || run.miscel.nrsrf > 0) ? 1 : 0;
}

// After command input: the defaults that crystals B and C take from A, the
// reconciliation of the job flags, the crystals and the box sizes.
void check_commands(RunContext& run) {
  Acryst& a = run.acryst;
  if (a.reslow == a.reshig)
    fatal(run, "(/,' CHEKIN> *Fatal* ','Resolution limits are equal ',F8.2,/,' PROGRAM ABORT')",
          a.reslow);
  if (a.reslow < a.reshig) {
    // RESO with one value can leave the low limit below the high one.
    std::swap(a.reslow, a.reshig);
    put(run.log(), "(' CHEKIN> *Warning* Resolution limits exchanged')");
  }
  defaults_from_a(run.acryst, run.bcryst);
  defaults_from_a(run.acryst, run.ccryst);
  reconcile(run);
  // The crystals whose data come from an MTZ or mmCIF file take its cell and space
  // group where the commands give none, and are compared with it where they do.
  const FileCrystals files = take_file_crystals(run);
  check_crystals(run);
  compare_file_crystals(run, files);
  check_box(run);
}

bool crystal_c(const RunContext& run) { return run.ccryst.nbtoc > 0; }

// Expansion, interference-function tables and the scale that puts the rotation
// function on a fixed scale: after reading (stage 2) and re-reading (stage 3).
void prepare_search(RunContext& run) {
  Cntrol& c = run.cntrol;
  expand(run, 1);
  expanb(run);
  if (crystal_c(run)) expanc(run);
  switch (run.geegee.igeval) {
    case 1:
      gtgfun(run);
      break;
    case 2:
      gtggrd(run);
      break;
    case 3:
      filbox(run);
      break;
    default:
      put(run.prt(),
          "(/,/,5X,'G Function values will be calculated from the ','formula',/,/,5X,'The radius of integration is ',F6.2,' Angstroms.')",
          run.slimtz.radint);
      break;
  }
  const IntegrationRegion region = integration_region(run);
  if (region.metric)
    put(run.prt(),
        "(/,5X,'Lattice points summed: within ',F7.4,' A**-1 of the rotated index in the hk plane (the box''s reach along a*), ',I1,' layers in l')",
        region.radius, run.slimtz.boxsiz[2] / 2 * 2 + 1);
  build_kernel_input(run);

  const int* box = run.slimtz.boxsiz;
  float s = c.lorig ? 1.0f : run.acryst.avgint;
  s = s * 0.5f * static_cast<float>(box[0] * box[1] * box[2]);
  float cs = 1.0f;
  if (crystal_c(run))
    cs = s * run.ccryst.avgint * static_cast<float>(run.ccryst.nbigc) *
         static_cast<float>(run.ccryst.nbtoc);
  const bool rsrf = run.miscel.nrsrf > 0;
  if (rsrf) s = s * run.bcryst.avgint;
  if (run.tfuncn.ntfun <= 1 && !rsrf)
    s = s * run.bcryst.avgint * static_cast<float>(run.bcryst.nbig);
  if (run.loksym.nlocal > 1) s = s * static_cast<float>(run.loksym.nlocal);
  run.acryst.rfscal = 1.0f / s;
  if (crystal_c(run)) run.ccryst.cscale = 1.0f / cs;
  for (BigTerm& t : run.memory.bigb) t.f *= run.acryst.rfscal;
  if (crystal_c(run))
    for (BigTerm& t : run.memory.bigc) t.f *= run.ccryst.cscale;

  // A self-rotation function is 1000 at the identity.
  if (c.lself && !c.ltfun && !rsrf) {
    Mat3 one = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    Mat3 m;
    kernel_matrix(run, one, m);
    float v = rotfun(run, m);
    if (!(v > 0.0f))
      fatal(
          run,
          "(/,' CHEKIN> *Fatal* ','The rotation function at the identity is not ','positive ',E12.4,/,' PROGRAM ABORT')",
          v);
    const float f = 1000.0f / v;
    run.acryst.rfscal *= f;
    for (BigTerm& t : run.memory.bigb) t.f *= f;
  }
  if (run.shouit.locrls.n > 0 || run.shouit.matrls.n > 0 || c.llocf) {
    put(run.prt(), "(/,/,5X,'Scale factor for rotation map values ',E15.6)", run.acryst.rfscal);
    if (crystal_c(run))
      put(run.prt(), "(/,/,5X,'Scale factor for C   crystal  values ',E15.6)", run.ccryst.cscale);
    put(run.prt(), "(/,/,5X,'Rotation Function Value Cut-offs ','(RCUTLO, RCUTHI) ',2F12.2)",
        run.slimtz.rcutlo, run.slimtz.rcuthi);
  }
}

// After the data are read.
void check_data(RunContext& run) {
  Cntrol& c = run.cntrol;
  if (c.lmapin || run.fitfit.lorba) return;
  if (!c.lcros) gtself(run);
  if (c.lcros && run.celdim.cell[1][0] <= 1.0f)
    fatal(
        run,
        "(/,' CHEKIN> *Fatal* ','For cross-searches, cell ','dimension ','for Crystal B MUST be input',/,' PROGRAM ABORT')");
  if (!c.laobs && !run.fitfit.afitfg) return;
  Slimtz& sl = run.slimtz;
  const bool locked = run.loksym.nlocal > 1;
  if (sl.rcutlo == 0.0f)
    sl.rcutlo = c.lcros ? (locked ? 0.0f : 500.0f) : (locked ? -100.0f : 25.0f);
  if (sl.rcuthi == 0.0f) sl.rcuthi = 20.0f;
  if (c.lfast) return;
  if (c.lorig) {
    rmorgn(run, 1);
    put(run.prt(), "(/,/,5X,'Patterson origin of crystal A is removed')");
  } else {
    put(run.prt(), "(/,/,5X,'Patterson Origin of Crystal A is NOT removed')");
  }
  put(run.prt(), "(/,/,5X,'Expanding the Reflection data to a Hemisphere')");
  prepare_search(run);
}

}  // namespace

void chekin(RunContext& run, int stage) {
  switch (stage) {
    case 1:
      check_commands(run);
      break;
    case 2:
      check_data(run);
      break;
    default:
      prepare_search(run);
      break;
  }
}

}  // namespace zent

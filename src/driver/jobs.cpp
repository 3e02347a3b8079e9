/*
 * Picks the one job a run performs from a table of conditions, runs it, and passes a finished map
 * on for output. `run_job` takes the first row of `kJobs` whose condition holds and calls its
 * function. If that function returns true and the row is marked as a map job, `output` follows.
 * There the map is summarised, written, searched for peaks and plotted before the rows of
 * `kFollowOns` are tried. All steps share the one `RunContext`, so their order matters.
 */
#include "driver/jobs.h"

#include <array>

#include "driver/core/layout.h"
#include "localsym/locjobs.h"
#include "plot/contur.h"
#include "plot/locplt.h"
#include "refine/p1pc.h"
#include "refine/realrf.h"
#include "results/mapfile.h"
#include "results/orbain.h"
#include "results/output.h"
#include "results/pksear.h"
#include "results/showit.h"
#include "results/symsho.h"
#include "results/xscorr.h"
#include "rotation/frf.h"
#include "rotation/search.h"
#include "translation/gltf.h"
#include "translation/ridge.h"
#include "translation/tserch.h"

namespace zent {

namespace {

bool any_angles(const RunContext& r) { return r.shouit.locrls.n > 0 || r.shouit.matrls.n > 0; }

bool do_locasu(RunContext& r) {
  locasu(r);
  return false;
}
bool do_locfit(RunContext& r) {
  locfit(r);
  return false;
}
bool do_realrf(RunContext& r) {
  realrf(r);
  return true;
}
bool do_orbain(RunContext& r) {
  orbain(r);
  return true;
}
bool do_showit(RunContext& r) {
  // The locked function of a self search is drawn as a stereo plot afterwards.
  const bool plot = r.shouit.locrls.n > 0 && r.loksym.nlocal > 1 && r.cntrol.lself;
  showit(r);
  if (plot) locplt(r);
  return false;
}
bool do_symsho(RunContext& r) {
  symsho(r);
  return false;
}
// Sets the stage itself; for a follow-on, `output` does that from the row, which is why
// `kFollowOns` can name `xscorr` directly.
bool do_xscorr(RunContext& r) {
  set_stage(r, "XCOR");
  xscorr(r);
  return false;
}
bool do_search(RunContext& r) {
  if (r.cntrol.lfast)
    frfsum(r);
  else
    search(r);
  return true;
}

// Row order decides between conditions that hold together. With `lxcor` and `lself` set and no
// `anglls` entries, the XCOR row fails, search runs, and XCOR then follows its map.
constexpr std::array<JobRow, 10> kJobs{{
    {"LOCA", [](const RunContext& r) { return r.cntrol.lloca != 0; }, do_locasu, false},
    {"LOCF", [](const RunContext& r) { return r.cntrol.llocf != 0; }, do_locfit, false},
    {"TFUN", [](const RunContext& r) { return r.cntrol.ltfun != 0; }, tserch, true},
    {"RSRF", [](const RunContext& r) { return r.miscel.nrsrf > 0; }, do_realrf, true},
    {"ORBA", [](const RunContext& r) { return r.fitfit.lorba != 0; }, do_orbain, true},
    {"angles", any_angles, do_showit, false},
    {"SYMS", [](const RunContext& r) { return r.shosym.symsls.n > 0; }, do_symsho, false},
    {"XCOR", [](const RunContext& r) { return r.cntrol.lxcor && r.shouit.anglls.n > 0; }, do_xscorr,
     false},
    {"map", [](const RunContext& r) { return r.cntrol.lmapin != 0; },
     [](RunContext&) { return true; }, true},
    {"search", [](const RunContext& r) { return r.cntrol.lself || r.cntrol.lcros; }, do_search,
     true},
}};

constexpr std::array<FollowOnRow, 3> kFollowOns{{
    {"XCOR", [](const RunContext& r) { return r.cntrol.lxcor != 0; }, xscorr},
    {"P1PC", [](const RunContext& r) { return r.cntrol.lp1pc != 0; }, p1popc},
    // GLTF refines nothing that P1PC has already taken.
    {"GLTF", [](const RunContext& r) { return r.cntrol.lgltf && !r.cntrol.lp1pc; }, pcgltf},
}};

}  // namespace

std::span<const JobRow> job_table() { return kJobs; }
std::span<const FollowOnRow> follow_on_table() { return kFollowOns; }

// The pointer refers to a row of the static table, so it stays valid and the caller must not free
// it.
const JobRow* selected_job(const RunContext& run) {
  for (const JobRow& j : kJobs)
    if (j.selects(run)) return &j;
  return nullptr;
}

std::string_view selected_job_name(const RunContext& run) {
  const JobRow* j = selected_job(run);
  return j ? j->name : "none";
}

void run_job(RunContext& run) {
  const JobRow* j = selected_job(run);
  if (j == nullptr) return;
  // The call has to stand left of `&&`: with `j->map` first, jobs that make no map would never
  // run.
  if (j->run(run) && j->map) output(run);
}

void output(RunContext& run) {
  map_statistics(run);
  const Cntrol& f = run.cntrol;
  Miscel& m = run.miscel;
  if (!f.lmapin && !run.lunits.mapfil.blank()) {
    put(run.prt(), "(/,5X,'The search function values are written to ','file : ',A)",
        run.lunits.mapfil.trimmed());
    mapout(run);
  }
  float pavg = m.mapavg;
  float psd = m.mapsd;
  // A translation-element map lists its peaks off the self-vector ridge.
  const SelfRidge ridge = hide_self_ridge(run, pavg + run.slimtz.pkcut * psd);
  pksear(run, pavg, psd);
  // The ridge is hidden for the peak search alone: `mapout` comes before it, the plot and
  // follow-ons after the restore.
  restore_self_ridge(run, ridge);
  if (run.results.map) run.results.map->peaks_found = run.svpeak.npeak;
  if (!run.contor.pltfil.blank()) {
    const int* n = run.slimtz.ngrid;
    const int ones = (n[0] == 1) + (n[1] == 1) + (n[2] == 1);
    // A 1 x 1 x 37 grid gives `ones` = 2, a line for `plot2d`; 10 x 10 x 1 gives 1 and goes to
    // `contur`.
    if (ones >= 2)
      plot2d(run);
    else
      contur(run);
  }
  for (const FollowOnRow& j : kFollowOns) {
    // Unlike job selection, this loop goes on after a match, so XCOR and P1PC can both run.
    if (!j.selects(run)) continue;
    set_stage(run, j.stage);
    j.run(run);
  }
}

}  // namespace zent

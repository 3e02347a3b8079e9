#include "driver/stages.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "driver/commands.h"
#include "driver/core/layout.h"
#include "driver/core/messages.h"
#include "driver/driver.h"
#include "driver/intprt.h"
#include "driver/jobs.h"
#include "driver/outputs.h"
#include "localsym/locsym.h"
#include "localsym/rotpre.h"
#include "reflections/readers.h"
#include "reflections/shells.h"
#include "results/mapfile.h"
#include "rotation/chekin.h"
#include "rotation/frf.h"

namespace zent {

void read_commands(RunContext& run) {
  initss(run);
  inicnt(run);
  put(run.log(), "(' ZENT  > ',/,' ZENT  > ','Program ',A,', by Orvand.',/,' ZENT  > ')",
      run.lunits.versn.view().substr(0, 19));

  // Command input: 80-column lines until end of input or STOP.
  std::string raw;
  for (bool more = true; more;) {
    if (!read_line(run.in(), raw)) {
      if (run.in().eof()) break;
      run.err() << "zent: read error on unit " << run.lunits.lunin << " (" << run.input_name
                << ")\n";
      throw RunEnd{1};
    }
    more = feed_command(run, raw);
  }

  // No output may overwrite what the run reads, nor another output.
  run.results.outputs = RunResults::Outputs::kChecking;
  check_outputs(run);
  run.results.outputs = RunResults::Outputs::kChecked;
  if (!run.open_listing()) {
    run.err() << "zent: cannot open the listing file " << run.lunits.prtfil.trimmed() << " on unit "
              << run.lunits.lunprt << ": " << std::strerror(errno) << '\n';
    throw RunEnd{1};
  }
}

void prepare(RunContext& run) {
  // The map of an earlier run replaces the data, when PEAK named one.
  if (run.cntrol.lmapin) mapinp(run, intprt);

  // First input check: cells, symmetry, defaults and the job flags.
  if (run.cntrol.lmapin)
    run.fatal_context = "MAPINP> Checking the settings read from map file " +
                        std::string(run.lunits.mapfil.trimmed()) + " :";
  chekin(run, 1);
  run.fatal_context.clear();
  locsym(run);
  if (run.cntrol.lfast) chkfrf(run);

  if (run.cntrol.ldata) {
    // Reflection data, then the second input check.
    Cntrol& c = run.cntrol;
    gtdgrd(run);
    if (!c.lmapin) {
      if (c.laobs) fobsin(run, 1, gtalmn);
      if (c.lbobs && c.laobs) {
        if (c.lfast)
          fobsin(run, 2, gtalmn);
        else
          bobsin(run);
      }
      if (c.lcobs) cobsin(run);
    }
    // The interference function that the job needs.
    if (c.ltfun) run.geegee.igeval = 4;
    if (run.miscel.nrsrf > 0) run.geegee.igeval = 2;
    if (run.shouit.matrls.n > 0) run.geegee.igeval = 2;
    chekin(run, 2);
    // The counts the search works with, for the results file.
    const Acryst& a = run.acryst;
    if (!c.lmapin && c.laobs) {
      // The fast function works on the lists as read, the direct one on their P1 forms.
      DataCounts& n = run.results.counts.emplace();
      const Bcryst& b = run.bcryst;
      const Ccryst& cc = run.ccryst;
      const bool expanded = a.nrefa0 > 0;
      n.a_reflections = expanded ? a.nrefa0 : a.nrefa;
      if (expanded) n.a_terms = a.nrefa;
      if (c.lfast && c.lcros) n.b_reflections = b.nrefb;
      if (b.nbigb0 > 0) {
        n.b_large = b.nbigb0;
        n.b_terms = b.nbig;
      } else if (b.nbig > 0) {
        n.b_large = b.nbig;
      }
      if (c.lcobs) {
        n.c_large = cc.nbigc0;
        n.c_terms = cc.nbigc;
      }
    }
  }

  if (run.cntrol.llocu) locupd(run);
  if (run.cntrol.lprer) rotpre(run);
}

void run_selected_job(RunContext& run) {
  run_job(run);

  // endgam writes the closing line once the listing is safely written.
  endgam(run, 0);
}

}  // namespace zent

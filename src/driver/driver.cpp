#include "driver/driver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>

#include "driver/commands.h"
#include "driver/intprt.h"
#include "driver/layout.h"
#include "driver/messages.h"
#include "driver/outputs.h"
#include "driver/results_file.h"
#include "localsym/locjobs.h"
#include "localsym/locsym.h"
#include "localsym/rotpre.h"
#include "refine/realrf.h"
#include "reflections/readers.h"
#include "reflections/shells.h"
#include "results/mapfile.h"
#include "results/orbain.h"
#include "results/output.h"
#include "results/showit.h"
#include "results/symsho.h"
#include "results/xscorr.h"
#include "rotation/chekin.h"
#include "rotation/frf.h"
#include "rotation/search.h"
#include "translation/tserch.h"

namespace zent {

void outbuf() {
  if (std::setvbuf(stdout, nullptr, _IONBF, 0) != 0) std::perror("setvbuf failed");
  std::cout << std::unitbuf;
}

void inicnt(RunContext& run) {
  Contor& c = run.contor;
  c = Contor{};
  c.pltfil = "";
}

Job select_job(const RunContext& run) {
  const Cntrol& c = run.cntrol;
  if (c.lloca) return Job::kLocasu;
  if (c.llocf) return Job::kLocfit;
  if (c.ltfun) return Job::kTserch;
  if (run.miscel.nrsrf > 0) return Job::kRealrf;
  if (run.fitfit.lorba) return Job::kOrbain;
  if (run.shouit.locrls.n > 0 || run.shouit.matrls.n > 0) return Job::kShowit;
  if (run.shosym.symsls.n > 0) return Job::kSymsho;
  if (c.lxcor && run.shouit.anglls.n > 0) return Job::kXscorr;
  if (c.lmapin) return Job::kMapOut;
  if (c.lself || c.lcros) return Job::kSearch;
  return Job::kNone;
}

namespace {

// Runs the job that the flags select. A job that this version does not provide stops
// the run with a fatal message naming it.
void run_job(RunContext& run) {
  switch (select_job(run)) {
    case Job::kNone:
      break;
    case Job::kLocasu:
      locasu(run);
      break;
    case Job::kLocfit:
      locfit(run);
      break;
    case Job::kTserch:
      if (tserch(run)) output(run);
      break;
    case Job::kRealrf:
      realrf(run);
      output(run);
      break;
    case Job::kOrbain:
      orbain(run);
      break;
    case Job::kShowit:
      showit(run);
      break;
    case Job::kSymsho:
      symsho(run);
      break;
    case Job::kXscorr:
      set_stage(run, "XCOR");
      xscorr(run);
      break;
    case Job::kMapOut:
      output(run);
      break;
    case Job::kSearch:
      if (run.cntrol.lfast)
        frfsum(run);
      else
        search(run);
      output(run);
      break;
  }
}

void sequence(RunContext& run) {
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

  run_job(run);

  // endgam writes the closing line once the listing is safely written.
  endgam(run, 0);
}

}  // namespace

namespace {

// The last resort: a failure that no routine turned into its own message (the file
// layer, the memory) still ends the run as a fatal end does, with a message, the closing
// pages and status 1, never with an abort.
int unexpected_end(RunContext& run, const std::string& what) {
  try {
    put_fatal(run, "(/,' ZENT  > *Fatal* ','The run stopped on an unexpected error: ',A,/,' PROGRAM ABORT')",
              what);
    endgam(run, 1);
  } catch (const RunEnd& e) {
    return e.status;
  } catch (...) {
    // the shutdown itself failed: the status is all that is left
  }
  return 1;
}

}  // namespace

int run_program(RunContext& run) {
  try {
    sequence(run);
  } catch (const RunEnd& e) {
    return e.status;
  } catch (const std::bad_alloc&) {
    return unexpected_end(run, "out of memory");
  } catch (const std::exception& e) {
    return unexpected_end(run, e.what());
  } catch (...) {
    return unexpected_end(run, "unknown");
  }
  return 0;
}

}  // namespace zent

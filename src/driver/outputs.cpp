#include "driver/outputs.h"

#include <algorithm>
#include <string>
#include <vector>

#include "driver/results_file.h"
#include "plot/canvas.h"
#include "results/peak_table.h"

namespace zent {

namespace {

using Named = NamedFile;

// The files the run will write, each with the command that names it.
std::vector<Named> outputs(const RunContext& run) {
  std::vector<Named> out;
  const Cntrol& c = run.cntrol;
  auto add = [&](std::string_view name, std::string_view command) {
    if (!name.empty()) out.push_back({std::string(name), command});
  };
  add(run.lunits.prtfil.trimmed(), "PRIN");
  add(peak_table_name(run.lunits.prtfil.trimmed()), "PRIN");
  add(results_file_name(run.lunits.prtfil.trimmed()), "PRIN");
  add(report_file_name(run.lunits.prtfil.trimmed()), "PRIN");
  if (!c.lmapin) add(run.lunits.mapfil.trimmed(), "MAPF");
  add(run.contor.pltfil.trimmed(), "CNTF");
  // An SVG file per page: at most five sections without CNTS, else those of its range.
  if (!run.contor.pltfil.blank()) {
    const Contor& t = run.contor;
    const int pages = t.isfirst > 0 && t.islast >= t.isfirst ? t.islast - t.isfirst + 1 : 5;
    for (int n = 1; n <= std::min(pages, kMaxRow); ++n)
      add(svg_name(run.contor.pltfil.trimmed(), n), "CNTF");
  }
  if (c.lgltf || c.lp1pc) add(run.pcrefi.outfil.trimmed(), "COOR OUT");
  if (run.shouit.locrls.n > 0) add("stereo.ps", "LOCR");
  for (int n = 1; n <= run.shouit.locrls.n; ++n) add(svg_name("stereo.ps", n), "LOCR");
  if (c.ltfun) {
    add("tfun1.dat", "TFUN");
    add("tfun2.dat", "TFUN");
    add("tfun3.dat", "TFUN");
  }
  return out;
}

}  // namespace

void check_outputs(RunContext& run) {
  // A pipe, a socket or a folder in place of a file would block the run or fail it half
  // way; standard input may be anything.
  for (const Named& in : run_inputs(run)) check_plain_file(run, in.name, in.command);
  const std::vector<Named> out = outputs(run);
  for (std::size_t i = 0; i < out.size(); ++i) {
    check_output_name(run, out[i].name, out[i].command);
    for (std::size_t j = 0; j < i; ++j)
      if (same_file(run, out[i].name, out[j].name))
        output_clash(run, out[i], "the output file of", out[j].command);
  }
}

}  // namespace zent

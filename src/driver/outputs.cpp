#include "driver/outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "driver/messages.h"
#include "driver/peak_table.h"
#include "driver/results_file.h"
#include "plot/canvas.h"

namespace zent {

namespace {

struct Named {
  std::string name;
  std::string_view command;
};

constexpr std::string_view kStandardInput = "standard input";

// The files the run will read, each with the command that names it.
std::vector<Named> inputs(const RunContext& run) {
  std::vector<Named> in;
  const Cntrol& c = run.cntrol;
  auto add = [&](std::string_view name, std::string_view command) {
    if (!name.empty()) in.push_back({std::string(name), command});
  };
  if (c.laobs) add(run.acryst.obsfil.trimmed(), "AOBS");
  if (c.lbobs) add(run.bcryst.obsfil.trimmed(), "BOBS");
  if (c.lcobs) add(run.ccryst.obsfil.trimmed(), "CXTA FOBS");
  if (c.lmapin) add(run.lunits.mapfil.trimmed(), "PEAK");
  if (run.fitfit.lorba) add(run.fitfit.orbfil.trimmed(), "ORBA");
  if (run.fitfit.afitfg) add(run.fitfit.afitfl.trimmed(), "AFIT");
  if (run.fitfit.bfitfg) add(run.fitfit.bfitfl.trimmed(), "BFIT");
  if (c.lgltf || c.lp1pc) add(run.pcrefi.modfil.trimmed(), "COOR IN");
  return in;
}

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
  if (!c.lmapin) add(run.lunits.mapfil.trimmed(), "MAPF");
  add(run.contor.pltfil.trimmed(), "CNTF");
  if (!run.contor.pltfil.blank()) add(svg_name(run.contor.pltfil.trimmed()), "CNTF");
  if (c.lgltf || c.lp1pc) add(run.pcrefi.outfil.trimmed(), "COOR OUT");
  if (run.shouit.locrls.n > 0) add("stereo.ps", "LOCR");
  if (run.shouit.locrls.n > 0) add("stereo.svg", "LOCR");
  if (c.ltfun) {
    add("tfun1.dat", "TFUN");
    add("tfun2.dat", "TFUN");
    add("tfun3.dat", "TFUN");
  }
  return out;
}

// Standard input, when it is a file a name could reach.
bool stdin_is(const std::string& name) {
  struct stat a {
  }, b{};
  if (fstat(STDIN_FILENO, &a) != 0 || !S_ISREG(a.st_mode)) return false;
  return stat(name.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

[[noreturn]] void clash(RunContext& run, const Named& out, std::string_view what,
                        std::string_view other) {
  fatal(
      run,
      "(/,' ZENT  > *Fatal* ','File ',A,' named by ',A,' for output is also ',A,' ',A,' -- nothing has been written',/,' PROGRAM ABORT')",
      out.name, out.command, what, other);
}

}  // namespace

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  std::error_code e1, e2;
  const auto pa = std::filesystem::weakly_canonical(std::filesystem::absolute(a, e1), e1);
  const auto pb = std::filesystem::weakly_canonical(std::filesystem::absolute(b, e2), e2);
  return !e1 && !e2 && pa == pb;
}

bool is_run_input(const RunContext& run, const std::string& name) {
  if (stdin_is(name)) return true;
  for (const Named& in : inputs(run))
    if (same_file(name, in.name)) return true;
  return false;
}

void check_output_name(RunContext& run, const std::string& name, std::string_view command) {
  const Named out{name, command};
  if (stdin_is(name)) clash(run, out, "the command input on", kStandardInput);
  for (const Named& in : inputs(run))
    if (same_file(name, in.name)) clash(run, out, "the input file of", in.command);
}

void check_outputs(RunContext& run) {
  const std::vector<Named> out = outputs(run);
  for (std::size_t i = 0; i < out.size(); ++i) {
    check_output_name(run, out[i].name, out[i].command);
    for (std::size_t j = 0; j < i; ++j)
      if (same_file(out[i].name, out[j].name))
        clash(run, out[i], "the output file of", out[j].command);
  }
}

}  // namespace zent

#include "driver/core/file_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "driver/core/messages.h"

namespace zent {

namespace {

constexpr std::string_view kStandardInput = "standard input";

struct NamedInput {
  std::string name;
  std::string command;
};

// The data files that the header of a map file names: a run that reads the map reads
// them again for the fitting and the refinements that follow. The header is only looked
// at here; reading it for real, with every check, is the map reader's.
std::vector<NamedInput> map_header_inputs(const RunContext& run, const std::string& map) {
  std::vector<NamedInput> in;
  struct stat st {};
  const std::string path = run_file(run, map);
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return in;
  std::ifstream f(path);
  std::string line;
  for (int n = 0; n < 200 && std::getline(f, line); ++n) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string t; words >> t;) w.push_back(t);
    if (w.empty()) continue;
    std::string key = w[0];
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (key == "stop") break;
    const std::string where = " in the header of map file " + map;
    if ((key == "aobsfile" || key == "bobsfile" || key == "afitfile" || key == "bfitfile") &&
        w.size() > 1) {
      std::string command = key.substr(0, 4);
      std::transform(command.begin(), command.end(), command.begin(),
                     [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
      in.push_back({w[1], command + where});
    } else if (key == "cxtal" && w.size() > 2) {
      in.push_back({w[2], "CXTA FOBS" + where});
    }
  }
  return in;
}

// The files the run will read, each with the command that names it.
}  // namespace

std::vector<NamedFile> run_inputs(const RunContext& run) {
  using Named = NamedFile;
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

namespace {

// Where a chain of symbolic links ends, even when its last target does not exist yet:
// an output through a dangling link writes the file the link names.
std::filesystem::path link_target(std::filesystem::path p) {
  namespace fs = std::filesystem;
  std::error_code e;
  for (int hop = 0; hop < 40 && fs::is_symlink(p, e); ++hop) {
    const fs::path t = fs::read_symlink(p, e);
    if (e) break;
    p = t.is_absolute() ? t : p.parent_path() / t;
  }
  return p;
}

// Standard input, when it is a file a name could reach. A run in a folder of its own is
// run inside another program, which hands it its commands: the process's standard input
// is none of its files.
bool stdin_is(const RunContext& run, const std::string& name) {
  if (!run.folder.empty()) return false;
  struct stat a {
  }, b{};
  if (fstat(STDIN_FILENO, &a) != 0 || !S_ISREG(a.st_mode)) return false;
  const std::string path = run_file(run, name);
  return stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

[[noreturn]] void output_clash(RunContext& run, const NamedFile& out, std::string_view what,
                               std::string_view other) {
  fatal(
      run,
      "(/,' ZENT  > *Fatal* ','File ',A,' named by ',A,' for output is also ',A,' ',A,' -- nothing has been written',/,' PROGRAM ABORT')",
      out.name, out.command, what, other);
}

void check_plain_file(RunContext& run, const std::string& name, std::string_view command) {
  struct stat st {};
  const std::string path = run_file(run, name);
  // Character devices (/dev/null, a terminal) neither block nor end half way.
  if (stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISCHR(st.st_mode)) return;
  fatal(
      run,
      "(/,' ZENT  > *Fatal* ','File ',A,' named by ',A,' is not a plain file (',A,') -- nothing has been written',/,' PROGRAM ABORT')",
      name, command,
      S_ISDIR(st.st_mode)    ? "a folder"
      : S_ISFIFO(st.st_mode) ? "a pipe"
                             : "a block device or socket");
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  std::error_code e1, e2;
  const auto pa =
      std::filesystem::weakly_canonical(std::filesystem::absolute(link_target(a), e1), e1);
  const auto pb =
      std::filesystem::weakly_canonical(std::filesystem::absolute(link_target(b), e2), e2);
  return !e1 && !e2 && pa == pb;
}

bool same_file(const RunContext& run, const std::string& a, const std::string& b) {
  return same_file(run_file(run, a), run_file(run, b));
}

bool is_run_input(const RunContext& run, const std::string& name) {
  if (stdin_is(run, name)) return true;
  for (const NamedFile& in : run_inputs(run))
    if (same_file(run, name, in.name)) return true;
  return false;
}

void check_output_name(RunContext& run, const std::string& name, std::string_view command) {
  const NamedFile out{name, command};
  check_plain_file(run, name, command);
  if (stdin_is(run, name)) output_clash(run, out, "the command input on", kStandardInput);
  for (const NamedFile& in : run_inputs(run))
    if (same_file(run, name, in.name)) output_clash(run, out, "the input file of", in.command);
  if (run.cntrol.lmapin)
    for (const NamedInput& in : map_header_inputs(run, std::string(run.lunits.mapfil.trimmed())))
      if (same_file(run, name, in.name)) output_clash(run, out, "the input file of", in.command);
}

std::string beside_listing(std::string_view listing, std::string_view suffix) {
  const std::size_t slash = listing.rfind('/');
  const std::size_t dot = listing.rfind('.');
  const bool extension = dot != std::string_view::npos && dot > 0 &&
                         (slash == std::string_view::npos || dot > slash + 1);
  return std::string(extension ? listing.substr(0, dot) : listing) + std::string(suffix);
}

}  // namespace zent

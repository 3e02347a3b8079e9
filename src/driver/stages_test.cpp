// The run in stages as a library: two different jobs, one after the other, each on its
// own run context in one process, give the listings and logs that two runs of the
// program give.
#include "driver/stages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "driver/core/messages.h"
#include "driver/test_support.h"

namespace zent {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

// The date and time of the page headers, which differ between runs.
std::string undated(const std::string& text) {
  static const std::regex stamp(
      "[ 0-9][0-9]-[A-Z][a-z][a-z]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]");
  return std::regex_replace(text, stamp, "DD-MMM-YY HH:MM:SS");
}

// A copy of an end-to-end case's input and data in a fresh folder.
fs::path case_copy(const std::string& name, const std::string& where) {
  const fs::path dir = testing::scratch_folder(where);
  const fs::path from = fs::path(ZENT_SOURCE_DIR) / "tests/e2e/cases" / name;
  for (const auto& e : fs::directory_iterator(from))
    if (e.is_regular_file() && e.path().filename().string().rfind("expected", 0) != 0)
      fs::copy_file(e.path(), dir / e.path().filename());
  return dir;
}

struct Staged {
  int status = 0;
  std::string log, err;
};

// The commands of `in` through the stages; the run's files go to `folder` when given,
// else to the current folder.
Staged through_stages(std::istream& in, const fs::path& folder = {}) {
  Staged s;
  std::ostringstream log, err;
  RunContext run(in, log, err);
  if (!folder.empty()) run.folder = folder;
  try {
    read_commands(run);
    prepare(run);
    run_selected_job(run);
  } catch (const RunEnd& e) {
    s.status = e.status;
  }
  s.log = log.str();
  s.err = err.str();
  return s;
}

// One run through the stages, in `dir`, with the commands of input.cmd and the files
// (listing, results, peak table) written there as the program writes them.
Staged run_staged(const fs::path& dir) {
  const fs::path back = fs::current_path();
  fs::current_path(dir);
  Staged s;
  {
    std::ifstream in("input.cmd");
    s = through_stages(in);
  }
  fs::current_path(back);
  return s;
}

TEST(Stages, TwoJobsOnTwoRunContextsInOneProcessMatchTwoRunsOfTheProgram) {
  for (const std::string name : {"self_search", "tfun_type1", "syms_angles"}) {
    SCOPED_TRACE(name);
    const fs::path binary = case_copy(name, "stages_binary_" + name);
    const fs::path staged = case_copy(name, "stages_staged_" + name);
    ASSERT_EQ(testing::run_zent(binary), 0);
    const Staged s = run_staged(staged);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(undated(read_file(staged / "zent.prt")), undated(read_file(binary / "zent.prt")));
    EXPECT_EQ(s.log, read_file(binary / "zent.log"));
    EXPECT_EQ(s.err, read_file(binary / "zent.err"));
    for (const char* f : {"zent-peaks.csv", "zent-results.json"})
      EXPECT_EQ(read_file(staged / f), read_file(binary / f)) << f;
    fs::remove_all(binary);
    fs::remove_all(staged);
  }
}

// One run through the stages with its files taken in `dir` by the run context's folder,
// the current folder left as it is.
Staged run_in_folder(const fs::path& dir) {
  std::ifstream in(dir / "input.cmd");
  return through_stages(in, dir);
}

// Every file in a folder but the program's own captures of the log and standard error.
std::vector<std::string> files_of(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename() != "zent.log" && e.path().filename() != "zent.err")
      names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A run in a folder of its own reads and writes the files of the program's run in the
// current folder: the data, the map read back, the ORBA map, the model; the listing,
// results, report, peak table, map file, plots with their SVG pages, coefficient files
// and placed models. Nothing lands in the current folder.
TEST(Stages, ARunInAFolderOfItsOwnWritesTheFilesOfTheProgram) {
  const fs::path here = testing::scratch_folder("stages_folder_cwd");
  const fs::path back = fs::current_path();
  fs::current_path(here);
  for (const std::string name : {"self_search", "plot_polar", "tfun_type1", "peak_map_self",
                                 "orba_map", "locr_self", "p1pc_cross", "gltf_fft", "fc_cross"}) {
    SCOPED_TRACE(name);
    const fs::path binary = case_copy(name, "stages_fbinary_" + name);
    const fs::path folder = case_copy(name, "stages_folder_" + name);
    const int status = testing::run_zent(binary);
    const Staged s = run_in_folder(folder);
    EXPECT_EQ(s.status, status);
    EXPECT_EQ(s.log, read_file(binary / "zent.log"));
    EXPECT_EQ(s.err, read_file(binary / "zent.err"));
    const std::vector<std::string> written = files_of(folder);
    EXPECT_EQ(written, files_of(binary));
    for (const std::string& f : written)
      EXPECT_EQ(undated(read_file(folder / f)), undated(read_file(binary / f))) << f;
    fs::remove_all(binary);
    fs::remove_all(folder);
  }
  EXPECT_TRUE(fs::is_empty(here));
  fs::current_path(back);
  fs::remove_all(here);
}

// A run that ends in a fatal message stops at its stage with status 1; the next run
// context in the same process starts from the defaults.
TEST(Stages, AFatalEndLeavesTheNextRunUntouched) {
  std::istringstream bad("AOBS missing.hkl\nSELF T\n"), good("SELF F\n");
  std::ostringstream log1, err1, prt1, log2, err2, prt2;
  RunContext first(bad, log1, err1), second(good, log2, err2);
  first.bind_listing(prt1);
  second.bind_listing(prt2);
  int status = 0;
  try {
    read_commands(first);
    prepare(first);
  } catch (const RunEnd& e) {
    status = e.status;
  }
  EXPECT_EQ(status, 1);
  EXPECT_NE(err1.str().find("missing.hkl"), std::string::npos);
  status = -1;
  try {
    read_commands(second);
    prepare(second);
    run_selected_job(second);
  } catch (const RunEnd& e) {
    status = e.status;
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(err2.str(), "");
  EXPECT_NE(log2.str().find("Program finished successfully."), std::string::npos);
}

}  // namespace
}  // namespace zent

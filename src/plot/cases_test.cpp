// The plot files of the end-to-end plot cases: the run's PostScript renders in
// Ghostscript without a word on standard error, one page per contoured section.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "driver/test_paths.h"

namespace zent {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a plot that was never written shows up
// below as a page count of 0.
std::string read_file(const fs::path& p) {
  std::ifstream f(p);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The search resumes one character after each hit, so overlapping matches count too.
int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(PlotCases, PlotFilesRenderOnePagePerSection) {
  struct Case {
    const char* name;
    const char* plot;
    int pages;
  };
  const Case kCases[] = {
      {"plot_polar", "polar.ps", 2},  // kappa 90 and 180
      {"plot_euler", "euler.ps", 2},  // the two sections that hold the top peaks
      {"plot_polar_360", "full.ps", 1},
  };
  // A machine without Ghostscript fails the test here; it does not skip it.
  ASSERT_EQ(std::system("command -v gs > /dev/null 2>&1"), 0)
      << "Ghostscript (gs) is needed to check the plots: apt-get install ghostscript";
  // The process number keeps test runs going on at the same time out of each other's directories.
  const fs::path root =
      fs::path(::testing::TempDir()) / ("zent_plot_cases_" + std::to_string(getpid()));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = root / c.name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& e :
         fs::directory_iterator(fs::path(ZENT_SOURCE_DIR) / "tests/e2e/cases" / c.name))
      if (e.path().filename().string().rfind("expected", 0) != 0) fs::copy(e.path(), dir);
    // The program runs inside the copied case directory, so the relative names in input.cmd, the
    // plot among them, land there.
    const std::string run =
        "cd '" + dir.string() + "' && '" + ZENT_BINARY + "' < input.cmd > zent.log 2> zent.err";
    const int status = std::system(run.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const fs::path plot = dir / c.plot;
    const std::string ps = read_file(plot);
    // The word must occur once per page and nowhere else, so a prologue that spelled it out would
    // upset this count.
    EXPECT_EQ(count(ps, "showpage"), c.pages);
    EXPECT_NE(ps.find("\n%%Pages: " + std::to_string(c.pages) + "\n%%EOF\n"), std::string::npos);
    const std::string gs = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage '" + plot.string() +
                           "' > gs.out 2> '" + (dir / "gs.err").string() + "'";
    EXPECT_EQ(std::system(("cd '" + dir.string() + "' && " + gs).c_str()), 0);
    EXPECT_EQ(read_file(dir / "gs.err"), "");
  }
  // A failed ASSERT returns before this point and leaves the files behind for inspection.
  fs::remove_all(root);
}

}  // namespace
}  // namespace zent

// The stereo plot of local axes: one symbol per distinct axis and fold, one page per
// given rotation, the equator marks, and a commands-only run whose file renders.
#include "plot/locplt.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "driver/test_support.h"
#include "localsym/locsym.h"
#include "rotation/chekin.h"

namespace zent {
namespace {

namespace fs = std::filesystem;
using testing::TestRun;

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The pages of a run's LOCR rotations, drawn from its commands.
std::string pages(const std::string& commands) {
  TestRun t;
  t(commands);
  chekin(t.run, 1);
  locsym(t.run);
  std::ostringstream out;
  PsCanvas ps(out);
  locplt_pages(t.run, ps);
  return out.str();
}

std::vector<std::string> split_pages(const std::string& text) {
  std::vector<std::string> p;
  std::size_t from = 0;
  for (std::size_t at = text.find("showpage"); at != std::string::npos;
       at = text.find("showpage", from)) {
    p.push_back(text.substr(from, at - from));
    from = at + 8;
  }
  return p;
}

TEST(Locplt, SymbolsPerPage) {
  struct Case {
    const char* what;
    std::string commands;
    const char* symbol;
    std::vector<int> per_page;
  };
  const std::string cell = "ACEL 60 70 80\nASYM P212121\n";
  const Case kCases[] = {
      // 222: the identity gets no symbol, each twofold an ellipse; at rho = 1 two of
      // the axes lie on the rim and are drawn at both ends.
      {"222",
       cell + "LOCS 0 0 180\nLOCS 0 90 180\nLOCE T\nLOCR 30 40 50\nLOCR 0 0 0\n",
       "simble",
       {3, 5}},
      // A threefold: its two powers are two triangles on one spot, kappa +-120.
      {"3", cell + "LOCS 30 50 120\nLOCE T\nLOCR 10 20 30\n", "simbld", {2}},
      // A fourfold: 90 and 270 degrees, two diamonds on one spot (and an ellipse).
      {"4", cell + "LOCS 30 50 90\nLOCE T\nLOCR 10 20 30\n", "simblc", {2}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> p = split_pages(pages(c.commands));
    ASSERT_EQ(p.size(), c.per_page.size());
    for (std::size_t i = 0; i < p.size(); ++i) EXPECT_EQ(count(p[i], c.symbol), c.per_page[i]);
  }
}

// The equator marks read, from the left end of the equator: 0, 10 ... 180 with XZK,
// where the axes are drawn with phi in 0 .. 180; 180, -170 ... -10, 0 with XYK, where
// they are drawn with phi in 180 .. 360 and an axis at phi lands where 360 - phi would.
TEST(Locplt, EquatorMarks) {
  struct Case {
    const char* convention;
    int first, step;
  };
  const Case kCases[] = {{"XZK", 0, 10}, {"XYK", 0, 10}};  // from the right end
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.convention);
    const std::string text = pages(std::string("ACEL 60 70 80\nPOLA ") + c.convention +
                                   "\nLOCS 0 0 180\nLOCS 0 90 180\nLOCE T\nLOCR 0 0 0\n");
    // Each mark: its point, then the rotation by 90 degrees and the centred text.
    std::vector<std::pair<float, std::string>> marks;
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    for (std::size_t i = 0; i + 4 < lines.size(); ++i) {
      if (lines[i + 2].find(" 90.00 rotate") == std::string::npos) continue;
      if (lines[i + 4].find("cshow") == std::string::npos) continue;
      std::istringstream pt(lines[i]);
      float x;
      pt >> x;
      const std::string& t = lines[i + 4];
      marks.emplace_back(x, t.substr(t.find('(') + 1, t.find(')') - t.find('(') - 1));
    }
    ASSERT_EQ(marks.size(), 19u);
    std::sort(marks.begin(), marks.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    for (int j = 0; j < 19; ++j) {
      int want = c.first + j * c.step;
      if (std::string(c.convention) == "XYK" && j > 0 && j < 18) want = -want;
      if (std::string(c.convention) == "XYK" && j == 18) want = 180;
      EXPECT_EQ(marks[static_cast<std::size_t>(j)].second, std::to_string(want)) << j;
    }
  }
}

// A run of commands only (cell, axes, rotations, no reflections) writes the plot, one
// page per rotation, and Ghostscript renders it without a word on standard error.
TEST(Locplt, CommandsOnlyRunRenders) {
  ASSERT_EQ(std::system("command -v gs > /dev/null 2>&1"), 0)
      << "Ghostscript (gs) is needed to check the plots: apt-get install ghostscript";
  const fs::path dir = fs::path(::testing::TempDir()) / ("zent_locplt_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "input.cmd")
      << "ACEL 60 70 80\nASYM P212121\nPOLA XYK\nLOCS 0 0 180\nLOCS 0 90 180\nLOCE T\n"
         "LOCR 0 0 0\nLOCR 30 40 50\n";
  ASSERT_EQ(testing::run_zent(dir), 0) << testing::read_file(dir / "zent.log");
  const std::string plot = testing::read_file(dir / "stereo.ps");
  EXPECT_EQ(count(plot, "showpage"), 2);
  const std::string gs = "cd '" + dir.string() +
                         "' && gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage stereo.ps > "
                         "gs.out 2> gs.err";
  EXPECT_EQ(std::system(gs.c_str()), 0);
  EXPECT_EQ(testing::read_file(dir / "gs.err"), "");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zent

/*
 * Checks plot output by reading the PostScript text that a `PsCanvas` writes into a string stream.
 * Label, title and stroke tests compare exact lines or count operators, so they depend on field
 * widths and spacing. The symbol test goes further and runs the page through Ghostscript, which
 * must be installed.
 */
#include "plot/annotate.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "driver/test_support.h"
#include "plot/contur.h"
#include "results/test_map.h"

namespace zent {
namespace {

namespace fs = std::filesystem;
using testing::MapRun;
using testing::TestRun;

int count(const std::string& text, const std::string& what) {
  int n = 0;
  // The search resumes one character after each hit, so overlapping matches count too.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The prolog with the axis symbols: all five are defined, and a page that draws each
// of them renders in Ghostscript.
TEST(Psinit, SymbolsRender) {
  TestRun t;
  std::ostringstream out;
  PsCanvas ps(out);
  // Mode 0 includes the axis symbols; with mode 1 their names would be undefined when the page is
  // run.
  psinit(t.run, ps, 0);
  float x = 1.0f;
  for (int fold : {6, 5, 4, 3, 2}) {
    // x grows before the move, so the five symbols stand at 2 to 6 inches.
    ps.move(x += 1.0f, 5.0f);
    ps.symbol(fold);
  }
  ps.page();
  const std::string text = out.str();
  // The leading slash matches definitions only; the drawing calls write the bare name and are not
  // counted.
  for (const char* name : {"/simbla", "/simblb", "/simblc", "/simbld", "/simble"})
    EXPECT_EQ(count(text, name), 1) << name;
  // A missing Ghostscript fails the test here instead of skipping it.
  ASSERT_EQ(std::system("command -v gs > /dev/null 2>&1"), 0)
      << "Ghostscript (gs) is needed to check the plots: apt-get install ghostscript";
  // The process id keeps test processes running at the same time from sharing a file.
  const fs::path file =
      fs::path(::testing::TempDir()) / ("zent_symbols_" + std::to_string(getpid()) + ".ps");
  testing::write_file(file.string(), text);
  // The nullpage device interprets the page without producing an image. Both a zero exit status
  // and an empty error file are required.
  const std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage '" +
                              file.string() + "' > /dev/null 2> '" + file.string() + ".err'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(testing::read_file(file.string() + ".err"), "");
  fs::remove(file);
  fs::remove(file.string() + ".err");
}

// The section label stays at or above 2.2 inch and the title at or below 10.5 inch.
TEST(Putinf, LabelAndTitlePositions) {
  struct Case {
    float ymin, ymax;  // data extent
    const char* label_move;
    const char* title_move;
  };
  // With scale 1 and both centres at 6, page y equals data y. The first case gives 4.0 - 0.6 = 3.4
  // and 8.0 + 0.8 = 8.8. In the second, 0.4 is raised to 2.2 and 11.8 is lowered to 10.5.
  const Case kCases[] = {
      {4.0f, 8.0f, "     1.2000 inch     3.4000 inch moveto",
       "     4.2500 inch     8.8000 inch moveto"},
      {1.0f, 11.0f, "     1.2000 inch     2.2000 inch moveto",
       "     4.2500 inch    10.5000 inch moveto"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label_move);
    TestRun t;
    t.run.plotss.pgxcen = 4.25f;
    t.run.plotss.pgycen = 6.0f;
    t.run.plotss.dycen = 6.0f;
    t.run.plotss.pgscal = 1.0f;
    t.run.angtyp.santyp = "P";
    std::ostringstream out;
    PsCanvas ps(out);
    putinf(t.run, ps, 180.0f, 3, c.ymin, c.ymax);
    const std::vector<std::string> lines = testing::lines_of(out.str());
    // Guards the indexing below, which would otherwise read past a short output.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], c.label_move);
    EXPECT_EQ(lines[1], " 10 Sfont");
    EXPECT_EQ(lines[2], " (k = 180.00) show");  // kappa in the Symbol font
    EXPECT_EQ(lines[4], c.title_move);
  }
}

// A curve of more than 100 points is written as several strokes.
TEST(Xyplot, LongPathsInStrokesOf100Points) {
  MapRun t;
  t.run.angtyp.santyp = "E";
  t.grid(10, 10, 1);
  Curves cv;
  cv.npts = 250;
  for (int n = 0; n < cv.npts; ++n) {
    // Both coordinates stay between 1 and 9 for all 250 points.
    cv.x[n] = 1.0f + static_cast<float>(n % 9);
    cv.y[n] = 1.0f + static_cast<float>(n / 30);
  }
  std::ostringstream out;
  PsCanvas ps(out);
  xyplot(t.run, ps, section_frame(t.run, 1, 2), cv);
  const std::string text = out.str();
  // The path is broken after 100 and 200 points. Each break adds a moveto that resumes at the
  // saved point, so the 249 segments after the first point are all still drawn.
  EXPECT_EQ(count(text, " moveto\n"), 1 + 2);  // the start, and after each stroke
  EXPECT_EQ(count(text, " lineto\n"), 249);
  EXPECT_EQ(count(text, " currentpoint\n stroke\n moveto\n"), 2);
  EXPECT_EQ(text.substr(text.size() - 8), " stroke\n");
}

}  // namespace
}  // namespace zent

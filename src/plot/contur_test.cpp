#include "plot/contur.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "crystal/spgtab.h"
#include "crystal/symtns.h"
#include "reflections/packing.h"
#include "results/test_map.h"

namespace zent {
namespace {

namespace fs = std::filesystem;
using testing::MapRun;
using testing::read_file;

// The search resumes one character after each hit, so overlapping occurrences count separately.
int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A fresh folder for the plot files of one test.
fs::path scratch(const std::string& name) {
  // The process id keeps test processes running at the same time out of each other's folders, and
  // the name separates the tests within one process.
  const fs::path dir =
      fs::path(::testing::TempDir()) / ("zent_plot_" + name + "_" + std::to_string(getpid()));
  // Leftovers must go first: a file from an interrupted run would spoil the checks that no plot
  // file exists.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Ghostscript reads the file without an error and without a word on standard error.
void expect_renders(const fs::path& file) {
  // A failed ASSERT returns from this helper only; the calling test carries on with its remaining
  // checks.
  ASSERT_EQ(std::system("command -v gs > /dev/null 2>&1"), 0)
      << "Ghostscript (gs) is needed to check the plots: apt-get install ghostscript";
  const std::string err = file.string() + ".err";
  // The nullpage device interprets every page but writes no image. The single quotes let the path
  // contain spaces, though not a single quote.
  const std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage '" +
                              file.string() + "' > /dev/null 2> '" + err + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << file;
  EXPECT_EQ(read_file(err), "") << file;
}

// In the first case 2 sd becomes 100 + 2 * 50 = 200, 5 sd becomes 350, and the step 0.5 * 50 = 25,
// giving 150 / 25 + 1 = 7 levels. The upper limit is moved onto the last level: from 300 to 900 by
// 250, 600 / 250 = 2.4 rounds to 2 steps, so there are 3 levels and the top is 800.
TEST(ContourLevels, GroupsSettledOnTheMapStatistics) {
  struct Case {
    const char* what;
    float lo, hi, step;  // as CNTL gives them
    float avg, sd;
    float want_lo, want_hi, want_step;
    int want_n;
  };
  const Case kCases[] = {
      {"levels and step in sd", 2.0f, 5.0f, 0.5f, 100.0f, 50.0f, 200.0f, 350.0f, 25.0f, 7},
      {"absolute levels and step", 300.0f, 900.0f, 100.0f, 100.0f, 50.0f, 300.0f, 900.0f, 100.0f,
       7},
      {"exchanged limits, negative step", 900.0f, 300.0f, -250.0f, 0.0f, 1.0f, 300.0f, 800.0f,
       250.0f, 3},
      {"a step below 0.01 gives one level", 400.0f, 900.0f, 0.001f, 0.0f, 1.0f, 400.0f, 400.0f,
       0.0f, 1},
      {"absolute range, step in sd", 200.0f, 1000.0f, 1.0f, 10.0f, 100.0f, 200.0f, 1000.0f, 100.0f,
       9},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    MapRun t;
    t.run.miscel.mapavg = c.avg;
    t.run.miscel.mapsd = c.sd;
    Contor& g = t.run.contor;
    g.ncl = 1;
    g.cllow[0] = c.lo;
    g.clhigh[0] = c.hi;
    g.clstep[0] = c.step;
    contour_levels(t.run);
    EXPECT_FLOAT_EQ(g.cllow[0], c.want_lo);
    EXPECT_FLOAT_EQ(g.clhigh[0], c.want_hi);
    EXPECT_FLOAT_EQ(g.clstep[0], c.want_step);
    EXPECT_EQ(g.nlev[0], c.want_n);
  }
}

TEST(ContourLevels, DefaultAndCap) {
  {  // no CNTL: 2 sd above the mean to about 1000 by 1 sd
    MapRun t;
    t.run.miscel.mapavg = 50.0f;
    t.run.miscel.mapsd = 100.0f;
    contour_levels(t.run);
    const Contor& g = t.run.contor;
    EXPECT_EQ(g.ncl, 1);
    // The lower limit is 50 + 2 * 100 = 250. To 1000 there are 7.5 steps, rounded to 8, so the
    // ninth level lies at 1050, above the nominal limit.
    EXPECT_FLOAT_EQ(g.cllow[0], 250.0f);
    EXPECT_FLOAT_EQ(g.clstep[0], 100.0f);
    EXPECT_EQ(g.nlev[0], 9);  // the count rounds to the nearest level
    EXPECT_FLOAT_EQ(g.clhigh[0], 1050.0f);
  }
  {  // an absolute range in steps of a tiny sd: capped, with a warning
    MapRun t;
    t.run.miscel.mapsd = 1.0e-4f;
    Contor& g = t.run.contor;
    g.ncl = 1;
    // 11 is just above the largest magnitude read as standard deviations, so both limits stay
    // absolute while the step of 1 becomes 1.0e-4. That scaled step is far below 0.01 yet must not
    // collapse the group to one level, so the 0.01 limit applies to the step as given.
    g.cllow[0] = 11.0f;
    g.clhigh[0] = 1000.0f;
    g.clstep[0] = 1.0f;
    contour_levels(t.run);
    EXPECT_EQ(g.nlev[0], 200);
    EXPECT_NE(t.log.str().find(" CKCONT> *Warning* Contour group 1 asks for more than 200 levels"),
              std::string::npos);
  }
}

// An isfirst of -1 means that pksect holds the list, and islast is then the number of sections in
// the map. Repeated peaks in a section give one entry, a map of up to five sections is taken
// whole, and limits from CNTS override the peaks and are cut to the map.
TEST(ContourSections, ChosenSections) {
  struct Case {
    const char* what;
    int nsect;
    int isfirst, islast;  // CNTS
    std::vector<int> peak_sections;
    int want_first, want_last;
    std::vector<int> want_pksect;
  };
  const Case kCases[] = {
      {"eleven sections, peaks in 3, 3, 7, 9", 11, 0, 0, {3, 3, 7, 9}, -1, 11, {3, 7, 9}},
      {"five at most: all of them", 4, 0, 0, {2}, 1, 4, {}},
      {"no peaks: the first five", 11, 0, 0, {}, 1, 5, {}},
      {"CNTS 2 4", 11, 2, 4, {9}, 2, 4, {}},
      {"CNTS beyond the map", 6, 3, 40, {}, 3, 6, {}},
      {"five sections of peaks at most", 11, 0, 0, {1, 2, 3, 4, 5, 6, 7}, -1, 11, {1, 2, 3, 4, 5}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    MapRun t;
    t.grid(5, 4, c.nsect);
    t.run.contor.isfirst = c.isfirst;
    t.run.contor.islast = c.islast;
    Svpeak& pk = t.run.svpeak;
    for (int s : c.peak_sections) {
      int i = 2, j = 3, k = s, packed = 0;
      pakind(t.run, i, j, k, packed);
      // The peak list counts from 1, so npeak is raised before the store and ends as the number of
      // peaks.
      pk.ipeak(++pk.npeak) = packed;
    }
    // Sections run along the third angle, so the k packed above is the section number expected
    // back.
    contour_sections(t.run, 3);
    const Contor& g = t.run.contor;
    EXPECT_EQ(g.isfirst, c.want_first);
    EXPECT_EQ(g.islast, c.want_last);
    // Only the first npksec entries are compared; an empty expectation therefore requires npksec
    // to be 0.
    EXPECT_EQ(std::vector<int>(g.pksect, g.pksect + g.npksec), c.want_pksect);
  }
}

// A small map with one peak per section; a title with an unbalanced parenthesis.
void peaked_map(MapRun& t, const char* angles, int n1, int n2, int n3, const float beg[3],
                const float inc[3]) {
  t.run.angtyp.santyp = angles;
  t.grid(n1, n2, n3, beg, inc);
  for (int k = 1; k <= n3; ++k)
    for (int j = 1; j <= n2; ++j)
      for (int i = 1; i <= n1; ++i) {
        // The peak of section k sits at i = k + 1, j = 3, so it shifts by one column per section
        // and the pages differ. One grid step away the value is 1000 * exp(-1/4), about 779.
        const float di = static_cast<float>(i - 1 - k), dj = static_cast<float>(j - 3);
        t.at(i, j, k) = 1000.0f * std::exp(-(di * di + dj * dj) / 4.0f);
      }
  t.run.miscel.mapmax = 1000.0f;
  t.run.miscel.mapmin = 0.0f;
  t.run.miscel.mapavg = 100.0f;
  t.run.miscel.mapsd = 150.0f;
  // The header supplies both the creation date and the page title; its parenthesis and backslash
  // have to be escaped inside a PostScript string.
  t.run.lunits.header = "  5-Mar-26 09:07:03     Plot (test of a \\ title";
  // Group 1 is in standard deviations and settles at 250, 400 and 550; group 2 is absolute, with
  // levels 600 to 900 by 100. Together they exercise both readings in one plot.
  t.run.contor.ncl = 2;
  t.run.contor.cllow[0] = 1.0f;
  t.run.contor.clhigh[0] = 3.0f;
  t.run.contor.clstep[0] = 1.0f;
  t.run.contor.cllow[1] = 600.0f;
  t.run.contor.clhigh[1] = 900.0f;
  t.run.contor.clstep[1] = 100.0f;
  t.run.contor.ltype[1] = 7;
}

TEST(Contur, PolarAndEulerianSectionsRender) {
  struct Case {
    const char* angles;
    float beg[3];
    float inc[3];
  };
  const Case kCases[] = {
      {"P", {0.0f, 0.0f, 120.0f}, {15.0f, 15.0f, 60.0f}},
      {"E", {0.0f, 0.0f, 0.0f}, {10.0f, 10.0f, 10.0f}},
  };
  const fs::path dir = scratch("contur");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.angles);
    MapRun t;
    symtns(t.run, "P222", 1);
    spgsym(t.run, 1);
    peaked_map(t, c.angles, 13, 7, 3, c.beg, c.inc);
    const fs::path file = dir / (std::string(c.angles) + ".ps");
    t.run.contor.pltfil = file.string();
    contur(t.run);
    const std::string ps = read_file(file.string());
    EXPECT_EQ(ps.rfind("%!PS-Adobe-3.0\n%%Creator:Program ZENT - V4.4 - 11/03, by Orvand.\n"
                       "%%CreationDate:  5-Mar-26 09:07:03.\n",
                       0),
              0u);
    EXPECT_NE(ps.find("\n%%Trailer\n%%Pages: 3\n%%EOF\n"), std::string::npos);
    EXPECT_EQ(count(ps, "/simbla"), 0);   // no axis symbols in a contour plot
    EXPECT_EQ(count(ps, "showpage"), 3);  // one page per section
    EXPECT_EQ(count(ps, "Plot \\(test of a \\\\ title"), 3);
    EXPECT_EQ(count(ps, " 0.5 setlinewidth [4 1] 0 setdash\n"), 3);
    expect_renders(file);
    const std::string prt = t.prt.str();
    EXPECT_NE(prt.find("     The contour plot is written to file " + file.string()),
              std::string::npos);
    EXPECT_NE(prt.find("     Section numbers to be plotted   1 to   3\n"), std::string::npos);
    EXPECT_NE(prt.find("     There will be  2 contour line types -- \n"), std::string::npos);
    EXPECT_NE(prt.find("           1      250.00      550.00      150.00  3 1  0.1 setlinewidth\n"),
              std::string::npos);
    EXPECT_NE(prt.find("           2      600.00      900.00      100.00  4 7  0.5 setlinewidth "
                       "[4 1] 0 setdash\n"),
              std::string::npos);
    EXPECT_EQ(count(t.log.str(), " CONTUR> Contouring section number"), 3);
  }
  fs::remove_all(dir);
}

// The listed peaks (the top PEAK count of the peak list) are marked on the sections
// that hold them and numbered as listed; a peak beyond the count is not.
TEST(Contur, ListedPeaksMarkedOnTheirSections) {
  struct Case {
    const char* what;
    const char* angles;
    int ntfun;  // a translation-function map when above 0
    float beg[3];
    float inc[3];
    const char* first_mark;  // peak 1, the maximum of section 2 at grid point (3, 3)
  };
  const Case kCases[] = {
      // phi 30, psi 30 projected to (0.3464, 0.6928) on the half disc of psi 0..90,
      // 3.2 inch to the unit, its middle (0, 0.5) at the page point (4.25, 6.2).
      {"P",
       "P",
       0,
       {0.0f, 0.0f, 120.0f},
       {15.0f, 15.0f, 60.0f},
       "     5.3585 inch     6.8170 inch"},
      // theta 1 = 20, theta 2 = 20 straight on the frame of 0..120 by 0..60 degrees,
      // 6.4/120 inch to the degree, its middle (60, 30) at the page point.
      {"E", "E", 0, {0.0f, 0.0f, 0.0f}, {10.0f, 10.0f, 10.0f}, "     2.1167 inch     5.6667 inch"},
      // x = 0.2, y = 0.2 in grid units (2.6, 1.4) of the frame 15.6 by 4.2, 6.4/15.6
      // inch to the unit, its middle (7.8, 2.1) at the page point.
      {"T", "E", 1, {0.0f, 0.0f, 0.0f}, {0.1f, 0.1f, 0.1f}, "     2.1167 inch     5.9128 inch"},
  };
  const fs::path dir = scratch("marks");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    MapRun t;
    t.run.tfuncn.ntfun = c.ntfun;
    symtns(t.run, "P222", 1);
    spgsym(t.run, 1);
    peaked_map(t, c.angles, 13, 7, 3, c.beg, c.inc);
    // The peaks of sections 2, 3 and 1, highest first; two are listed.
    for (int k : {2, 3, 1}) {
      int i = k + 1, j = 3, kk = k, packed = 0;
      pakind(t.run, i, j, kk, packed);
      t.run.svpeak.ipeak(++t.run.svpeak.npeak) = packed;
    }
    t.run.slimtz.npeaks = 2;
    const fs::path file = dir / (std::string(c.what) + ".ps");
    t.run.contor.pltfil = file.string();
    contur(t.run);
    const std::string ps = read_file(file.string());
    const std::size_t page2 = ps.find("%%Page: 2 2\n"), page3 = ps.find("%%Page: 3 3\n");
    ASSERT_NE(page3, std::string::npos);
    EXPECT_EQ(count(ps, "% peak "), 2);
    const std::size_t one = ps.find("% peak 1\n"), two = ps.find("% peak 2\n");
    EXPECT_TRUE(one > page2 && one < page3) << "peak 1 on the page of section 2";
    EXPECT_GT(two, page3) << "peak 2 on the page of section 3";
    EXPECT_NE(ps.find(std::string(c.first_mark) + " 3.5 0 360 arc closepath stroke\n", one),
              std::string::npos);
    EXPECT_NE(ps.find(std::string(c.first_mark) + " moveto 4.5 2.0 rmoveto 8 TRfont (1) show\n"),
              std::string::npos);
    const std::string svg = read_file((dir / (std::string(c.angles) + "-2.svg")).string());
    EXPECT_EQ(count(svg, "<g class=\"peak\" data-peak=\"1\">"), 1);
    EXPECT_EQ(
        count(read_file((dir / (std::string(c.angles) + "-1.svg")).string()), "class=\"peak\""), 0);
    expect_renders(file);
  }
  fs::remove_all(dir);
}

// A search along one angle: a line graph of 36 points from -20 to 1000 has a value
// axis in steps of 100 from -100, with the zero line.
TEST(Plot2d, LineGraphRenders) {
  const fs::path dir = scratch("plot2d");
  MapRun t;
  t.run.angtyp.santyp = "P";
  const float beg[3] = {0.0f, 90.0f, 180.0f};
  const float inc[3] = {5.0f, 0.0f, 0.0f};
  t.grid(36, 1, 1, beg, inc);
  for (int i = 1; i <= 36; ++i)
    t.at(i, 1, 1) = i == 36 ? -999.0f : -20.0f + 1020.0f * static_cast<float>((i * 7) % 36) / 35.0f;
  t.at(8, 1, 1) = 1000.0f;
  t.run.miscel.mapmax = 1000.0f;
  t.run.miscel.mapmin = -20.0f;
  int i = 8, j = 1, k = 1, packed = 0;
  pakind(t.run, i, j, k, packed);
  t.run.svpeak.ipeak(++t.run.svpeak.npeak) = packed;
  const fs::path file = dir / "line.ps";
  t.run.contor.pltfil = file.string();
  plot2d(t.run);
  const std::string ps = read_file(file.string());
  EXPECT_EQ(count(ps, "showpage"), 1);
  EXPECT_EQ(count(ps, ") rshow"), 11);  // 0, 100, ... 1000
  // The zero line, 100 units of 1200 above the bottom of a box 5 inch high.
  EXPECT_NE(ps.find(" closepath\n     1.2500 inch     4.4167 inch moveto\n"
                    "     7.7500 inch     4.4167 inch lineto\n"),
            std::string::npos);
  EXPECT_NE(ps.find(" (0) rshow\n"), std::string::npos);
  EXPECT_NE(ps.find(" (1000) rshow\n"), std::string::npos);
  EXPECT_EQ(count(ps, " (j) cshow\n"), 1);  // the axis of phi
  // The listed peak on the curve: the eighth point, 1100 units of 1200 up the box.
  EXPECT_EQ(count(ps, "% peak "), 1);
  EXPECT_NE(ps.find("% peak 1\n gsave 0.8 0.0 0.0 setrgbcolor 0.6 setlinewidth [] 0 setdash "
                    "newpath\n     2.6042 inch     8.5833 inch 3.5 0 360 arc"),
            std::string::npos);
  expect_renders(file);
  EXPECT_NE(t.log.str().find(" PLOT2D> One-dimensional search. A 2D plot will be created."),
            std::string::npos);
  fs::remove_all(dir);
}

TEST(Contur, FailuresLeaveNoPlotFile) {
  struct Case {
    const char* what;
    int n1, n2, n3;
    std::string name;  // relative to the scratch folder; "@" for the listing's name
    bool fatal;
    const char* message;
    int first = 0, last = 0;  // CNTS
  };
  const Case kCases[] = {
      {"too many columns", 401, 5, 2, "wide.ps", true,
       " CKCONT> *Fatal* Number of rows or columns in the data [ 401   5] exceeds maximum   400  "
       "400"},
      {"one row", 30, 1, 1, "flat.ps", false,
       " CONTUR> *Warning* NROW and/or NCOL is 1. Contouring will not be carried out"},
      {"the listing's name", 10, 5, 2, "@", true, "is the listing file of this run"},
      {"a folder that does not exist", 10, 5, 2, "no/such/folder/p.ps", true,
       "> *Fatal* Error Opening PostScript file "},
      // Sections that the map does not have would give a plot without a page.
      {"CNTS 7 9 on a map of one section", 10, 5, 1, "beyond.ps", false,
       " CKCONT> *Warning* CNTS asks for sections    7 to    9 of a map of    1 -- no contour "
       "plot is written",
       7, 9},
      {"CNTS 4 2", 10, 6, 6, "reversed.ps", false,
       " CKCONT> *Warning* CNTS asks for sections    4 to    2 of a map of    6 -- no contour "
       "plot is written",
       4, 2},
  };
  const fs::path dir = scratch("fail");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    MapRun t;
    t.run.angtyp.santyp = "E";
    t.grid(c.n1, c.n2, c.n3);
    t.fill(0.0f);
    const fs::path file = c.name == "@" ? dir / "zent.prt" : dir / c.name;
    t.run.lunits.prtfil = (dir / "zent.prt").string();
    t.run.contor.pltfil = file.string();
    t.run.contor.isfirst = c.first;
    t.run.contor.islast = c.last;
    if (c.fatal)
      EXPECT_THROW(contur(t.run), RunEnd);
    else
      contur(t.run);
    EXPECT_NE(t.log.str().find(c.message), std::string::npos) << t.log.str();
    EXPECT_FALSE(fs::exists(file));
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zent

/*
 * Runs output on maps laid out in memory and compares the scaled values, marks, statistics and
 * messages with figures worked out in the tests. The flags and counts set on the run before the
 * call decide which scaling rule and which background limit apply. Since output changes the map in
 * place, the expected background is collected beforehand, and its mean and spread come from direct
 * rather than from the code under test.
 */
#include "results/output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/core/messages.h"
#include "driver/jobs.h"
#include "results/test_map.h"

namespace zent {
namespace {

using testing::MapRun;

// Mean and standard deviation (population form) of a set of values, in double.
struct Stats {
  double avg = 0.0;
  double sd = 0.0;
};
// Takes the mean first and then the squared deviations from it, whereas the tested code subtracts
// the squared mean from the mean square; the two don't share their rounding. The set must not be
// empty, as its size is the divisor.
Stats direct(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s += x;
  const double avg = s / static_cast<double>(v.size());
  double q = 0.0;
  for (double x : v) q += (x - avg) * (x - avg);
  return {avg, std::sqrt(q / static_cast<double>(v.size()))};
}

// A self- or cross-rotation map of 4 x 4 x 4 points: a background of 10 + (p mod 7)
// everywhere, then the given points.
struct Point {
  // Grid indices counted from 1, and the value before any scaling.
  int i, j, k;
  float v;
};
// Sets exactly one of the self and cross flags, which choose the peak limit: 300 for a
// self-rotation map, 600 for a cross-rotation map.
void lay_out(MapRun& t, bool self, const std::vector<Point>& points) {
  t.run.cntrol.lself = self ? 1 : 0;
  t.run.cntrol.lcros = self ? 0 : 1;
  t.grid(4, 4, 4);
  int p = 0;
  // The background covers the whole map, so the given points have to be written after it.
  for (float& x : current_map(t.run)) x = 10.0f + static_cast<float>(p++ % 7);
  for (const Point& q : points) t.at(q.i, q.j, q.k) = q.v;
}

TEST(Output, SelfRotationMaximumUpTo1010IsKept) {
  MapRun t;
  // 1005 is over the nominal 1000 but within the 1010 up to which a self-rotation map is left
  // alone, so the factor stays 1 and nothing is reported.
  lay_out(t, true, {{1, 1, 1, 1005.0f}, {2, 3, 4, 400.0f}});
  output(t.run);
  EXPECT_FLOAT_EQ(t.run.plotss.scalef, 1.0f);
  EXPECT_FLOAT_EQ(t.run.miscel.mapmax, 1005.0f);
  EXPECT_FLOAT_EQ(t.at(1, 1, 1), 1005.0f);
  EXPECT_EQ(t.messages().find("*Warning*"), std::string::npos) << t.messages();
  EXPECT_EQ(t.prt.str().find("re-scaled"), std::string::npos);
  EXPECT_EQ(t.prt.str().find("A constant of"), std::string::npos);
}

TEST(Output, SelfRotationMaximumAbove1010IsRescaledWithWarning) {
  MapRun t;
  lay_out(t, true, {{1, 1, 1, 1011.0f}, {2, 3, 4, 400.0f}});
  output(t.run);
  // Compared with a tolerance, because 1011 times the rounded factor 1000 / 1011 need not be
  // exactly 1000 in float.
  EXPECT_NEAR(t.run.miscel.mapmax, 1000.0f, 1.0e-3f);
  EXPECT_NEAR(t.at(1, 1, 1), 1000.0f, 1.0e-3f);
  EXPECT_FLOAT_EQ(t.run.plotss.scalef, 1000.0f / 1011.0f);
  EXPECT_NE(
      t.messages().find(
          " OUTPUT> *Warning* Maximum value of the self rotation function is > 1000    1011.00\n"),
      std::string::npos)
      << t.messages();
  EXPECT_NE(t.prt.str().find("          The maximum of the self rotation function is    1011.00\n"
                             "          It will be re-scaled to 1000.0\n"),
            std::string::npos)
      << t.prt.str();
}

// A cross-rotation map of maximum 250 is scaled by 4; its points above 600 after
// scaling and the points without value stay out of the statistics.
TEST(Output, CrossRotationMapIsScaledTo1000) {
  MapRun t;
  // With the factor 4, 160 becomes 640 and counts as a peak, while -300 becomes -1200 and stays in
  // the background. The values -1.0e20 and -2.0e15 both mean that the point has no value.
  lay_out(t, false,
          {{1, 1, 1, 250.0f},
           {4, 4, 4, 160.0f},
           {2, 2, 2, -1.0e20f},
           {3, 2, 1, -2.0e15f},
           {1, 2, 3, -300.0f}});
  std::vector<double> background;
  // Repeats the selection on the unscaled map: -1.0e15 separates the points without value from the
  // real low value of -300.
  for (float x : current_map(t.run)) {
    const double v = 4.0 * static_cast<double>(x);
    if (x > -1.0e15f && v <= 600.0) background.push_back(v);
  }
  output(t.run);
  const Stats want = direct(background);
  const Miscel& m = t.run.miscel;
  EXPECT_FLOAT_EQ(t.run.plotss.scalef, 4.0f);
  EXPECT_FLOAT_EQ(m.mapmax, 1000.0f);
  // The minimum is the scaled value itself, not the -998 stored in the map, because the extremes
  // are taken before low values are raised.
  EXPECT_FLOAT_EQ(m.mapmin, -1200.0f);
  EXPECT_NEAR(m.mapavg, want.avg, 1.0e-4);
  EXPECT_NEAR(m.mapsd, want.sd, 1.0e-4);
  EXPECT_FLOAT_EQ(t.at(1, 1, 1), 1000.0f);
  EXPECT_FLOAT_EQ(t.at(4, 4, 4), 640.0f);
  EXPECT_FLOAT_EQ(t.at(2, 2, 2), -999.0f);  // no value
  EXPECT_FLOAT_EQ(t.at(3, 2, 1), -999.0f);
  EXPECT_FLOAT_EQ(t.at(1, 2, 3), -998.0f);  // a low value, raised after the sums

  // The report, line by line after the page header.
  const std::vector<std::string> l = t.listing();
  // 62 of 64 points is 96.875 percent, shown as 96.9. The average and standard deviation are
  // checked above as numbers, not as text.
  const std::vector<std::string> want_lines = {
      "     Statistics of the Rotation Function Map -- ",
      "",
      "",
      "          Out of the         64 search grid points,        62 or  96.9%, contributed to the calculation",
      "",
      "          The maximum of the search function is  0.25000E+03",
      "          A constant of  0.40000E+01 will be multiplied to all grid points to make the maximum 1000.0",
      "",
      "          The maximum of the map is    1000.00",
      "          The minimum of the map is   -1200.00",
  };
  // Ends the test here if the listing is too short, since the loop below indexes it without a
  // check.
  ASSERT_GT(l.size(), 7u + want_lines.size());
  for (std::size_t i = 0; i < want_lines.size(); ++i)
    EXPECT_EQ(l[6 + i], want_lines[i]) << "line " << i;
  EXPECT_EQ(l[0], "");
  EXPECT_EQ(l[2], "1");
}

TEST(Output, BackgroundNeedsSixPoints) {
  // Self-rotation map: values above 300 are peaks. With five background points the
  // statistics take every valued point; with six, the background alone.
  struct Case {
    int nbackground;
    bool background_only;
  };
  const Case kCases[] = {{5, false}, {6, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.nbackground);
    MapRun t;
    t.run.cntrol.lself = 1;
    t.grid(10, 1, 1);
    std::vector<double> all, background;
    for (int i = 1; i <= 10; ++i) {
      // Five low points are 20 to 100 and the other five 700 to 900, so the mean of all ten is
      // 430, against 60 for the background alone. With six low points the background mean is 70.
      // The top value of 900 stays below 1010, so the map keeps its scale.
      const float v = i <= c.nbackground ? 20.0f * static_cast<float>(i)
                                         : 400.0f + 50.0f * static_cast<float>(i);
      t.at(i, 1, 1) = v;
      all.push_back(v);
      // The limit can be applied to the raw values because the factor is 1 here.
      if (v <= 300.0f) background.push_back(v);
    }
    output(t.run);
    const Stats want = direct(c.background_only ? background : all);
    EXPECT_NEAR(t.run.miscel.mapavg, want.avg, 1.0e-3);
    EXPECT_NEAR(t.run.miscel.mapsd, want.sd, 1.0e-3);
  }
}

TEST(Output, OneValuedPointHasNoSpread) {
  MapRun t;
  t.run.cntrol.lself = 0;
  t.run.cntrol.lcros = 1;
  t.grid(3, 1, 1);
  t.at(1, 1, 1) = -1.0e20f;
  // The factor 1000 / 37.5 lifts the only value to 1000, above the cross-rotation limit of 600.
  // The background is then empty and the statistics fall back on the whole map, one point with
  // mean 1000.
  t.at(2, 1, 1) = 37.5f;
  t.at(3, 1, 1) = -1.0e20f;
  output(t.run);
  EXPECT_FLOAT_EQ(t.run.miscel.mapavg, 1000.0f);
  // Exact equality is meant: for a single value the mean square and the squared mean are the same
  // double.
  EXPECT_EQ(t.run.miscel.mapsd, 0.0f);
  EXPECT_NE(t.prt.str().find("The s. d.   of the Map is       0.00"), std::string::npos);
}

TEST(Output, MapsWithoutPositiveMaximum) {
  struct Case {
    const char* name;
    float top;
    float scalef;
    const char* warning;
  };
  // A zero maximum can't be divided by, so the factor stays 1. For -20 the factor is 1000 / 20 =
  // 50, taken from the magnitude, so the maximum becomes -1000 and keeps its sign.
  const Case kCases[] = {
      {"zero maximum", 0.0f, 1.0f,
       " OUTPUT> *Warning* Maximum value of the search function is zero, the map is not scaled\n"},
      {"negative maximum", -20.0f, 50.0f,
       " OUTPUT> *Warning* Maximum value of the search function is less than zero\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    MapRun t;
    t.run.cntrol.lself = 0;
    t.run.cntrol.lcros = 1;
    t.grid(8, 1, 1);
    // Values go down by 1 from the top, which makes the first point the maximum.
    for (int i = 1; i <= 8; ++i) t.at(i, 1, 1) = c.top - static_cast<float>(i - 1);
    output(t.run);
    EXPECT_FLOAT_EQ(t.run.plotss.scalef, c.scalef);
    EXPECT_FLOAT_EQ(t.run.miscel.mapmax, c.top * c.scalef);
    // Dividing by a zero maximum would show up here as an infinity or NaN.
    EXPECT_TRUE(std::isfinite(t.run.miscel.mapavg));
    EXPECT_NE(t.messages().find(c.warning), std::string::npos) << t.messages();
  }
}

// Which maps are brought to 1000: all but a self-rotation map of the direct search or
// of the fast search with local symmetry.
TEST(Output, GeneralScaling) {
  struct Case {
    const char* name;
    int lself, lcros, lfast, nlocal, nrsrf;
    float scalef;
  };
  // A maximum of 500 gives a factor of 2 where the general rule applies and 1 elsewhere. It is
  // below 1010, so the separate limit for self-rotation maps can't blur the result. The fast
  // search falls under the general rule while nlocal is at most 1, and a real-space search does so
  // even with lself set.
  const Case kCases[] = {
      {"self, direct search", 1, 0, 0, 0, 0, 1.0f},
      {"self, fast search", 1, 0, 1, 1, 0, 2.0f},
      {"self, fast locked search", 1, 0, 1, 3, 0, 1.0f},
      {"self, real-space search", 1, 0, 0, 0, 2, 2.0f},
      {"cross", 0, 1, 0, 0, 0, 2.0f},
      {"neither", 0, 0, 0, 0, 0, 2.0f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    MapRun t;
    Cntrol& f = t.run.cntrol;
    f.lself = c.lself;
    f.lcros = c.lcros;
    f.lfast = c.lfast;
    t.run.loksym.nlocal = c.nlocal;
    t.run.miscel.nrsrf = c.nrsrf;
    t.grid(5, 5, 1);
    t.fill(50.0f);
    t.at(3, 3, 1) = 500.0f;
    output(t.run);
    EXPECT_FLOAT_EQ(t.run.plotss.scalef, c.scalef);
    EXPECT_FLOAT_EQ(t.at(3, 3, 1), 500.0f * c.scalef);
  }
}

// Sums over millions of points are formed in double: a spread of 0.25 about 500 over
// four million background points comes out right.
TEST(Output, StatisticsOfALargeMap) {
  MapRun t;
  t.run.cntrol.lself = 0;
  t.run.cntrol.lcros = 1;
  t.grid(2000, 2000, 1);
  int p = 0;
  for (float& x : current_map(t.run)) x = (p++ % 2 == 0) ? 250.125f : 249.875f;
  // Sets the factor to 2, which turns the ripple into 500.25 and 499.75, both background under the
  // limit of 600. The sum of squares nears 1e12, where neighbouring floats are 65536 apart, too
  // coarse for terms of about 250000.
  t.at(1, 1, 1) = 500.0f;
  output(t.run);
  EXPECT_NEAR(t.run.miscel.mapavg, 500.0, 1.0e-3);
  EXPECT_NEAR(t.run.miscel.mapsd, 0.25, 1.0e-3);
  // The ripple must not be taken for peaks; only the lone high point counts.
  EXPECT_EQ(t.run.svpeak.npeak, 1);
}

// The map file is written when MAPF named one, but not for a map that was read from a
// file.
TEST(Output, MapFileDispatch) {
  const std::string name = (testing::scratch_path("zent_output_dispatch.map")).string();
  struct Case {
    int lmapin;
    bool written;
  };
  const Case kCases[] = {{0, true}, {1, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.lmapin);
    // The file written by the first case would otherwise still be there when the second checks
    // that none was made.
    std::filesystem::remove(name);
    MapRun t;
    t.run.cntrol.lmapin = c.lmapin;
    // The same name serves both cases; lmapin alone decides whether the listing calls it a file
    // written or a file read.
    t.run.lunits.mapfil = name;
    t.grid(4, 3, 2);
    t.fill(100.0f);
    output(t.run);
    EXPECT_EQ(std::filesystem::exists(name), c.written);
    EXPECT_EQ(t.prt.str().find("     The search function values are written to file : " + name +
                               "\n") != std::string::npos,
              c.written);
    EXPECT_EQ(t.prt.str().find("     Search function map values are read from file " + name +
                               "\n") != std::string::npos,
              !c.written);
  }
}

TEST(Output, NoValuedPointIsFatal) {
  MapRun t;
  t.grid(2, 2, 1);
  t.fill(-1.0e20f);
  // The run has to stop before the statistics, where a count of zero would be a divisor.
  EXPECT_THROW(output(t.run), RunEnd);
  EXPECT_NE(t.messages().find(" OUTPUT> *Fatal* No map points available for calculation.\n"
                              " OUTPUT> Your RCUTLO value may be too high.\n"
                              " PROGRAM ABORT\n"),
            std::string::npos)
      << t.messages();
}

// A translation-function map takes every point; its background ends at 800.
TEST(Output, TranslationFunctionMap) {
  MapRun t;
  // This makes the map a translation-function map, for which the test for missing values is
  // skipped.
  t.run.tfuncn.ntfun = 1;
  t.grid(10, 1, 1);
  std::vector<double> background;
  for (int i = 1; i <= 10; ++i) {
    // Nine values rise from -1.03 to 0.33 and the tenth is 2, so the factor is 500. The top point
    // reaches 1000 and is left out of the background; the others come to 165 at most.
    const float v = i == 10 ? 2.0f : 0.17f * static_cast<float>(i) - 1.2f;
    t.at(i, 1, 1) = v;
    if (500.0f * v <= 800.0f) background.push_back(500.0 * static_cast<double>(v));
  }
  output(t.run);
  EXPECT_FLOAT_EQ(t.run.plotss.scalef, 500.0f);
  EXPECT_NEAR(t.run.miscel.mapavg, direct(background).avg, 1.0e-3);
  EXPECT_NE(t.prt.str().find("Statistics of the Specialized Translation Function Map"),
            std::string::npos);
  // The line on contributing points appears only when some are missing, and here all ten count.
  EXPECT_EQ(t.prt.str().find("Out of the"), std::string::npos);
}

}  // namespace
}  // namespace zent

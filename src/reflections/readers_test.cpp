#include "reflections/readers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

#include "crystal/symtns.h"
#include "driver/core/messages.h"
#include "driver/test_support.h"
#include "reflections/expand.h"
#include "reflections/exptab.h"
#include "reflections/packing.h"
#include "reflections/shells.h"
#include "rotation/chekin.h"

namespace zent {
namespace {

const std::string kData = std::string(ZENT_SOURCE_DIR) + "/tests/data/reflections/";

using testing::TestRun;

// A crystal A (and B with the same cell) set up as the first input check does.
void crystal(RunContext& run, const std::vector<float>& cell, const char* sg) {
  // Needs six values in the order a, b, c, alpha, beta, gamma, the order in which inv_d2 reads the
  // same vector.
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 6; ++i) run.celdim.cell[c][i] = cell[static_cast<std::size_t>(i)];
  symtns(run, sg, 1);
  symtns(run, sg, 2);
  chekin(run, 1);
}

// 1/d^2 from the cell by the inverse metric tensor, in double precision.
double inv_d2(const std::vector<float>& c, int h, int k, int l) {
  const double d2r = std::acos(-1.0) / 180.0;
  double a = c[0], b = c[1], cc = c[2];
  double ca = std::cos(double{c[3]} * d2r), cb = std::cos(double{c[4]} * d2r),
         cg = std::cos(double{c[5]} * d2r);
  // The metric tensor holds the dot products of the cell axes, so the diagonal has the squared
  // lengths and the other places have length times length times cosine.
  double g[3][3] = {{a * a, a * b * cg, a * cc * cb},
                    {a * b * cg, b * b, b * cc * ca},
                    {a * cc * cb, b * cc * ca, cc * cc}};
  double det = g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[2][1]) -
               g[0][1] * (g[1][0] * g[2][2] - g[1][2] * g[2][0]) +
               g[0][2] * (g[1][0] * g[2][1] - g[1][1] * g[2][0]);
  double inv[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
      // Taking the row and column numbers cyclically gives each cofactor its right sign without a
      // separate factor of -1. The rows use j and the columns i because the inverse needs the
      // transposed cofactors.
      inv[i][j] = (g[i1][j1] * g[i2][j2] - g[i1][j2] * g[i2][j1]) / det;
    }
  const double v[3] = {static_cast<double>(h), static_cast<double>(k), static_cast<double>(l)};
  double s = 0;
  // The sum is h G^-1 h^T. For a right-angled cell with a = 30, index (1,0,0) gives 1/900, that is
  // d = 30.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) s += v[i] * inv[i][j] * v[j];
  return s;
}

// One line of a data file, kept in double precision so that the screening in the test does not
// share the rounding of the run's float fields.
struct Record {
  int h, k, l;
  double f, sig;
};

// Cuts each line at the fixed columns of (3I4, 2F8.2), because neighbouring fields may touch
// without a blank. Text after column 28 is ignored. A blank or short line throws from substr or
// stoi, while a file that can't be opened gives an empty list.
std::vector<Record> read_file(const std::string& path) {
  std::vector<Record> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    Record r{std::stoi(line.substr(0, 4)), std::stoi(line.substr(4, 4)),
             std::stoi(line.substr(8, 4)), std::stod(line.substr(12, 8)),
             std::stod(line.substr(20, 8))};
    out.push_back(r);
  }
  return out;
}

// Ties a file to the cell and space group it must be read with. A new entry also needs its group
// in hand_equivalents, or the expansion test finds no equivalents to look for.
struct DataSet {
  const char* file;
  std::vector<float> cell;
  const char* sg;
};
const DataSet kSets[] = {
    {"p1.hkl", {30, 35, 40, 80, 95, 105}, "P1"},
    {"p21.hkl", {35, 30, 40, 90, 105, 90}, "P21"},
    {"p212121.hkl", {30, 35, 40, 90, 90, 90}, "P212121"},
    {"p61.hkl", {40, 40, 60, 90, 90, 120}, "P61"},
};

// The counts of the reading report against an independent screening of the file.
TEST(Fobsin, CountsAgreeWithAnIndependentScreening) {
  for (const auto& ds : kSets) {
    SCOPED_TRACE(ds.file);
    TestRun r;
    crystal(r.run, ds.cell, ds.sg);
    r.run.acryst.obsfil = kData + ds.file;
    r.run.acryst.reslow = 20.0f;
    r.run.acryst.reshig = 5.0f;
    r.run.acryst.sigcut = 2.0f;
    r.run.acryst.fmincu = 20.0f;
    r.run.acryst.fmaxcu = 2000.0f;
    r.run.dshell.nshell = 5;
    // Turns the resolution range and nshell into shell limits, so it has to follow those settings
    // and come before the reader, whose shell counts are checked below.
    gtdgrd(r.run);
    fobsin(r.run, 1);

    // Each reflection is counted once, under the first test it fails, so the order of the branches
    // matters. F = 10 with sigma 6 has a ratio of 1.67 and counts under sigma, although it is also
    // below the minimum F of 20. A sigma of zero skips the ratio test.
    int total = 0, res = 0, sig = 0, fmin = 0, fmax = 0, ok = 0;
    // The starting values lie outside the indices expected in the files, so the first accepted
    // reflection replaces all six. The range is taken from the indices as read, before any change
    // to the mate with l >= 0.
    int lo[3] = {999, 999, 999}, hi[3] = {-999, -999, -999};
    for (const Record& x : read_file(kData + ds.file)) {
      ++total;
      double s2 = inv_d2(ds.cell, x.h, x.k, x.l);
      // A reflection on a limit (d = 20 or 5 exactly) is accepted.
      if (s2 < (1.0 - 1e-9) / 400.0 || s2 > (1.0 + 1e-9) / 25.0)
        ++res;
      else if (x.sig > 0 && x.f / x.sig < 2.0)
        ++sig;
      else if (x.f < 20.0)
        ++fmin;
      else if (x.f > 2000.0)
        ++fmax;
      else {
        ++ok;
        const int v[3] = {x.h, x.k, x.l};
        for (int c = 0; c < 3; ++c) {
          lo[c] = std::min(lo[c], v[c]);
          hi[c] = std::max(hi[c], v[c]);
        }
      }
    }
    const std::string prt = r.prt.str();
    // The count is matched with its full padded field: 12 becomes nine blanks, seven more and then
    // the digits. A report of 112 therefore can't pass for 12.
    auto line = [](int n, const char* text) {
      std::ostringstream os;
      put(os, "(9X,I9,A)", n, text);
      return os.str();
    };
    EXPECT_NE(prt.find(line(total, " reflections total were read in")), std::string::npos);
    EXPECT_NE(
        prt.find(line(
            res,
            " reflections were rejected for being outside the resolution range 20.00 - 5.00 Angstroms")),
        std::string::npos);
    EXPECT_NE(prt.find(line(sig, " reflections were rejected for F(input) <  2.00 * Sigma(input)")),
              std::string::npos);
    EXPECT_NE(prt.find(line(fmin, " reflections were rejected for F(input) <    20.00")),
              std::string::npos);
    EXPECT_NE(prt.find(line(fmax, " reflections were rejected for F(input) >  2000.00")),
              std::string::npos);
    EXPECT_EQ(r.run.acryst.nrefa, ok);
    EXPECT_EQ(r.run.memory.ipak.size(), static_cast<std::size_t>(ok));
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(r.run.acryst.hklmin[c], lo[c]);
      EXPECT_EQ(r.run.acryst.hklmax[c], hi[c]);
    }
    EXPECT_NE(r.log.str().find(" FOBSIN> Number of A crystal reflections "), std::string::npos);
    // Shell counts add up to the stored reflections.
    int n = 0;
    for (int j = 0; j < r.run.dshell.nshell; ++j) n += r.run.dshell.nrshel[j];
    EXPECT_EQ(n, ok);
  }
}

TEST(Fobsin, ReportLayout) {
  TestRun r;
  crystal(r.run, {30, 35, 40, 90, 90, 90}, "P212121");
  r.run.acryst.obsfil = kData + "p212121.hkl";
  r.run.acryst.reslow = 10.0f;
  r.run.acryst.reshig = 4.0f;
  r.run.dshell.nshell = 3;
  gtdgrd(r.run);
  // Drops what the setup and gtdgrd have printed, so the checks below, above all the one for an
  // absent line, look at the output of fobsin alone.
  r.prt.str("");
  fobsin(r.run, 1);
  std::string prt = r.prt.str();
  // No maximum F: no F > line.
  EXPECT_EQ(prt.find("F(input) >"), std::string::npos);
  EXPECT_NE(prt.find("\n     Reading Reflection Data for Crystal A\n\n\n"
                     "          Reading from reflection file           -- " +
                     kData +
                     "p212121.hkl\n\n"
                     "          Reading format (h, k, l, F, sig     )  -- (3I4, 3F8.2)\n\n\n"
                     "     After Reading Through the Reflection File --\n\n\n"),
            std::string::npos);
  // The limits divide 1/d^3 evenly between 1/1000 and 1/64. The step is 0.004875, so the first
  // shell ends at 0.005875, or d = 5.54, and the second at 0.01075, or d = 4.53.
  EXPECT_NE(prt.find("\n\n\n     Dividing the Reflections Into  3 Shells\n\n"
                     "            Shell No.       1         2         3\n"
                     "            Resolution    5.54      4.53      4.00\n"),
            std::string::npos)
      << prt;
  EXPECT_NE(
      prt.find("     Intensity data for crystal A is calculated as Ihkl = Fhkl(input) ** 2.00\n"),
      std::string::npos);
}

TEST(Fobsin, Failures) {
  struct Case {
    std::string file_text;  // empty: no file
    const char* layout;
    const char* log_part;
  };
  const Case kCases[] = {
      {"", "(3I4, 3F8.2)", " FOBSIN> *Fatal* Error opening A crystal reflection file "},
      {"   1   2   3   100.0     1.0\n   1   2   x   100.0     1.0\n", "(3I4, 3F8.2)",
       " FOBSIN> *Fatal* Error reading A crystal reflection file "},
      {"   1   2   3   100.0     1.0\n", "(3I4, F8.2)",
       " FOBSIN> *Fatal* Error in the reading layout of A crystal reflection file "},
      {"   1   2   3   100.0     1.0\n", "(2I4, F4.0, 2F8.2)",
       " FOBSIN> *Fatal* Error in the reading layout of A crystal reflection file "},
      {"   1   2   3   100.0     1.0\n", "(3I4, 3F8.2",
       " FOBSIN> *Fatal* Error in the reading layout of A crystal reflection file "},
      {"  90   0   0   100.0     1.0\n", "(3I4, 3F8.2)",
       " FOBSIN> *Fatal* No reflections available for crystal A\n"},
  };
  const auto dir = testing::scratch_path("zent_fobsin_test");
  std::filesystem::create_directories(dir);
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.log_part);
    TestRun r;
    crystal(r.run, {30, 35, 40, 90, 90, 90}, "P1");
    std::string path = (dir / ("f" + std::to_string(n++) + ".hkl")).string();
    std::filesystem::remove(path);
    if (!c.file_text.empty()) std::ofstream(path) << c.file_text;
    r.run.acryst.obsfil = path;
    r.run.acryst.obsfmt = c.layout;
    gtdgrd(r.run);
    EXPECT_THROW(fobsin(r.run, 1), RunEnd);
    EXPECT_NE(r.log.str().find(c.log_part), std::string::npos) << r.log.str();
  }
}

// Phases: the amplitude power is halved and a phase of a reflection with l < 0 is negated.
TEST(Fobsin, PhaseModes) {
  const auto path = testing::scratch_path("zent_phases.hkl");
  std::ofstream(path)
      << "   1   2  -3   10.00    0.00   40.00\n   2   1   1   20.00    1.00  -10.00\n";
  TestRun r;
  crystal(r.run, {30, 35, 40, 90, 90, 90}, "P1");
  r.run.tfuncn.ntfun = 2;
  r.run.acryst.obsfil = path.string();
  r.run.acryst.reslow = 20.0f;
  gtdgrd(r.run);
  fobsin(r.run, 1);
  ASSERT_EQ(r.run.acryst.nrefa, 2);
  EXPECT_EQ(r.run.memory.fa[0], 10.0f);  // F ** 1
  EXPECT_EQ(r.run.memory.pha[0], -40.0f);
  EXPECT_EQ(r.run.memory.ipak[0], pack_hkl(-1, -2, 3));
  EXPECT_EQ(r.run.acryst.hklmin[2], -3);  // mates with l < 0 widen the index range
  EXPECT_NE(r.prt.str().find("Reading format (h, k, l, F, sig, phi)  -- (3I4, 3F8.2)"),
            std::string::npos);
}

TEST(Bobsin, LargeTermsSortedAndStrict) {
  // Four reflections in one shell: average intensity 2500, so with bigcut 1.5 only
  // intensities above 3750 count; two equal ones keep their reading order.
  const auto path = testing::scratch_path("zent_bobsin.hkl");
  std::ofstream(path)
      << "   1   0   0   70.00    1.00   30.00\n"   // 4900
         "   0   1  -1   70.00    1.00   30.00\n"   // 4900, stored as (0,-1,1), phase -30
         "   0   0   1   10.00    1.00    0.00\n"   // 100
         "   1   1   0   10.00    1.00    0.00\n";  // 100
  TestRun r;
  crystal(r.run, {20, 20, 20, 90, 90, 90}, "P1");
  r.run.bcryst = Bcryst{};
  r.run.bcryst.fpower = 2.0f;
  r.run.bcryst.sigcut = 1.0f;
  r.run.bcryst.fmincu = 1.0f;
  r.run.bcryst.obsfil = path.string();
  r.run.bcryst.obsfmt = "(3I4, 3F8.2)";
  r.run.tfuncn.ntfun = 3;  // phase mode: amplitudes, phases kept
  r.run.acryst.reslow = 30.0f;
  r.run.acryst.reshig = 5.0f;
  r.run.dshell.nshell = 1;
  gtdgrd(r.run);
  bobsin(r.run);
  // Amplitudes in the phase modes: 70, 70, 10, 10; average 40; large: > 60.
  ASSERT_EQ(r.run.bcryst.nbig, 2);
  const auto& b = r.run.memory.bigb;
  EXPECT_EQ(std::make_tuple(b[0].h, b[0].k, b[0].l), std::make_tuple(1, 0, 0));
  EXPECT_EQ(std::make_tuple(b[1].h, b[1].k, b[1].l, b[1].phi), std::make_tuple(0, -1, 1, -30.0f));
  EXPECT_NE(r.log.str().find(" BOBSIN> Number of B crystal large terms        2\n"),
            std::string::npos);
  EXPECT_NE(
      r.prt.str().find("     This accounts for about 50.00% of the available data of crystal B\n"),
      std::string::npos);
}

// The stream forms read what the file forms read, a fixed-column file and an MTZ file's
// bytes alike: the same listing, log, lists and results record when given the file's
// name. A failure names the name given to the stream form.
TEST(Readers, StreamFormsReadAsTheFileForms) {
  const std::string mtz = std::string(ZENT_SOURCE_DIR) + "/tests/e2e/cases/mtz_self/p212121.mtz";
  struct Case {
    const char* reader;
    std::string file;
    const char* layout;
  };
  const Case kCases[] = {
      {"fobsin", kData + "p212121.hkl", "(3I4, 3F8.2)"}, {"fobsin", mtz, "FP SIGFP"},
      {"bobsin", kData + "p212121.hkl", "(3I4, 3F8.2)"}, {"bobsin", mtz, "FP SIGFP"},
      {"cobsin", kData + "p212121.hkl", "(3I4, 3F8.2)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.reader) + " " + c.file);
    auto set_up = [&](TestRun& r) {
      for (int i = 0; i < 6; ++i) r.run.celdim.cell[2][i] = i < 3 ? 30.0f + 5.0f * i : 90.0f;
      symtns(r.run, "P212121", 3);
      crystal(r.run, {30, 35, 40, 90, 90, 90}, "P212121");
      for (FileName* f : {&r.run.acryst.obsfil, &r.run.bcryst.obsfil, &r.run.ccryst.obsfil})
        *f = c.file;
      for (Text<72>* f : {&r.run.acryst.obsfmt, &r.run.bcryst.obsfmt, &r.run.ccryst.obsfmt})
        *f = c.layout;
      r.run.acryst.reslow = 10.0f;
      r.run.acryst.reshig = 4.0f;
      r.run.dshell.nshell = 3;
      gtdgrd(r.run);
    };
    const std::string reader = c.reader;
    TestRun by_name, by_stream;
    set_up(by_name);
    set_up(by_stream);
    std::ifstream in(c.file, std::ios::binary);
    if (reader == "fobsin") {
      fobsin(by_name.run, 1);
      fobsin(by_stream.run, 1, in, c.file);
    } else if (reader == "bobsin") {
      bobsin(by_name.run);
      bobsin(by_stream.run, in, c.file, by_stream.run.slimtz.bigcut);
    } else {
      cobsin(by_name.run);
      cobsin(by_stream.run, in, c.file);
    }
    EXPECT_EQ(by_stream.prt.str(), by_name.prt.str());
    EXPECT_EQ(by_stream.log.str(), by_name.log.str());
    EXPECT_EQ(by_stream.run.memory.fa, by_name.run.memory.fa);
    EXPECT_EQ(by_stream.run.memory.ipak, by_name.run.memory.ipak);
    EXPECT_EQ(by_stream.run.memory.bigb.size(), by_name.run.memory.bigb.size());
    EXPECT_EQ(by_stream.run.memory.bigc.size(), by_name.run.memory.bigc.size());
    ASSERT_EQ(by_stream.run.results.reads.size(), 1u);
    EXPECT_EQ(by_stream.run.results.reads[0].file, c.file);
    EXPECT_EQ(by_stream.run.results.reads[0].accepted, by_name.run.results.reads[0].accepted);
  }
  // A record the layout cannot read: the message names the stream's file.
  TestRun r;
  crystal(r.run, {30, 35, 40, 90, 90, 90}, "P1");
  gtdgrd(r.run);
  std::istringstream bad("   1   2   3   100.0     1.0\n   1   2   x   100.0     1.0\n");
  EXPECT_THROW(fobsin(r.run, 1, bad, "given.hkl"), RunEnd);
  EXPECT_NE(
      r.log.str().find(" FOBSIN> *Fatal* Error reading A crystal reflection file given.hkl\n"),
      std::string::npos)
      << r.log.str();
}

// Under the fast function the large terms of crystal A, in reading order, enter the
// expansion as (I - shell average of all the reflections) / mean of the large terms with
// the origin removed, or as I / mean without. Two shells of four reflections, one large
// term in each: the weaker large term stays positive (the mean of the large terms, 6250,
// would have made it -0.6).
TEST(Gtnbig, FastLargeTermsLoseTheirShellAverage) {
  const auto path = testing::scratch_path("zent_gtnbig_fast.hkl");
  std::ofstream(path) << "   1   0   0  100.00    1.00\n"   // shell 1: 10000
                         "   0   1   0   10.00    1.00\n"   // 100
                         "   4   0   0   50.00    1.00\n"   // shell 2: 2500
                         "   0   0   1   10.00    1.00\n"   // 100
                         "   2   0   0   10.00    1.00\n"   // 100
                         "   0   4   0   10.00    1.00\n"   // 100
                         "   0   0   4   10.00    1.00\n"   // 100
                         "   4   1   0   10.00    1.00\n";  // 100
  struct Case {
    int orig;
    float first, second;  // the values of (1, 0, 0) and (4, 0, 0)
    const char* line;
  };
  // Shell averages 2575 and 700; large terms above 1.5 times them: 10000 and 2500.
  const Case kCases[] = {
      {1, (10000.0f - 2575.0f) / 6250.0f, (2500.0f - 700.0f) / 6250.0f,
       "\n\n\n     Large terms enter as (I - Avg. Iobs of their shell in all the data) / Avg. "
       "Iobs of the large terms\n\n\n     Patterson origin of this crystal is removed\n"},
      {0, 10000.0f / 6250.0f, 2500.0f / 6250.0f,
       "\n\n\n     Large terms enter as I / Avg. Iobs of the large terms\n\n\n"
       "     Patterson origin of this crystal is NOT removed\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.orig);
    TestRun r;
    crystal(r.run, {20, 20, 20, 90, 90, 90}, "P1");
    r.run.acryst.obsfil = path.string();
    r.run.acryst.reslow = 20.0f;
    r.run.acryst.reshig = 4.0f;
    r.run.dshell.nshell = 2;
    gtdgrd(r.run);
    r.run.cntrol.lfast = 1;
    r.run.cntrol.lorig = c.orig;
    fobsin(r.run, 1);
    ASSERT_EQ(r.run.dshell.nrshel[0], 4);
    ASSERT_EQ(r.run.dshell.nrshel[1], 4);
    EXPECT_FLOAT_EQ(r.run.dshell.avshel[0], 2575.0f);
    EXPECT_FLOAT_EQ(r.run.dshell.avshel[1], 700.0f);
    EXPECT_FLOAT_EQ(r.run.bcryst.avgint, 6250.0f);
    const auto& b = r.run.memory.bigb;
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(std::make_tuple(b[0].h, b[0].k, b[0].l), std::make_tuple(1, 0, 0));
    EXPECT_EQ(std::make_tuple(b[1].h, b[1].k, b[1].l), std::make_tuple(4, 0, 0));
    EXPECT_FLOAT_EQ(b[0].f, c.first);
    EXPECT_FLOAT_EQ(b[1].f, c.second);
    EXPECT_NE(r.prt.str().find(c.line), std::string::npos) << r.prt.str();
  }
}

// The fast cross-rotation function reads crystal B's whole list after A's, into the same
// list; crystal A's count, index range and average intensity stay A's (the map file's
// header and the plots give them as A's), and B's count is its own.
TEST(Fobsin, FastCrossReadKeepsCrystalAsCounts) {
  const std::string cases = std::string(ZENT_SOURCE_DIR) + "/tests/e2e/cases/fast_cross/";
  testing::FullRun r("ACEL 60 70 80\nASYM P212121\nBCEL 75 55 65\nBSYM P212121\nAOBS " + cases +
                     "form1.hkl\nBOBS " + cases +
                     "form2.hkl\nCROS\nFAST T\nRESO 10 4\nRADI 20\nSLIM 1 0 180 0\n"
                     "SLIM 2 0 90 30\nSLIM 3 0 180 0\nSTOP\n");
  ASSERT_EQ(r.status, 0) << r.log.str();
  // A read alone.
  TestRun a;
  a("ACEL 60 70 80\nASYM P212121\nAOBS " + cases + "form1.hkl\nRESO 10 4\n");
  chekin(a.run, 1);
  gtdgrd(a.run);
  fobsin(a.run, 1);
  EXPECT_EQ(r.run.acryst.nrefa, 3377);
  EXPECT_EQ(r.run.acryst.nrefa, a.run.acryst.nrefa);
  EXPECT_EQ(r.run.acryst.avgint, a.run.acryst.avgint);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(r.run.acryst.hklmin[c], a.run.acryst.hklmin[c]);
    EXPECT_EQ(r.run.acryst.hklmax[c], a.run.acryst.hklmax[c]);
  }
  EXPECT_EQ(r.run.bcryst.nrefb, 2741);
  ASSERT_TRUE(r.run.results.counts.has_value());
  EXPECT_EQ(r.run.results.counts->a_reflections, 3377);
  EXPECT_EQ(r.run.results.counts->b_reflections, 2741);
}

TEST(Shells, LimitsAndAssignment) {
  TestRun r;
  r.run.acryst.reslow = 10.0f;
  r.run.acryst.reshig = 2.0f;
  r.run.dshell.nshell = 1;
  gtdgrd(r.run);
  // The last limit is 1/d^2 at the high-resolution end, 1/4 here, plus a margin of 1e-6.
  EXPECT_FLOAT_EQ(r.run.dshell.shlim[0], 0.25f + 1.0e-6f);
  r.run.dshell.nshell = 4;
  gtdgrd(r.run);
  // Equal volumes: the cubes of the limits' square roots are equally spaced.
  double prev = 1.0 / 1000.0;
  double step = (1.0 / 8.0 - 1.0 / 1000.0) / 4.0;
  for (int j = 0; j < 4; ++j) {
    double s = std::pow(static_cast<double>(r.run.dshell.shlim[j]), 1.5);
    // The step is (0.125 - 0.001) / 4 = 0.031. A margin of 1e-6 on a limit shifts its cube by at
    // most 1.5 * 0.5 * 1e-6 = 7.5e-7, which the tolerance of 2e-6 allows for.
    EXPECT_NEAR(s - prev, step, 2e-6);
    prev = s;
  }
  EXPECT_EQ(shell_of(r.run, 0.0f), 1);
  // A value equal to a limit belongs to the shell that the limit closes. Shells are numbered from
  // 1 and shlim from 0, so shlim[1] closes shell 2.
  EXPECT_EQ(shell_of(r.run, r.run.dshell.shlim[1]), 2);
  EXPECT_EQ(shell_of(r.run, 10.0f), 4);  // beyond every limit: the last shell
}

TEST(Shells, InsertKeepsEqualIntensitiesInOrder) {
  TestRun r;
  const float f[] = {5, 7, 5, 9, 7, 1};
  // The index h carries the reading number, so the order of the list can be read back from it.
  // Intensities fall as 9, 7, 7, 5, 5, 1, which gives 3, 1, 4, 0, 2, 5.
  for (int i = 0; i < 6; ++i) insert(r.run, i, 0, 0, f[i], 0.0f, 1);
  std::vector<int> order;
  for (const auto& t : r.run.memory.bigb) order.push_back(t.h);
  EXPECT_EQ(order, (std::vector<int>{3, 1, 4, 0, 2, 5}));
  std::vector<BigTerm> v;
  for (int i = 0; i < 6; ++i) v.push_back(BigTerm{i, 0, 0, f[i], 0.0f});
  // Sorting a finished list must give the same order as inserting term by term, equal intensities
  // included.
  sort_large_terms(v);
  for (std::size_t i = 0; i < v.size(); ++i) EXPECT_EQ(v[i].h, order[i]);
}

// Point-group rotations, as operations on a row vector of indices, written out by hand
// for the test groups: an independent source of the Laue equivalents.
std::vector<std::array<int, 3>> hand_equivalents(const std::string& sg, int h, int k, int l) {
  std::vector<std::array<int, 3>> ops;
  if (sg == "P1") ops = {{h, k, l}};
  if (sg == "P21") ops = {{h, k, l}, {-h, k, -l}};
  if (sg == "P212121") ops = {{h, k, l}, {-h, -k, l}, {h, -k, -l}, {-h, k, -l}};
  if (sg == "P61")
    ops = {{h, k, l}, {-k, h + k, l}, {-h - k, h, l}, {-h, -k, l}, {k, -h - k, l}, {h + k, -h, l}};
  std::vector<std::array<int, 3>> all = ops;
  // Adds the Friedel mate of each rotation. The list may hold an index twice when the reflection
  // lies on a symmetry axis, so the caller collects it in a set. A group not listed above gives an
  // empty list.
  for (auto o : ops) all.push_back({-o[0], -o[1], -o[2]});
  return all;
}

TEST(Expand, EveryEquivalentIsInTheTable) {
  for (const auto& ds : kSets) {
    SCOPED_TRACE(ds.file);
    TestRun r;
    crystal(r.run, ds.cell, ds.sg);
    r.run.acryst.obsfil = kData + ds.file;
    r.run.acryst.reslow = 30.0f;
    r.run.acryst.reshig = 4.0f;
    gtdgrd(r.run);
    fobsin(r.run, 1);
    // Taken before expand, which replaces nrefa with the number of expanded terms.
    const int nref = r.run.acryst.nrefa;
    expand(r.run, 1);
    long long terms = 0;
    int hkl[3];
    for (int i = 0; i < nref; ++i) {
      unpack_hkl(r.run.memory.ipak[static_cast<std::size_t>(i)], hkl);
      std::set<std::array<int, 3>> distinct;
      for (auto e : hand_equivalents(ds.sg, hkl[0], hkl[1], hkl[2])) {
        // Only the half with l >= 0 is stored. In P21, (1,2,3) leaves two indices, itself and
        // (1,-2,3), while (1,2,0) leaves four because all its equivalents have l = 0.
        if (e[2] < 0) continue;
        distinct.insert(e);
        // Present (crystal A keeps both mates on l = 0); the value is that of some
        // reflection of the same set, the first stored.
        EXPECT_NE(ckbhkl(r.run, e[0], e[1], e[2]), 0.0f);
      }
      // Equivalents are made distinct within one reflection but not between reflections, so an
      // index reached from two input reflections counts twice, as it does in nrefa.
      terms += static_cast<long long>(distinct.size());
    }
    EXPECT_EQ(r.run.acryst.nrefa, terms);
    std::ostringstream want;
    put(want,
        "(/,10X,A,' Crystal :  ',I8,' input reflections ','have been expanded to ',I9,' terms')",
        "A", nref, terms);
    EXPECT_NE(r.prt.str().find(want.str()), std::string::npos);
  }
}

TEST(Expand, EquivalentsInP1AndTheScrewPhase) {
  TestRun r;
  crystal(r.run, {30, 35, 40, 90, 90, 90}, "P1");
  auto idx = [](const std::vector<Equiv>& v) {
    std::vector<std::array<int, 3>> out;
    for (const auto& e : v) out.push_back({e.h, e.k, e.l});
    return out;
  };
  const int a[3] = {1, 2, 3}, b[3] = {1, 2, 0}, c[3] = {1, -2, 0};
  using V = std::vector<std::array<int, 3>>;
  EXPECT_EQ(idx(expan1(r.run, a, 1)), (V{{1, 2, 3}}));
  // With l = 0 both Friedel mates satisfy l >= 0. Crystal A keeps the two, crystal B only one, and
  // the last two checks show B choosing the mate with positive k.
  EXPECT_EQ(idx(expan1(r.run, b, 1)), (V{{1, 2, 0}, {-1, -2, 0}}));
  EXPECT_EQ(idx(expan1(r.run, b, 2)), (V{{1, 2, 0}}));
  EXPECT_EQ(idx(expan1(r.run, c, 2)), (V{{-1, 2, 0}}));

  TestRun s;
  crystal(s.run, {30, 35, 40, 90, 90, 90}, "P212121");
  // Operator 2 of P212121 is -x+1/2, -y, z+1/2: the equivalent (-h, -k, l) of (h, k, l)
  // gets the phase shift -30 * (6 h + 6 l), reduced with the sign of the dividend.
  const int h1[3] = {0, 0, 1}, h2[3] = {0, 0, 2}, h3[3] = {1, 0, 1};
  // For (0,0,1) the shift is -30 * 6 = -180, so 30 becomes -150. For (0,0,2) it is -360, which
  // reduces to 0 and leaves 30. For (1,0,1) it is again -360, and the negative operator number
  // asks for the Friedel mate, which turns 30 into -30.
  EXPECT_EQ(equiv_phase(s.run, h1, 30.0f, 2, 1), -150.0f);
  EXPECT_EQ(equiv_phase(s.run, h2, 30.0f, 2, 1), 30.0f);
  EXPECT_EQ(equiv_phase(s.run, h3, 30.0f, -2, 1), -30.0f);
}

TEST(Capacity, TooManyReflectionsAndLargeTerms) {
  const auto path = testing::scratch_path("zent_many.hkl");
  {
    std::ofstream f(path);
    for (int i = 0; i < 200001; ++i) f << "   1   0   0  100.00    1.00\n";
  }
  TestRun r;
  crystal(r.run, {30, 35, 40, 90, 90, 90}, "P1");
  r.run.acryst.obsfil = path.string();
  r.run.acryst.reslow = 40.0f;
  gtdgrd(r.run);
  EXPECT_THROW(fobsin(r.run, 1), RunEnd);
  EXPECT_NE(
      r.log.str().find(" FOBSIN> *Fatal* Number of reflections exceeds the maximum [   200000]\n"),
      std::string::npos);

  // Equal intensities with a low large-term factor: every reflection is a large term.
  TestRun b;
  crystal(b.run, {30, 35, 40, 90, 90, 90}, "P1");
  b.run.bcryst = Bcryst{};
  b.run.bcryst.fpower = 2.0f;
  b.run.bcryst.sigcut = 1.0f;
  b.run.bcryst.fmincu = 1.0f;
  b.run.bcryst.obsfil = path.string();
  b.run.bcryst.obsfmt = "(3I4, 3F8.2)";
  b.run.slimtz.bigcut = 0.1f;
  b.run.acryst.reslow = 40.0f;
  gtdgrd(b.run);
  EXPECT_THROW(bobsin(b.run), RunEnd);
  EXPECT_NE(b.log.str().find(
                " BOBSIN> *Fatal* NBIG [   180001] is zero or greater than MAXBIG [   180000]\n"),
            std::string::npos);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace zent

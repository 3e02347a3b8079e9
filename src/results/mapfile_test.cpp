#include "results/mapfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "driver/core/messages.h"
#include "results/test_map.h"

namespace zent {
namespace {

using testing::lines_of;
using testing::MapRun;
using testing::read_file;
using testing::write_file;

// A file name of the running test in the temporary folder.
std::string scratch(const std::string& what) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return (std::filesystem::temp_directory_path() /
          (std::string("zent_mapfile_") + info->name() + "_" + what))
      .string();
}

TEST(Symout, OperatorTexts) {
  struct Case {
    int r[3][3];
    int t[3];
    const char* text;
  };
  // clang-format off
  const Case kCases[] = {
      {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}, "x, y, z"},
      {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {0, 6, 0}, "-x, 1/2+y, -z"},
      {{{1, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 0, 2}, "x-y, x, 1/6+z"},
      {{{-1, 1, 0}, {0, 1, 0}, {0, 0, -1}}, {4, 8, 10}, "1/3-x+y, 2/3+y, 5/6-z"},
      {{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {3, 9, 0}, "1/4+y, 3/4+x, -z"},
      {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {1, 0, 0}, "   +z, x, y"},  // twelfths of no group
  };
  // clang-format on
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    Spgcym sg;
    sg.nsym(2) = 1;
    for (int i = 1; i <= 3; ++i) {
      sg.isymt(i, 1, 2) = c.t[i - 1];
      for (int k = 1; k <= 3; ++k) sg.isymr(i, k, 1, 2) = c.r[i - 1][k - 1];
    }
    EXPECT_EQ(symop_text(sg, 1, 2), c.text);
  }
}

TEST(Symout, OneLinePerOperatorWithTheCrystalsLabel) {
  MapRun t;
  t("ASYM X,Y,Z\nASYM -X,1/2+Y,-Z\nBSYM X,Y,Z\nCXTA SYMM -X,-Y,Z");
  std::ostringstream out;
  for (int c = 0; c <= 4; ++c) symout(t.run, out, c);
  EXPECT_EQ(out.str(),
            " Asymmetry x, y, z\n"
            " Asymmetry -x, 1/2+y, -z\n"
            " Bsymmetry x, y, z\n"
            " Cxtal Symmetry -x, -y, z\n");
}

TEST(Cvindx, PageOrderToGridOrder) {
  struct Case {
    int across, down;
    int want[3];
  };
  // Positions 2 across, 3 down, 4 along the sections.
  const Case kCases[] = {
      {1, 2, {2, 3, 4}}, {2, 1, {3, 2, 4}}, {3, 2, {4, 3, 2}}, {1, 3, {2, 4, 3}}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.across << c.down);
    MapRun t;
    t.grid(5, 5, 5);
    int i = 2, j = 3, k = 4;
    cvindx(t.run, i, j, k, c.across, c.down);
    EXPECT_EQ(i, c.want[0]);
    EXPECT_EQ(j, c.want[1]);
    EXPECT_EQ(k, c.want[2]);
  }
  MapRun t;
  t.grid(5, 3, 5);
  int i = 1, j = 4, k = 1;
  EXPECT_THROW(cvindx(t.run, i, j, k, 1, 2), RunEnd);
  EXPECT_NE(t.messages().find(
                "\n CVINDX> *Fatal* Error converting J coordinate    4   3\n PROGRAM ABORT\n"),
            std::string::npos)
      << t.messages();
}

// The run that writes the maps of these tests: a cross-rotation search in polar
// angles with the header state that the map file restates.
void writer_state(MapRun& t) {
  t("TITLE Map file test\n"
    "CROS T\n"
    "SANG P\n"
    "POLA XYK\n"
    "RADI 25.5\n"
    "GEVA 3\n"
    "RESO 4.0 12.0\n"
    "ORIG F\n"
    "ACEL 50 60 70 90 100 90\n"
    "ASYM X,Y,Z\n"
    "ASYM -X,1/2+Y,-Z\n"
    "ACUT 2.0 3.5\n"
    "AOBS native.hkl\n"
    "BCEL 40 40 90\n"
    "BSYM X,Y,Z\n"
    "BCUT 1.5 2 5000\n"
    "BFIT BFILE\n"
    "CUTO 1.8\n"
    "RCUT 450 15\n");
  t.run.acryst.nrefa = 12345;
  t.run.bcryst.nbig = 678;
}

// A map of n1 x n2 x n3 points whose values code their grid point, with the marks
// of a scaled map set at a few points by the tests.
void coded_map(MapRun& t, int n1, int n2, int n3) {
  const float beg[3] = {0.0f, 10.0f, 170.0f};
  const float inc[3] = {5.0f, 7.5f, 5.0f};
  t.grid(n1, n2, n3, beg, inc);
  for (int k = 1; k <= n3; ++k)
    for (int j = 1; j <= n2; ++j)
      for (int i = 1; i <= n1; ++i)
        t.at(i, j, k) = static_cast<float>((i * 7 + j * 31 + k * 101) % 1900 - 900);
}

TEST(Mapfile, WrittenLayout) {
  MapRun t;
  writer_state(t);
  coded_map(t, 3, 2, 2);
  t.at(1, 1, 1) = -999.0f;   // no value
  t.at(2, 1, 1) = 999.5f;    // rounds to 1000
  t.at(3, 1, 1) = -0.5f;     // rounds to -1
  t.at(1, 2, 1) = -998.0f;   // a low value
  t.at(2, 2, 1) = -1.0e20f;  // no value, before scaling
  t.run.miscel.iacros = 1;
  t.run.miscel.idown = 2;
  t.run.miscel.isectn = 3;
  t.run.lunits.mapfil = scratch("layout.map");
  mapout(t.run);
  std::string header(132, ' ');
  header.replace(58, 13, "Map file test");  // L = 12, p = 64 - 6
  header.replace(110, 22, "ZENT - V4.4 - 11/03   ");
  EXPECT_EQ(read_file(scratch("layout.map")),
            " " + header.substr(0, 131) + "\n" +
                " Cross-rotation Search\n"
                " Polar Angles\n"
                " XYK Convention\n"
                " AXABZ  Orthogonalization\n"
                " Angle 1     0.0000  10.0000   5.0000     3\n"
                " Angle 2    10.0000  17.5000   7.5000     2\n"
                " Angle 3   170.0000 175.0000   5.0000     2\n"
                "  12345  A crystal reflections\n"
                "    678  Large terms\n"
                " Radius     25.500\n"
                " Gevaluate       3\n"
                " Resolution     12.000    4.000\n"
                " Origin false\n"
                " Acell     50.000   60.000   70.000   90.000  100.000   90.000\n"
                " Asymmetry x, y, z\n"
                " Asymmetry -x, 1/2+y, -z\n"
                " Acutoff      2.000    3.500    0.000\n"
                " Aobsfile  native.hkl\n"
                " Bcell     40.000   40.000   90.000   90.000   90.000   90.000\n"
                " Bsymmetry x, y, z\n"
                " Bcutoff      1.500    2.000 5000.000\n"
                " Bfitfile  BFILE\n"
                " Cutoff      1.800\n"
                " Rcutoff    450.000   15.000\n"
                " Stop\n"
                "\n"
                "\n"
                "  Section (in Angle 3) =    1 (with Angle 1 across and Angle 2 down the page)\n"
                "\n"
                "     1-9991000  -1\n"
                "     2-998-999-716\n"
                "\n"
                "\n"
                "  Section (in Angle 3) =    2 (with Angle 1 across and Angle 2 down the page)\n"
                "\n"
                "     1-660-653-646\n"
                "     2-629-622-615\n");
}

// Rows of up to 31 values per line: 31 -> 1 line, 32 -> 31 + 1, 62 -> 31 + 31,
// 200 -> 6 x 31 + 14. Reading gives back every value.
TEST(Mapfile, RowsAreSplitInto31ValuesPerLine) {
  struct Case {
    int across;
    int lines;
  };
  const Case kCases[] = {{1, 1}, {31, 1}, {32, 2}, {62, 2}, {63, 3}, {200, 7}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.across);
    MapRun w;
    coded_map(w, c.across, 2, 1);
    w.run.lunits.mapfil = scratch("rows.map");
    w.run.miscel.iacros = 1;
    w.run.miscel.idown = 2;
    w.run.miscel.isectn = 3;
    mapout(w.run);
    const std::vector<std::string> l = lines_of(read_file(scratch("rows.map")));
    // The rows follow the section header and its empty line; each starts with its
    // row number in columns 2-6.
    std::size_t h = 0;
    while (h < l.size() && l[h].find("Section (in Angle") == std::string::npos) ++h;
    ASSERT_LT(h + 2, l.size());
    const std::size_t row1 = h + 2;
    EXPECT_EQ(l.size() - row1, 2u * static_cast<std::size_t>(c.lines));
    EXPECT_EQ(l[row1 + static_cast<std::size_t>(c.lines)].substr(0, 6), "     2");
    for (int q = 1; q < c.lines; ++q)
      EXPECT_EQ(l[row1 + static_cast<std::size_t>(q)].substr(0, 6), "      ");
    const std::size_t last_count = static_cast<std::size_t>(c.across - 31 * (c.lines - 1));
    EXPECT_EQ(l[row1 + static_cast<std::size_t>(c.lines) - 1].size(), 6 + 4 * last_count);

    MapRun r;
    r.run.lunits.mapfil = scratch("rows.map");
    mapinp(r.run, intprt);
    for (int j = 1; j <= 2; ++j)
      for (int i = 1; i <= c.across; ++i) ASSERT_EQ(r.at(i, j, 1), w.at(i, j, 1)) << i << " " << j;
  }
}

// Write, read back as PEAK does, write again: the two files are the same, and the
// header has restored the run's settings.
TEST(Mapfile, RoundTripIsIdentical) {
  MapRun w;
  writer_state(w);
  coded_map(w, 40, 3, 4);
  w.at(1, 1, 1) = -999.0f;
  w.at(2, 3, 4) = -998.0f;
  w.at(40, 2, 3) = 1000.0f;
  w.run.lunits.mapfil = scratch("first.map");
  w.run.miscel.iacros = 1;
  w.run.miscel.idown = 3;
  w.run.miscel.isectn = 2;
  mapout(w.run);

  MapRun r;
  r("PEAK 2.5 20 " + scratch("first.map"));
  ASSERT_EQ(r.run.cntrol.lmapin, 1);
  mapinp(r.run, intprt);
  EXPECT_EQ(r.messages(), "");
  EXPECT_EQ(r.at(1, 1, 1), -1.0e20f);  // -999 reads as no value
  EXPECT_EQ(r.at(2, 3, 4), -998.0f);
  EXPECT_EQ(r.at(40, 2, 3), 1000.0f);
  for (int k = 1; k <= 4; ++k)
    for (int j = 1; j <= 3; ++j)
      for (int i = 2; i <= 40; ++i) ASSERT_EQ(r.at(i, j, k), w.at(i, j, k));

  const RunContext& a = w.run;
  const RunContext& b = r.run;
  EXPECT_EQ(b.lunits.header, a.lunits.header);
  EXPECT_EQ(b.cntrol.lcros, 1);
  EXPECT_EQ(b.angtyp.santyp, a.angtyp.santyp);
  EXPECT_EQ(b.angtyp.polcnv, a.angtyp.polcnv);
  for (int x = 0; x < 3; ++x) {
    EXPECT_EQ(b.slimtz.ngrid[x], a.slimtz.ngrid[x]);
    EXPECT_FLOAT_EQ(b.slimtz.angbeg[x], a.slimtz.angbeg[x]);
    EXPECT_FLOAT_EQ(b.slimtz.anginc[x], a.slimtz.anginc[x]);
  }
  EXPECT_EQ(b.miscel.iacros, 1);
  EXPECT_EQ(b.miscel.idown, 3);
  EXPECT_EQ(b.miscel.isectn, 2);
  EXPECT_EQ(b.acryst.nrefa, 12345);
  EXPECT_EQ(b.bcryst.nbig, 678);
  EXPECT_FLOAT_EQ(b.slimtz.radint, 25.5f);
  EXPECT_EQ(b.geegee.igeval, 3);
  EXPECT_FLOAT_EQ(b.acryst.reslow, 12.0f);
  EXPECT_FLOAT_EQ(b.acryst.reshig, 4.0f);
  EXPECT_EQ(b.cntrol.lorig, 0);
  EXPECT_FLOAT_EQ(b.celdim.cell[0][4], 100.0f);
  EXPECT_FLOAT_EQ(b.celdim.cell[1][2], 90.0f);
  EXPECT_EQ(b.spgcym.nsym(1), 2);
  EXPECT_EQ(b.spgcym.isymt(2, 2, 1), 6);
  EXPECT_EQ(b.spgcym.isymr(3, 3, 2, 1), -1);
  EXPECT_FLOAT_EQ(b.acryst.fmincu, 3.5f);
  EXPECT_EQ(b.cntrol.laobs, 1);
  EXPECT_EQ(b.acryst.obsfil, std::string_view("native.hkl"));
  EXPECT_EQ(b.fitfit.bfitfg, 1);
  EXPECT_FLOAT_EQ(b.bcryst.fmaxcu, 5000.0f);
  EXPECT_FLOAT_EQ(b.slimtz.bigcut, 1.8f);
  EXPECT_FLOAT_EQ(b.slimtz.rcutlo, 450.0f);
  EXPECT_FLOAT_EQ(b.slimtz.rcuthi, 15.0f);
  EXPECT_FLOAT_EQ(b.slimtz.pkcut, 2.5f);  // the run's own PEAK settings stay
  EXPECT_EQ(b.slimtz.npeaks, 20);

  r.run.lunits.mapfil = scratch("second.map");
  mapout(r.run);
  EXPECT_EQ(read_file(scratch("second.map")), read_file(scratch("first.map")));
}

// A file written with angle 1 across and angle 2 down, read by a run whose SECT chose
// angle 2 across and angle 1 down: every value lands at its grid point and the run
// keeps its own order for its plots.
// A map read from a stream holds what the file form reads; a cut-off stream is named
// by the name given.
TEST(Mapfile, StreamFormReadsAsTheFileForm) {
  MapRun w;
  writer_state(w);
  coded_map(w, 12, 3, 2);
  w.run.lunits.mapfil = scratch("stream.map");
  mapout(w.run);
  const std::string text = read_file(scratch("stream.map"));

  MapRun by_name, by_stream;
  by_name("PEAK 2.5 20 " + scratch("stream.map"));
  by_stream("PEAK 2.5 20 " + scratch("stream.map"));
  mapinp(by_name.run, intprt);
  std::istringstream in(text);
  mapinp(by_stream.run, in, "given.map", intprt);
  EXPECT_EQ(by_stream.log.str(), by_name.log.str());
  for (int k = 1; k <= 2; ++k)
    for (int j = 1; j <= 3; ++j)
      for (int i = 1; i <= 12; ++i) ASSERT_EQ(by_stream.at(i, j, k), by_name.at(i, j, k));

  MapRun cut;
  cut("PEAK 2.5 20 given.map");
  std::istringstream short_of_a_row(text.substr(0, text.rfind('\n', text.size() - 2) + 1));
  EXPECT_THROW(mapinp(cut.run, short_of_a_row, "given.map", intprt), RunEnd);
  EXPECT_NE(cut.log.str().find(" MAPINP> *Fatal* Map file given.map ends early, line "),
            std::string::npos)
      << cut.log.str();
}

TEST(Mapfile, SectionOrderOfTheFileIsUsedForReading) {
  MapRun w;
  coded_map(w, 6, 4, 3);
  w.run.miscel.iacros = 1;
  w.run.miscel.idown = 2;
  w.run.miscel.isectn = 3;
  w.run.lunits.mapfil = scratch("order.map");
  mapout(w.run);
  MapRun r;
  r("SECT 3");
  ASSERT_EQ(r.run.miscel.iacros, 2);
  r.run.lunits.mapfil = scratch("order.map");
  mapinp(r.run, intprt);
  for (int k = 1; k <= 3; ++k)
    for (int j = 1; j <= 4; ++j)
      for (int i = 1; i <= 6; ++i) ASSERT_EQ(r.at(i, j, k), w.at(i, j, k));
  EXPECT_EQ(r.run.miscel.iacros, 2);
  EXPECT_EQ(r.run.miscel.idown, 1);
  EXPECT_EQ(r.run.miscel.isectn, 3);
}

TEST(Mapfile, MoreThan200AcrossIsNotWritten) {
  MapRun w;
  coded_map(w, 201, 2, 1);
  w.run.lunits.mapfil = scratch("wide.map");
  std::filesystem::remove(scratch("wide.map"));
  mapout(w.run);
  EXPECT_EQ(w.messages(),
            " MAPOUT> *Warning* Too many points across the page [ 201]. Map will not be output\n");
  EXPECT_FALSE(std::filesystem::exists(scratch("wide.map")));
}

// A folder that does not exist is a warning and the run goes on; a write that fails
// (a full disk) is fatal.
TEST(Mapfile, UnopenableFileWarnsAndFailedWriteIsFatal) {
  MapRun w;
  coded_map(w, 3, 2, 1);
  w.run.lunits.mapfil = "/nonexistent-folder/x.map";
  mapout(w.run);
  EXPECT_EQ(w.messages(),
            " MAPOUT> *Warning* Error Opening map file : /nonexistent-folder/x.map\n");
  if (!std::filesystem::exists("/dev/full")) return;
  MapRun f;
  coded_map(f, 3, 2, 1);
  f.run.lunits.mapfil = "/dev/full";
  EXPECT_THROW(mapout(f.run), RunEnd);
  EXPECT_EQ(f.messages(),
            "\n MAPOUT> *Fatal* Error Writing map file : /dev/full\n PROGRAM ABORT\n");
}

// The text of a small valid map file (polar self-rotation, 3 x 2 x 2 points).
std::string small_file(const std::string& name) {
  MapRun w;
  w("ACEL 50 60 70\nAOBS data.hkl");
  coded_map(w, 3, 2, 2);
  w.run.cntrol.lself = 1;
  w.run.miscel.iacros = 1;
  w.run.miscel.idown = 2;
  w.run.miscel.isectn = 3;
  w.run.lunits.mapfil = name;
  mapout(w.run);
  return read_file(name);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t p = text.find(from);
  EXPECT_NE(p, std::string::npos) << from;
  if (p != std::string::npos) text.replace(p, from.size(), to);
  return text;
}

// Nothing in a map file is trusted: every fault is fatal and names the file and line,
// before any value reaches the map.
TEST(Mapinp, MalformedFilesAreFatal) {
  const std::string good = small_file(scratch("good.map"));
  struct Case {
    const char* name;
    std::string text;
    const char* message;  // the file name goes behind "%"
  };
  const std::string cut_last = good.substr(0, good.rfind("     2", good.size() - 2));
  const std::vector<Case> kCases = {
      {"ends early", cut_last, " MAPINP> *Fatal* Map file % ends early, line        32\n"},
      {"bad value", replaced(good, "     1-761", "     1-7x1"),
       " MAPINP> *Fatal* Error reading map file %, line        25\n"},
      {"short row", replaced(good, "\n     2-629-622-615", "\n     2-629-622"),
       " MAPINP> *Fatal* Error reading map file %, line        32\n"},
      {"blank value", replaced(good, "\n     2-629-622-615", "\n     2-629    -615"),
       " MAPINP> *Fatal* Error reading map file %, line        32\n"},
      {"job", replaced(good, " Self-rotation", " Xray"),
       " MAPINP> *Fatal* Error reading map file %, line         2\n"},
      {"angle type", replaced(good, " Euler Angles", " Other Angles"),
       " MAPINP> *Fatal* Error reading map file %, line         3\n"},
      {"convention", replaced(good, " ZYZ Convention", " ZZZ Convention"),
       " MAPINP> *Fatal* Error reading map file %, line         4\n"},
      {"no points", replaced(good, "7.5000     2\n", "7.5000     0\n"),
       " MAPINP> *Fatal* Unusable search grid in map file %, line         7\n"
       " MAPINP> Points along angle 2 :         0, at most  9000000 in all\n"},
      {"too many points",
       replaced(replaced(good, "5.0000     3\n", "5.0000999999\n"), "7.5000     2\n",
                "7.5000999999\n"),
       " MAPINP> *Fatal* Unusable search grid in map file %, line         7\n"},
      {"grid number", replaced(good, "5.0000     3\n", "5.0000    3x\n"),
       " MAPINP> *Fatal* Error reading map file %, line         6\n"},
      {"section order",
       replaced(good, "with Angle 1 across and Angle 2", "with Angle 3 across and Angle 2"),
       " MAPINP> *Fatal* Unusable section order in map file %, line        23\n"
       " MAPINP> Section, across and down angles    3   3   2\n"},
      {"command number", replaced(good, " Radius     30.000", " Radius     3O.000"),
       " MAPINP> *Fatal* Error reading map file %, line        11\n"},
      {"too wide", replaced(good, "5.0000     3\n", "5.0000   201\n"),
       " MAPINP> *Fatal* Too many points per line. Map will not be read in\n"},
      {"empty", "", " MAPINP> *Fatal* Map file % ends early, line         1\n"},
      // A grid count that does not match the rows, a row number out of turn, a line too
      // many: each found at its line instead of shifting the values after it.
      {"count below the rows", replaced(good, "7.5000     2\n", "7.5000     1\n"),
       " MAPINP> *Fatal* Map file % does not match its grid at line        26\n"},
      {"row number", replaced(good, "\n     2-629-622-615", "\n     3-629-622-615"),
       " MAPINP> *Fatal* Map file % does not match its grid at line        32\n"},
      {"line too many", good + "     3-629-622-615\n",
       " MAPINP> *Fatal* Map file % does not match its grid at line        33\n"},
      // A cell command passes over an edge that is not positive, leaving the default of
      // 1 Angstrom: in a map header that is damage.
      {"cell edge", replaced(good, " Acell     50.000", " Acell    -50.000"),
       " MAPINP> *Fatal* Error reading map file %, line        15\n"},
      // A setting refused by its own reader is placed in the file.
      {"symmetry card", replaced(good, " Acell", " Asymmetry x, y, -z\n Acell"),
       " MAPINP> In the header of map file %, line 15 :\n\n SYMTNS> *Fatal* "},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string name = scratch("bad.map");
    write_file(name, c.text);
    MapRun r;
    r.run.lunits.mapfil = name;
    EXPECT_THROW(mapinp(r.run, intprt), RunEnd);
    std::string want = c.message;
    if (const std::size_t p = want.find('%'); p != std::string::npos) want.replace(p, 1, name);
    EXPECT_NE(("\n" + r.messages()).find("\n" + want), std::string::npos) << r.messages();
    EXPECT_TRUE(r.run.memory.map.empty() || r.at(1, 1, 1) == 1.0e20f) << "values reached the map";
  }
  MapRun r;
  r.run.lunits.mapfil = scratch("missing.map");
  std::filesystem::remove(scratch("missing.map"));
  EXPECT_THROW(mapinp(r.run, intprt), RunEnd);
  EXPECT_EQ(r.messages(), "\n MAPINP> *Fatal* Error opening map file " + scratch("missing.map") +
                              "\n PROGRAM ABORT\n");
}

// Only the commands that a map file holds are replayed: others are warned about and
// have no effect, so a map file cannot redirect output files or switch jobs.
TEST(Mapinp, OnlyMapFileCommandsAreReplayed) {
  const std::string name = scratch("commands.map");
  std::string text = small_file(name);
  text = replaced(text, " Stop\n",
                  " Print /tmp/elsewhere.prt\n Mapfile other.map\n Cntf plot.ps\n Tfun 1 10 20 30\n"
                  " Locs 0 0 1 2\n Self false\n Orba x.dat\n Acell 51 61 71\n"
                  " Rsrf Rotation      10.00000    20.00000    30.00000  Search\n Stop\n");
  write_file(name, text);
  MapRun r;
  r.run.lunits.mapfil = name;
  mapinp(r.run, intprt);
  for (const char* key : {"PRIN", "MAPF", "CNTF", "TFUN", "LOCS", "SELF", "ORBA", "RSRF"}) {
    EXPECT_NE(r.messages().find(std::string(" MAPINP> *Warning* Command ") + key),
              std::string::npos)
        << key;
  }
  EXPECT_EQ(lines_of(r.messages())[0],
            " MAPINP> *Warning* Command PRIN in line        20 of map file " + name +
                " is not replayed -- IGNORED");
  EXPECT_EQ(r.run.lunits.prtfil, std::string_view("zent.prt"));
  EXPECT_EQ(r.run.lunits.mapfil, std::string_view(name));
  EXPECT_TRUE(r.run.contor.pltfil.blank());
  EXPECT_EQ(r.run.locaxs.nlax, 0);
  EXPECT_EQ(r.run.cntrol.lself, 1);
  EXPECT_EQ(r.run.fitfit.lorba, 0);
  EXPECT_EQ(r.run.miscel.nrsrf, 0);                 // a real-space search is a job, not a setting
  EXPECT_EQ(r.run.cntrol.ltfun, 0);                 // TFUN with more than its type selects no job
  EXPECT_FLOAT_EQ(r.run.celdim.cell[0][0], 51.0f);  // a second Acell is a map-file command
}

}  // namespace
}  // namespace zent

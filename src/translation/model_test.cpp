#include "translation/model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/cell.h"
#include "driver/test_support.h"
#include "geometry/matrix.h"
#include "translation/test_model.h"

namespace zent {
namespace {

using testing::set_cell_b;
using testing::TestRun;

// One PDB atom record in its fixed columns.
std::string pdb_line(const char* rec, int serial, const char* name, char alt, const char* res,
                     char chain, const char* resnum, double x, double y, double z, double b) {
  // The widths follow the reader's layout: name in columns 13-16, chain in 22, coordinates from
  // 31, B in 61-66. A line is 66 characters long while each value fits its field; a wider value
  // would push later fields out of their columns.
  char line[100];
  // The name is padded on the right only, so a caller who wants the usual leading blank must write
  // it, as in " CA".
  std::snprintf(line, sizeof line, "%-6s%5d %-4.4s%c%-4.4s%c%4.4s%c   %8.3f%8.3f%8.3f%6.2f%6.2f",
                rec, serial, name, alt, res, chain, resnum, ' ', x, y, z, 1.0, b);
  return line;
}

// Three of the six atom-like records survive. " HA" and "HB1" cover the two hydrogen spellings,
// and ANISOU fails the test on the first four characters, which HETATM passes as "HETA".
TEST(Model, PdbRecordsColumnsAndDefaults) {
  TestRun t;
  t.run.atmdat.bdefl = 30.0f;
  std::stringstream in;
  in << "REMARK a remark line that does not convert 1.0 x\n"
     << pdb_line("ATOM", 1, " N", ' ', "GLY", 'A', "1", 1.0, 2.0, 3.0, 20.0) << "\n"
     << pdb_line("ATOM", 2, " CA", 'B', "gly", 'A', "1", 3.0, 2.0, 3.0, 1.0) << "\n"
     << pdb_line("ATOM", 3, " HA", ' ', "GLY", 'A', "1", 9.0, 9.0, 9.0, 20.0) << "\n"
     << pdb_line("ATOM", 4, "HB1", ' ', "GLY", 'A', "1", 9.0, 9.0, 9.0, 20.0) << "\n"
     << pdb_line("HETATM", 5, "CA+2", ' ', "CA", ' ', "101", 2.0, 5.0, 3.0, 2.0) << "\n"
     << pdb_line("ANISOU", 6, "O", ' ', "HOH", 'W', "7", 9.0, 9.0, 9.0, 20.0) << "\n"
     << "TER\nEND\n";
  read_pdb(t.run, in, "test.pdb");
  const Atmdat& m = t.run.atmdat;
  // The mean is taken over kept atoms alone: x = (1 + 3 + 2) / 3 = 2 and y = (2 + 2 + 5) / 3 = 3.
  // A hydrogen at (9, 9, 9) slipping through would shift every coordinate below.
  ASSERT_EQ(m.natom, 3);
  // Centred on the mean (2, 3, 3).
  const float want[3][4] = {{-1, -1, 0, 20}, {1, -1, 0, 30}, {0, 2, 0, 30}};
  // The fourth value is B. The inputs 1.0 and 2.0 both become bdefl = 30, since the replacement
  // includes the limit 2.0 itself, while 20 is kept.
  for (int i = 0; i < 3; ++i)
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(m.atxyzb[i][c], want[i][c]) << i << " " << c;
  EXPECT_EQ(m.atname[0][0], "N   ");
  EXPECT_EQ(m.atname[1][0], "CA B");  // the alternate location in the 4th character
  EXPECT_EQ(m.atname[1][1], "GLY ");
  EXPECT_EQ(m.atname[2][0], "CA+2");
  // The number is written right-justified as " 101" and stored left-justified.
  EXPECT_EQ(m.atname[2][2], "101 ");
  EXPECT_EQ(m.atchn[0], 'A');
  EXPECT_EQ(m.atchn[2], ' ');
  const std::string prt = t.prt.str();
  EXPECT_NE(prt.find("Input coordinate file name   -- test.pdb"), std::string::npos);
  EXPECT_NE(prt.find("    3 atoms read in for model"), std::string::npos);
  EXPECT_NE(prt.find("Molecular center at       2.0000      3.0000      3.0000"),
            std::string::npos);

  // An overall B replaces every B; an empty file leaves no atom.
  TestRun t2;
  t2.run.atmdat.bover = 20.0f;
  std::stringstream in2(pdb_line("ATOM", 1, " C", ' ', "ALA", 'A', "1", 0, 0, 0, 55.0) + "\n");
  read_pdb(t2.run, in2, "x");
  EXPECT_FLOAT_EQ(t2.run.atmdat.atxyzb[0][3], 20.0f);
  // The same run is used again, so natom must fall from 1 to 0: a second read replaces the earlier
  // model and does not append to it.
  std::stringstream empty("HEADER nothing\n");
  read_pdb(t2.run, empty, "x");
  EXPECT_EQ(t2.run.atmdat.natom, 0);
}

// fatal leaves atminp by throwing RunEnd, so the message has to be in the log before the exception
// reaches the test.
TEST(Model, MissingModelFileIsFatalAndNamed) {
  TestRun t;
  t.run.pcrefi.modfil = "/nonexistent/model.pdb";
  EXPECT_THROW(atminp(t.run), RunEnd);
  EXPECT_NE(t.log.str().find("coordinate file /nonexistent/model.pdb"), std::string::npos);
}

// The archive's mmCIF form of a model gives the atom list of its PDB form: the same
// atoms kept (hydrogens and second alternate positions dropped), names, chains, residue
// numbers, coordinates and B values. A damaged mmCIF file is fatal and named.
TEST(Model, MmcifModelReadsAsItsPdbForm) {
  const std::string dir = std::string(ZENT_SOURCE_DIR) + "/tests/data/model/";
  TestRun pdb, cif;
  pdb.run.pcrefi.modfil = dir + "small.pdb";
  cif.run.pcrefi.modfil = dir + "small.cif";
  atminp(pdb.run);
  atminp(cif.run);
  const Atmdat& a = pdb.run.atmdat;
  const Atmdat& b = cif.run.atmdat;
  // Guards against a vacuous pass: two empty models would agree in everything that follows.
  ASSERT_GT(a.natom, 0);
  ASSERT_EQ(a.natom, b.natom);
  for (std::size_t i = 0; i < static_cast<std::size_t>(a.natom); ++i) {
    SCOPED_TRACE(i);
    // Both forms are centred on their own mean, so an atom kept in only one of them would show as
    // a shift of all coordinates as well as in the count.
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.atxyzb[i][c], b.atxyzb[i][c], 1e-3f);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(a.atname[i][c].view(), b.atname[i][c].view());
    EXPECT_EQ(a.atchn[i], b.atchn[i]);
  }
  const std::string bad = ::testing::TempDir() + "zent_bad_model.cif";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before atminp opens it. The open quote makes the conversion fail after the text has been
  // taken for mmCIF.
  std::ofstream(bad) << "data_x\nloop_\n_atom_site.id\n'unterminated\n";
  TestRun t;
  t.run.pcrefi.modfil = bad;
  EXPECT_THROW(atminp(t.run), RunEnd);
  EXPECT_NE(t.log.str().find("Error reading mmCIF atomic coordinate file " + bad),
            std::string::npos)
      << t.log.str();
}

// The stream form reads a model as the file form does, in either form; its messages
// name the name it is given.
TEST(Model, StreamFormReadsAsTheFileForm) {
  const std::string dir = std::string(ZENT_SOURCE_DIR) + "/tests/data/model/";
  for (const char* file : {"small.pdb", "small.cif"}) {
    SCOPED_TRACE(file);
    TestRun by_name, by_stream;
    by_name.run.pcrefi.modfil = dir + file;
    atminp(by_name.run);
    std::ifstream in(dir + file, std::ios::binary);
    atminp(by_stream.run, in, dir + file);
    EXPECT_EQ(by_stream.prt.str(), by_name.prt.str());
    EXPECT_EQ(by_stream.log.str(), by_name.log.str());
    ASSERT_EQ(by_stream.run.atmdat.natom, by_name.run.atmdat.natom);
    EXPECT_EQ(by_stream.run.atmdat.atxyzb, by_name.run.atmdat.atxyzb);
  }
  TestRun t;
  std::istringstream empty;
  EXPECT_THROW(atminp(t.run, empty, "given.pdb"), RunEnd);
  EXPECT_NE(t.log.str().find("No atom read from coordinate file given.pdb : no ATOM or HETATM"),
            std::string::npos)
      << t.log.str();
}

// A model file of either form, plain or compressed, that yields no atom stops the run
// with the file's name and the reason; a compressed model reads as the plain one.
TEST(Model, FileWithoutAtomsIsFatalWithTheReason) {
  const std::string dir = std::string(ZENT_SOURCE_DIR) + "/tests/data/model/";
  const std::string pdb = testing::read_file(dir + "small.pdb");
  const std::string cif = testing::read_file(dir + "small.cif");
  const std::string gz = testing::gzip_bytes(pdb);
  const std::string hydrogens =
      pdb_line("ATOM", 1, " H", ' ', "GLY", 'A', "1", 1.0, 2.0, 3.0, 20.0) + "\n" +
      pdb_line("ATOM", 2, "HA", ' ', "GLY", 'A', "1", 2.0, 2.0, 3.0, 20.0) + "\n";
  std::string binary(300, '\0');
  for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 37 % 256);
  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;  // nullptr: the atoms of small.pdb are read
  };
  const Case kCases[] = {
      {"model.pdb.gz", gz, nullptr},
      {"model.cif.gz", testing::gzip_bytes(cif), nullptr},
      {"junk.pdb.gz", testing::gzip_bytes("this is not a model\nat all\n"),
       "no ATOM or HETATM records"},
      {"short.pdb.gz", gz.substr(0, gz.size() / 2),
       "unreadable compression, the compressed data end early"},
      {"junk.bin", binary, "not a model (binary data, no ATOM or HETATM records)"},
      {"header.pdb", "HEADER    NOTHING\nREMARK   1 NO ATOMS\nEND\n", "no ATOM or HETATM records"},
      {"empty.pdb", "", "no ATOM or HETATM records"},
      {"hydrogens.pdb", hydrogens, "only hydrogen atoms"},
  };
  TestRun plain;
  plain.run.pcrefi.modfil = dir + "small.pdb";
  atminp(plain.run);
  const std::filesystem::path scratch = testing::scratch_folder("zent_model_files");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = (scratch / c.name).string();
    testing::write_bytes(path, c.bytes);
    TestRun t;
    t.run.pcrefi.modfil = path;
    if (!c.reason) {
      atminp(t.run);
      ASSERT_EQ(t.run.atmdat.natom, plain.run.atmdat.natom);
      for (std::size_t i = 0; i < static_cast<std::size_t>(t.run.atmdat.natom); ++i)
        for (int k = 0; k < 4; ++k)
          EXPECT_NEAR(t.run.atmdat.atxyzb[i][k], plain.run.atmdat.atxyzb[i][k], 1e-3f);
      continue;
    }
    EXPECT_THROW(atminp(t.run), RunEnd);
    const std::string want = " ATMINP> *Fatal* No atom read from coordinate file " + path + " : " +
                             c.reason + "\n PROGRAM ABORT\n";
    EXPECT_NE(t.log.str().find(want), std::string::npos) << t.log.str();
  }
  std::filesystem::remove_all(scratch);
}

// Values that the fixed PDB columns cannot hold reach the model from mmCIF as numbers:
// wide coordinates and residue numbers are kept, and a coordinate that no output column
// can hold, an integer beyond range or a file of unreadable records is a fatal naming
// what is wrong.
TEST(Model, WideValuesOfEitherForm) {
  auto cif = [](const std::vector<std::string>& rows) {
    std::string t =
        "data_t\nloop_\n_atom_site.group_PDB\n_atom_site.id\n_atom_site.type_symbol\n"
        "_atom_site.label_atom_id\n_atom_site.label_alt_id\n_atom_site.label_comp_id\n"
        "_atom_site.label_asym_id\n"
        "_atom_site.label_seq_id\n_atom_site.Cartn_x\n_atom_site.Cartn_y\n_atom_site.Cartn_z\n"
        "_atom_site.occupancy\n_atom_site.B_iso_or_equiv\n_atom_site.auth_seq_id\n"
        "_atom_site.auth_asym_id\n_atom_site.pdbx_PDB_model_num\n";
    for (const std::string& r : rows) t += r + "\n";
    return t;
  };
  auto row = [](int id, const std::string& seq, const std::string& x, const std::string& y) {
    return "ATOM " + std::to_string(id) + " C CA . ALA A 1 " + x + " " + y + " 3.0 1 20 " + seq +
           " A 1";
  };
  std::vector<std::string> negative;
  for (int i = 0; i < 50; ++i)
    negative.push_back(row(i + 1, std::to_string(-1000 - i), "1.0", "2.0"));
  std::string noise;
  for (int i = 0; i < 100001; ++i) noise += "ATOM  xxxxx\n";
  // x = 1.0E30 fits the eight columns of a PDB coordinate.
  std::string far_pdb = pdb_line("ATOM", 2, "CA", ' ', "ALA", 'A', "2", 1.0, 2.0, 3.0, 20.0);
  far_pdb.replace(30, 8, "  1.0E30");
  struct Case {
    const char* name;
    std::string bytes;
    int natom;            // atoms read, when the file is a model
    double x0;            // the first atom's x before centring, minus the mean
    const char* message;  // else the fatal message
  };
  const Case kCases[] = {
      {"wide.cif", cif({row(1, "1", "-1234.567", "2.0"), row(2, "2", "1.0", "2.0")}), 2,
       (-1234.567 - 1.0) / 2.0, nullptr},
      {"negative.cif", cif(negative), 50, 0.0, nullptr},
      {"bom.cif", "\xEF\xBB\xBF" + cif({row(1, "1", "1.0", "2.0"), row(2, "2", "3.0", "2.0")}), 2,
       -1.0, nullptr},
      {"far.cif", cif({row(1, "7", "1e10", "2.0"), row(2, "8", "1.0", "2.0")}), 0, 0.0,
       "Atom CA of residue ALA 7 in coordinate file"},
      {"serial.cif", cif({row(1, "99999999999", "1.0", "2.0")}), 0, 0.0,
       "the value 99999999999 of _atom_site.auth_seq_id is out of range"},
      {"far.pdb",
       pdb_line("ATOM", 1, "CA", ' ', "ALA", 'A', "1", 1.0, 2.0, 3.0, 20.0) + "\n" + far_pdb + "\n",
       0, 0.0, "Atom CA of residue ALA 2 in coordinate file"},
      {"noise.pdb", noise, 0, 0.0, "More than  100000 unreadable records in coordinate file"},
  };
  const std::filesystem::path scratch = testing::scratch_folder("zent_model_wide");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = (scratch / c.name).string();
    testing::write_bytes(path, c.bytes);
    TestRun t;
    t.run.pcrefi.modfil = path;
    if (!c.message) {
      ASSERT_NO_THROW(atminp(t.run)) << t.log.str();
      ASSERT_EQ(t.run.atmdat.natom, c.natom);
      EXPECT_NEAR(t.run.atmdat.atxyzb[0][0], c.x0, 1e-3);
      continue;
    }
    EXPECT_THROW(atminp(t.run), RunEnd);
    EXPECT_NE(t.log.str().find(c.message), std::string::npos) << t.log.str();
  }
  std::filesystem::remove_all(scratch);
}

TEST(Model, ScatteringTypesAndElectronCounts) {
  struct Case {
    const char* name;
    int type;
    float electrons;
  };
  const Case kCases[] = {
      {"C   ", 1, 6.00f},    {"CA  ", 1, 6.00f},    {"N   ", 2, 6.99f},    {"NA  ", 2, 6.99f},
      {"O   ", 3, 8.00f},    {"SG  ", 4, 16.00f},   {"P   ", 5, 15.00f},   {"CA+2", 6, 17.99f},
      {"MG  ", 7, 10.0f},    {"F   ", 8, 9.997f},   {"CL  ", 9, 17.991f},  {"BR  ", 10, 35.984f},
      {"I   ", 11, 53.995f}, {"FE  ", 12, 23.999f}, {"CU  ", 13, 27.002f}, {"ZN  ", 0, 0.0f},
      {" C  ", 0, 0.0f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scattering_type(c.name), c.type);
    // Type 0 has no row in the coefficient table, and form_factor indexes with t - 1, so it must
    // not be called for it.
    if (c.type > 0) {
      // At s = 0 every exponential is 1, so the result is the sum of the amplitudes and the
      // constant: for carbon 2.261 + 1.562 + 1.051 + 0.839 + 0.287 = 6.000. The tolerance covers
      // the rounding of the tables.
      EXPECT_NEAR(form_factor(c.type, 0.0f), c.electrons, 0.011f);
    }
  }
  // A B of 500 or more leaves the type alone.
  {
    TestRun tb;
    std::stringstream in(pdb_line("ATOM", 1, "O", ' ', "HOH", 'W', "1", 0, 0, 0, 650.0) + "\n");
    read_pdb(tb.run, in, "x");
    atmfff(tb.run);
    EXPECT_EQ(tb.run.atmdat.attyp[0], 3);
    EXPECT_FLOAT_EQ(tb.run.atmdat.atxyzb[0][3], 650.0f);
  }
  // A model without any typed atom has no density at all.
  TestRun t;
  std::stringstream in(pdb_line("ATOM", 1, "ZN", ' ', "ZN", 'A', "1", 0, 0, 0, 20) + "\n");
  read_pdb(t.run, in, "x");
  // read_pdb is given the name "x", but the fatal message of atmfff takes its name from modfil, so
  // that is set by hand.
  t.run.pcrefi.modfil = "zinc.pdb";
  EXPECT_THROW(atmfff(t.run), RunEnd);
  EXPECT_NE(t.log.str().find("Atom name <ZN  > is not in the atom type table"), std::string::npos);
  EXPECT_NE(t.log.str().find("zinc.pdb"), std::string::npos);
}

TEST(Model, SquaredLengthsInTheCellMetric) {
  // The right-angled cell checks the squared terms, e.g. (0.1, -0.2, 0.3) spans 2, -6 and 12 A,
  // giving 4 + 36 + 144 = 184. The oblique one brings in the cross terms, where mixed signs in the
  // vectors expose a wrong sign or a swapped angle.
  const float kCells[][6] = {{20, 30, 40, 90, 90, 90}, {30, 35, 40, 70, 100, 115}};
  const float kVec[][3] = {{0.1f, 0.0f, 0.0f}, {0.1f, -0.2f, 0.3f}, {-0.5f, 0.25f, 0.125f}};
  for (const auto& cell : kCells) {
    TestRun t;
    set_cell_b(t.run, cell);
    // Independent: the Cartesian vector from the orthogonalization matrix.
    float mo[3][3];
    const float* rc = &t.run.celdim.rcell[1][3];
    // A length does not depend on how the Cartesian axes are laid on the cell, so the choice of
    // convention here has no effect on the comparison.
    ASSERT_TRUE(ortho_matrix(cell, rc, "AXABZ", mo));
    for (const auto& d : kVec) {
      double len2 = 0.0;
      for (int r = 0; r < 3; ++r) {
        const double v = mo[r][0] * d[0] + mo[r][1] * d[1] + mo[r][2] * d[2];
        len2 += v * v;
      }
      float s = -1.0f;
      gtrdst(t.run, d, s, 2);
      EXPECT_NEAR(s, len2, 1e-4 * len2);
    }
  }
}

// The grid for a given largest index on every axis, with and without the GLTF sampling,
// and the B increment for a given resolution.
TEST(Model, GridSizesAndBIncrement) {
  struct Case {
    int m;
    bool gltf;
    float reshig;
    int n;
    float binc;
  };
  // For m = 7 at 3 points per index: 21 is made even, 22 has the factor 11, so 24 results. For m =
  // 11, 33 becomes 34 = 2 x 17 and then 36. binc is exp(3.1) / 2 + 2 = 13.1 for reshig 3, and
  // exp(8.1) / 2 + 2 is above the cap of 1000.
  const Case kCases[] = {
      {10, false, 3.0f, 30, 13.1f}, {10, true, 3.0f, 40, 13.1f}, {7, false, 8.0f, 24, 1000.0f},
      {11, false, 3.0f, 36, 13.1f}, {1, false, 3.0f, 4, 13.1f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.m);
    TestRun t;
    const float cell[6] = {50, 50, 50, 90, 90, 90};
    set_cell_b(t.run, cell);
    t.run.cntrol.lgltf = c.gltf ? 1 : 0;
    t.run.acryst.reshig = c.reshig;
    for (int a = 0; a < 3; ++a) {
      t.run.acryst.hklmin[a] = -c.m;
      t.run.acryst.hklmax[a] = c.m;
    }
    // The single term has k = l = 0, so the y and z sizes can come only from the index range set
    // above.
    t.run.memory.bigb = {{c.m, 0, 0, 1.0f, 0.0f}};
    t.run.bcryst.nbig = 1;
    inifft(t.run);
    EXPECT_EQ(t.run.fft3do.nxfft, c.n);
    EXPECT_EQ(t.run.fft3do.nzfft, c.n);
    // With exactly 2m points, the indices m and -m would share one slot.
    EXPECT_GT(t.run.fft3do.nxfft, 2 * c.m);
    EXPECT_NEAR(t.run.atmdat.binc, c.binc, 0.05f);
  }
}

// Folding to h >= 0, the positions in both layouts, the Friedel mate on h = 0, and a
// grid that holds the expanded terms even when the index range read was smaller.
TEST(Model, ReflectionTables) {
  TestRun t;
  const float cell[6] = {40, 40, 40, 90, 90, 90};
  set_cell_b(t.run, cell);
  t.run.acryst.reshig = 3.0f;
  for (int a = 0; a < 3; ++a) {
    t.run.acryst.hklmin[a] = -3;
    t.run.acryst.hklmax[a] = 3;
  }
  // The first term has to be folded, the second lies on h = 0 and needs a mate position, and the
  // third has k = 12, beyond the range of 3 set above.
  t.run.memory.bigb = {{-3, 2, 1, 1.0f, 0.0f}, {0, 2, 1, 1.0f, 0.0f}, {1, 12, 0, 1.0f, 0.0f}};
  t.run.bcryst.nbig = 3;
  inifft(t.run);
  const Fft3do& g = t.run.fft3do;
  EXPECT_EQ(g.mkfft, 12);
  EXPECT_GT(g.nyfft, 24);
  const BigTerm& f = t.run.memory.bigb[0];
  EXPECT_EQ(f.h, 3);
  EXPECT_EQ(f.k, -2);
  EXPECT_EQ(f.l, -1);
  const int nx = g.nxfft, ny = g.nyfft, nz = g.nzfft;
  const Memory& m = t.run.memory;
  // Negative indices wrap to the end of their axis: k = -2 goes to ny - 2 and l = -1 to nz - 1. On
  // a 10 x 36 x 10 grid this is 2 (3 + 10 (34 + 36 x 9)) + 1 = 7167, a 1-based position counted in
  // reals.
  EXPECT_EQ(m.ixcplx[0], 2 * (3 + nx * ((ny - 2) + ny * (nz - 1))) + 1);
  EXPECT_EQ(m.ixhalf[0], nx * ((ny - 2) + ny * (nz - 1)) + 6 + 1);
  // A mate has its own place among the terms with h >= 0 only when h = 0; elsewhere -1 marks that
  // there is none.
  EXPECT_EQ(m.ixmate[0], -1);
  EXPECT_EQ(m.ixmate[1], nx * ((ny - 2) + ny * (nz - 1)) + 1);
  // fscale = exp(binc s / 4) V / N with s = 1/d^2.
  const double s = (9.0 + 4.0 + 1.0) / 1600.0;
  const double want =
      std::exp(static_cast<double>(t.run.atmdat.binc) * s / 4.0) * 64000.0 / (double(nx) * ny * nz);
  EXPECT_NEAR(m.fscale[0], want, 1e-5 * want);
}

// The atom's Gaussians over its sphere: the per-axis products of a right-angled cell, and
// the values at the points of an oblique one, are exp(-k r^2) at the same points that
// for_each_point_near visits.
TEST(Model, GaussiansOfTheSphereAreTheLiteralExponentials) {
  const float kCells[][6] = {{22, 25, 28, 90, 90, 90}, {23, 26, 24, 78, 104, 95}};
  for (const auto& cell : kCells) {
    SCOPED_TRACE(cell[3]);
    TestRun t;
    set_cell_b(t.run, cell);
    std::stringstream in;
    in << pdb_line("ATOM", 1, "SG", ' ', "CYS", 'A', "1", 1.0, 2.0, 0.5, 12) << "\n";
    read_pdb(t.run, in, "x");
    atmfff(t.run);
    t.run.fft3do.nxfft = 48;
    t.run.fft3do.nyfft = 50;
    t.run.fft3do.nzfft = 54;
    const AtomGaussians ag = atom_gaussians(t.run, 0);
    const float x0[3] = {0.013f, 0.47f, 0.995f};
    std::vector<std::size_t> literal, factored;
    for_each_point_near(t.run, x0, ag.rcut,
                        [&](const float*, float, std::size_t at) { literal.push_back(at); });
    double worst = 0.0;
    for_each_gaussian_point(
        t.run, x0, ag, [&](const float*, float r2, std::size_t at, const double* e) {
          factored.push_back(at);
          for (int j = 0; j < 5; ++j) {
            const double want = std::exp(-static_cast<double>(ag.k[j]) * static_cast<double>(r2));
            worst = std::max(worst, std::fabs(e[j] - want) / std::max(want, 1e-30));
          }
        });
    EXPECT_EQ(factored, literal);
    EXPECT_GT(literal.size(), 300u);
    // r^2 itself is a 4-byte real: the exponentials agree to its rounding.
    EXPECT_LT(worst, 2e-5);
  }
}

// exp(-k r^2) at the grid point (of the grid n) whose 4-byte difference from the atom at
// x0 is d, with r^2 in double precision from the exact difference.
double exact_gaussian(const RunContext& run, const int n[3], const float x0[3], const float* d,
                      float k) {
  double e[3];
  for (int a = 0; a < 3; ++a) {
    const int i = nint((static_cast<double>(d[a]) + static_cast<double>(x0[a])) * n[a]);
    e[a] = static_cast<double>(i) / n[a] - static_cast<double>(x0[a]);
  }
  const float* g = run.celdim.dmetr[1];
  const double r2 =
      static_cast<double>(g[0]) * e[0] * e[0] + static_cast<double>(g[1]) * e[1] * e[1] +
      static_cast<double>(g[2]) * e[2] * e[2] + static_cast<double>(g[5]) * e[0] * e[1] +
      static_cast<double>(g[4]) * e[0] * e[2] + static_cast<double>(g[3]) * e[1] * e[2];
  return std::exp(-static_cast<double>(k) * r2);
}

// In an oblique cell (monoclinic, triclinic) an atom's Gaussians come from factors along
// the axes and their cross terms, not from an exponential at each point: each value is
// exp(-k r^2) at the exact grid point (r^2 in double precision) to a few parts in 1e14,
// and agrees with the literal form of 4-byte r^2 to its rounding; the density on the grid
// is the sum of those exponentials to a few units in the last place of its largest term
// (the terms of a type may nearly cancel). The points are those of for_each_point_near.
// An atom whose exponents over its box leave the range of the factors takes the
// exponential at each point instead, with the same values.
TEST(Model, ObliqueGaussiansAreTheExponentialAtEachPoint) {
  struct Case {
    const char* name;
    float cell[6];
    const char* atom;
    double b;
    float x0[3];
  };
  const Case kCases[] = {
      {"monoclinic, S", {31, 27, 35, 90, 110, 90}, "SG", 12, {0.013f, 0.47f, 0.995f}},
      {"monoclinic, N", {31, 27, 35, 90, 110, 90}, "N", 40, {0.5f, 0.002f, 0.31f}},
      {"triclinic, S", {23, 26, 24, 70, 100, 115}, "SG", 12, {0.013f, 0.47f, 0.995f}},
      {"triclinic, O", {23, 26, 24, 70, 100, 115}, "O", 25, {0.97f, 0.99f, 0.01f}},
  };
  const int n[3] = {48, 40, 54};
  const std::size_t npt = static_cast<std::size_t>(n[0] * n[1] * n[2]);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TestRun t;
    set_cell_b(t.run, c.cell);
    std::stringstream in;
    in << pdb_line("ATOM", 1, c.atom, ' ', "CYS", 'A', "1", 1.0, 2.0, 0.5, c.b) << "\n";
    read_pdb(t.run, in, "x");
    atmfff(t.run);
    t.run.fft3do.nxfft = n[0];
    t.run.fft3do.nyfft = n[1];
    t.run.fft3do.nzfft = n[2];
    const AtomGaussians ag = atom_gaussians(t.run, 0);
    std::vector<std::size_t> literal, factored;
    std::vector<float> want(2 * npt, 0.0f), biggest(2 * npt, 0.0f);
    for_each_point_near(t.run, c.x0, ag.rcut, [&](const float* d, float, std::size_t at) {
      literal.push_back(at);
      float v = 0.0f;
      for (int j = 0; j < 5; ++j) {
        const float term = ag.a[j] * static_cast<float>(exact_gaussian(t.run, n, c.x0, d, ag.k[j]));
        v += term;
        biggest[2 * at] = std::max(biggest[2 * at], std::fabs(term));
      }
      want[2 * at] += v;
    });
    double worst = 0.0, worst_rough = 0.0;
    for_each_gaussian_point(t.run, c.x0, ag,
                            [&](const float* d, float r2, std::size_t at, const double* e) {
                              factored.push_back(at);
                              for (int j = 0; j < 5; ++j) {
                                const double w = exact_gaussian(t.run, n, c.x0, d, ag.k[j]);
                                worst = std::max(worst, std::fabs(e[j] - w) / w);
                                const double wr = std::exp(-static_cast<double>(ag.k[j] * r2));
                                worst_rough = std::max(worst_rough, std::fabs(e[j] - wr) / wr);
                              }
                            });
    EXPECT_EQ(factored, literal);
    EXPECT_GT(literal.size(), 100u);
    EXPECT_LT(worst, 1e-13);
    EXPECT_LT(worst_rough, 2e-5);  // the literal form's r^2 is a 4-byte real

    std::vector<float> grid(2 * npt, 0.0f);
    atmrho(t.run, 1, c.x0, grid);
    double most = 0.0;  // in units in the last place of the largest term
    for (std::size_t i = 0; i < npt; ++i)
      if (biggest[2 * i] > 0.0f)
        most = std::max(
            most, std::fabs(static_cast<double>(grid[2 * i] - want[2 * i])) /
                      static_cast<double>(std::nextafter(biggest[2 * i], 1e30f) - biggest[2 * i]));
    EXPECT_LE(most, 4.0);
  }

  // A wide atom on a fine grid: exponents beyond the range of the factors.
  TestRun t;
  const float cell[6] = {23, 26, 24, 70, 100, 115};
  set_cell_b(t.run, cell);
  t.run.fft3do.nxfft = n[0];
  t.run.fft3do.nyfft = n[1];
  t.run.fft3do.nzfft = n[2];
  const AtomGaussians wide{{1.0f, 2.0f, 0.5f, 0.25f, -0.1f}, {9.0f, 3.0f, 1.0f, 0.4f, 0.1f}, 9.0f};
  const float x0[3] = {0.3f, 0.6f, 0.2f};
  GaussianTables tables;
  tables.build(t.run.celdim.dmetr[1], wide, sphere_box(t.run, x0, wide.rcut), x0);
  EXPECT_TRUE(tables.direct());
  double worst = 0.0;
  std::size_t points = 0;
  for_each_gaussian_point(t.run, x0, wide,
                          [&](const float* d, float, std::size_t, const double* e) {
                            ++points;
                            for (int j = 0; j < 5; ++j) {
                              const double w = exact_gaussian(t.run, n, x0, d, wide.k[j]);
                              worst = std::max(worst, std::fabs(e[j] - w) / std::max(w, 1e-300));
                            }
                          });
  EXPECT_GT(points, 1000u);
  EXPECT_LT(worst, 1e-11);  // exponents up to 700: the rounding of r^2 grows with them
}

// Structure factors through the density and the FFT against a direct summation of the
// same form factors, F(h) = sum f(s) exp(-B s^2) exp(2 pi i h.x), in an orthogonal and
// an oblique cell.
TEST(Model, StructureFactorsMatchDirectSummation) {
  struct Atom {
    const char* name;
    double x, y, z, b;
  };
  const Atom kAtoms[] = {
      {"N", 1.0, 2.0, 0.5, 15},   {"CA", 2.4, 2.1, 0.9, 18},   {"C", 3.0, 3.5, 1.2, 20},
      {"O", 2.5, 4.5, 0.7, 25},   {"CB", 3.0, 1.0, 1.9, 22},   {"SG", 4.6, 1.2, 2.4, 30},
      {"P", -1.5, 0.3, -2.0, 40}, {"FE", -3.0, -2.0, 1.0, 12},
  };
  const float kCells[][6] = {{22, 25, 28, 90, 90, 90}, {23, 26, 24, 78, 104, 95}};
  for (const auto& cell : kCells) {
    SCOPED_TRACE(cell[3]);
    TestRun t;
    set_cell_b(t.run, cell);
    std::stringstream in;
    int serial = 0;
    for (const Atom& a : kAtoms)
      in << pdb_line("ATOM", ++serial, a.name, ' ', "ALA", 'A', "1", a.x, a.y, a.z, a.b) << "\n";
    read_pdb(t.run, in, "x");
    atmfff(t.run);
    // Every index to 3 A in the Friedel half h >= 0 (some written as their mates).
    t.run.acryst.reshig = 3.0f;
    std::vector<BigTerm>& big = t.run.memory.bigb;
    // An index cannot exceed axis length over resolution, e.g. 28 / 3 = 9.3 along the longest
    // axis, so these bounds hold every term to 3 A in both cells.
    for (int h = -8; h <= 8; ++h)
      for (int k = -9; k <= 9; ++k)
        for (int l = -10; l <= 10; ++l) {
          // F(000) is the sum of all electrons; it would dominate fmax and leave few terms above
          // the phase threshold below.
          if (h == 0 && k == 0 && l == 0) continue;
          if (h < 0 && (h + k + l) % 3 != 0) continue;  // a few negative h for the folding
          float s = 0.0f;
          gtresl(t.run, h, k, l, s, 2);
          if (s > 1.0f / 9.0f) continue;
          big.push_back({h, k, l, 1.0f, 0.0f});
          for (int a = 0; a < 3; ++a) {
            const int v[3] = {h, k, l};
            t.run.acryst.hklmin[a] = std::min(t.run.acryst.hklmin[a], v[a]);
            t.run.acryst.hklmax[a] = std::max(t.run.acryst.hklmax[a], v[a]);
          }
        }
    t.run.bcryst.nbig = static_cast<int>(big.size());
    inifft(t.run);
    // bdeort takes Cartesian to fractional coordinates of crystal B, so the model keeps its
    // orientation and is only moved by shift.
    const float(*w)[3] = t.run.miscel.bdeort;
    // The shift tests the phases and the wrapping at the cell edge. With y along the 25 A axis, FE
    // is centred at y = -3.575 A, so its fraction is -0.143 + 0.1 = -0.043, and its density must
    // go in at 0.957.
    const float shift[3] = {0.3f, 0.1f, 0.2f};
    std::vector<float> grid;
    std::vector<std::complex<float>> fc;
    model_fc(t.run, w, shift, grid, fc);

    // The direct sum in double precision with the reciprocal metric formed here.
    const Atmdat& m = t.run.atmdat;
    double num = 0.0, den = 0.0, worst_phase = 0.0, fmax = 0.0;
    std::vector<std::complex<double>> fd(big.size());
    for (std::size_t i = 0; i < big.size(); ++i) {
      // inifft has already folded this list, so its indices are those fc[i] was computed for,
      // including the terms entered with negative h.
      const BigTerm& r = big[i];
      float s2f = 0.0f;
      gtresl(t.run, r.h, r.k, r.l, s2f, 2);
      const double s2 = static_cast<double>(s2f) / 4.0;  // (sin(theta)/lambda)^2
      std::complex<double> f = 0.0;
      for (int a = 0; a < m.natom; ++a) {
        const auto& p = m.atxyzb[a];
        double x[3];
        for (int c = 0; c < 3; ++c)
          x[c] = w[c][0] * p[0] + w[c][1] * p[1] + w[c][2] * p[2] + shift[c];
        // The plain B is used here, without binc. Agreement therefore also shows that fscale
        // removes the extra blurring put into the density.
        const double ff =
            static_cast<double>(form_factor(m.attyp[a], static_cast<float>(std::sqrt(s2)))) *
            std::exp(-static_cast<double>(p[3]) * s2);
        const double ph = 2.0 * std::numbers::pi * (r.h * x[0] + r.k * x[1] + r.l * x[2]);
        f += ff * std::complex<double>(std::cos(ph), std::sin(ph));
      }
      fd[i] = f;
      fmax = std::max(fmax, std::abs(f));
    }
    for (std::size_t i = 0; i < big.size(); ++i) {
      const double a = std::abs(fd[i]);
      num += std::abs(std::abs(std::complex<double>(fc[i])) - a);
      den += a;
      // The phase of a weak term turns by a large angle for a tiny absolute error, so only strong
      // terms are judged.
      if (a > 0.3 * fmax) {
        // The argument of the quotient is already the difference taken into -180 to 180 degrees,
        // so phases of 359 and 1 count as 2 apart.
        const double dp = std::abs(std::arg(std::complex<double>(fc[i]) / fd[i]));
        worst_phase = std::max(worst_phase, dp * 180.0 / std::numbers::pi);
      }
    }
    const double rfac = num / den;
    EXPECT_LT(rfac, 0.02);
    EXPECT_LT(worst_phase, 3.0);
    RecordProperty("rfactor", std::to_string(rfac));
    RecordProperty("worst_phase", std::to_string(worst_phase));
  }
}

}  // namespace
}  // namespace zent

namespace zent {
namespace {

// A second opinion: the same atoms (given by fractional coordinates) computed by gemmi
// with its own form factors (tools/sfcalc_gemmi.py). The two tables of form factors
// differ slightly; the agreement reached is R = 0.005 and phases within 2 degrees.
TEST(Model, StructureFactorsAgreeWithGemmi) {
  std::ifstream in(std::string(ZENT_SOURCE_DIR) + "/tests/data/model/sf_gemmi.txt");
  ASSERT_TRUE(in) << "tests/data/model/sf_gemmi.txt";
  struct Atom {
    const char* name;
    float x, y, z, b;
  };
  const Atom kAtoms[] = {{"N", 0.10f, 0.20f, 0.30f, 15}, {"C", 0.15f, 0.22f, 0.33f, 18},
                         {"C", 0.19f, 0.28f, 0.35f, 20}, {"O", 0.17f, 0.33f, 0.31f, 25},
                         {"C", 0.20f, 0.16f, 0.38f, 22}, {"S", 0.27f, 0.17f, 0.40f, 30},
                         {"P", 0.02f, 0.05f, 0.22f, 40}, {"O", 0.31f, 0.40f, 0.12f, 12}};
  std::string line;
  // Reads the first cell line ahead of the loop. The reflection loop below stops on the next line
  // starting with "CELL" and leaves it in line, where the second pass picks it up.
  std::getline(in, line);
  for (int c = 0; c < 2; ++c) {
    std::istringstream head(line.substr(5));
    float cell[6];
    for (float& v : cell) head >> v;
    SCOPED_TRACE(cell[3]);
    TestRun t;
    RunContext& run = t.run;
    set_cell_b(run, cell);
    Mat3 ortho;
    // The atoms are given as fractions but stored as Cartesian, so the inverse of bdeort converts
    // them here and model_fc undoes it with bdeort itself.
    matinv(run, run.miscel.bdeort, ortho);
    Atmdat& m = run.atmdat;
    for (const Atom& a : kAtoms) {
      const float f[3] = {a.x, a.y, a.z};
      std::array<float, 4> p{0, 0, 0, a.b};
      for (int i = 0; i < 3; ++i)
        p[i] = ortho[i][0] * f[0] + ortho[i][1] * f[1] + ortho[i][2] * f[2];
      // Pushed directly, the atoms are not centred as read_pdb would do; with the zero shift below
      // they keep the fractional positions listed above.
      m.atxyzb.push_back(p);
      m.atname.push_back({Text<4>(a.name), Text<4>("UNK"), Text<4>("1")});
      m.atchn.push_back('A');
      m.aticod.push_back(' ');
    }
    // atmfff and model_fc loop up to natom, not to the size of the lists, so without this line the
    // model would count as empty.
    m.natom = static_cast<int>(m.atxyzb.size());
    atmfff(run);
    std::vector<std::complex<double>> ref;
    std::vector<BigTerm>& big = run.memory.bigb;
    while (std::getline(in, line) && line.rfind("CELL", 0) != 0) {
      std::istringstream r(line);
      int h, k, l;
      double f, phi;
      r >> h >> k >> l >> f >> phi;
      big.push_back({h, k, l, 1.0f, 0.0f});
      // ref and big must stay parallel. ref is not folded, so the file's terms need h >= 0: inifft
      // would turn a negative one into its mate, whose phase has the opposite sign.
      ref.push_back(std::polar(f, phi * std::numbers::pi / 180.0));
      for (int a = 0; a < 3; ++a) {
        const int v[3] = {h, k, l};
        run.acryst.hklmin[a] = std::min(run.acryst.hklmin[a], v[a]);
        run.acryst.hklmax[a] = std::max(run.acryst.hklmax[a], v[a]);
      }
    }
    run.bcryst.nbig = static_cast<int>(big.size());
    // Sets binc only; which terms are compared is decided by the file.
    run.acryst.reshig = 3.0f;
    inifft(run);
    const float zero[3] = {0, 0, 0};
    std::vector<float> grid;
    std::vector<std::complex<float>> fc;
    model_fc(run, run.miscel.bdeort, zero, grid, fc);
    double num = 0.0, den = 0.0, fmax = 0.0, worst = 0.0;
    for (const auto& f : ref) fmax = std::max(fmax, std::abs(f));
    for (std::size_t i = 0; i < ref.size(); ++i) {
      const double a = std::abs(ref[i]);
      num += std::abs(std::abs(std::complex<double>(fc[i])) - a);
      den += a;
      if (a > 0.3 * fmax)
        worst = std::max(worst, std::abs(std::arg(std::complex<double>(fc[i]) / ref[i])) * 180.0 /
                                    std::numbers::pi);
    }
    RecordProperty("rfactor_gemmi", std::to_string(num / den));
    // The limits leave room for the difference between the two form factor tables, while an error
    // in scale, index or sign convention would go far beyond them.
    EXPECT_LT(num / den, 0.02);
    EXPECT_LT(worst, 3.0);
  }
}

}  // namespace
}  // namespace zent

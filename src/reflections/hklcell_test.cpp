#include "reflections/hklcell.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "crystal/spgtab.h"
#include "driver/test_support.h"

namespace zent {
namespace {

namespace fs = std::filesystem;
using testing::lines_of;
using testing::read_file;
using testing::run_zent;

const fs::path kCaseDir = fs::path(ZENT_SOURCE_DIR) / "tests/e2e/cases";
const fs::path kMtz = kCaseDir / "mtz_self/p212121.mtz";
const fs::path kCif = kCaseDir / "mmcif_self/p212121.cif";

const char* const kSearch =
    "RESO 10 4\nRADI 15\nSANG P\nSLIM 1 0 90 10\nSLIM 2 0 90 10\nSLIM 3 180 180 0\nPEAK 3 10\n";

// A folder for the runs of one test, with the two structured files and an mmCIF copy
// whose space group is `group` (empty: none).
struct Folder {
  fs::path dir;
  explicit Folder(const std::string& name) : dir(testing::scratch_folder(name)) {
    fs::copy_file(kMtz, dir / "native.mtz");
    fs::copy_file(kCif, dir / "native.cif");
  }
  ~Folder() { fs::remove_all(dir); }
  void cif_with_group(const std::string& file, const std::string& group) const {
    std::string text = read_file(kCif);
    const std::string item = "_symmetry.space_group_name_H-M 'P 21 21 21'\n";
    const std::size_t at = text.find(item);
    text.replace(at, item.size(),
                 group.empty() ? "" : "_symmetry.space_group_name_H-M '" + group + "'\n");
    std::ofstream(dir / file) << text;
  }
  // Runs the commands; the exit status, the log and the listing.
  int run(const std::string& commands, std::string& log, std::string& prt) const {
    std::ofstream(dir / "input.cmd") << commands << "STOP\n";
    const int status = run_zent(dir);
    log = read_file(dir / "zent.log");
    prt = read_file(dir / "zent.prt");
    return status;
  }
};

// The page headers carry the time of the run; the command listing what was typed.
std::string report_of(const std::string& prt) {
  static const std::regex stamp("[ 0-9][0-9]-[A-Z][a-z][a-z]-[0-9][0-9] [0-9:]{8}");
  const std::string body = prt.substr(0, prt.find("Listing of input commands"));
  return std::regex_replace(body, stamp, "DD-MMM-YY HH:MM:SS");
}

// The log without the echo of the commands and without the lines that say what a file
// gave.
std::string messages_of(const std::string& log) {
  std::string out;
  for (const std::string& l : lines_of(log))
    if (l.rfind(" PARSER> ", 0) != 0 && l.find(" taken from ") == std::string::npos)
      out += l + "\n";
  return out;
}

TEST(HklCell, HeadersOfTheStructuredFiles) {
  struct Case {
    fs::path file;
    HklFormat format;
  };
  for (const Case& c : {Case{kMtz, HklFormat::kMtz}, Case{kCif, HklFormat::kMmcif}}) {
    SCOPED_TRACE(c.file.string());
    const HklHeader h = read_hkl_header(read_file(c.file), c.format);
    ASSERT_TRUE(h.has_cell);
    const double want[6] = {30, 35, 40, 90, 90, 90};
    for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(h.cell[i], want[i]);
    EXPECT_EQ(h.symmetry, "P 21 21 21");
    EXPECT_EQ(table_group_of(h.ops), 19);
  }
  const std::optional<HklHeader> calc = hkl_file_header((kCaseDir / "fc_cross/b.mtz").string());
  ASSERT_TRUE(calc);
  EXPECT_EQ(calc->symmetry, "P 21 21 21");
  EXPECT_EQ(table_group_of(calc->ops), 19);
  EXPECT_DOUBLE_EQ(calc->cell[1], 55.0);
  // A text file, a missing file and a damaged one have no header to give.
  EXPECT_FALSE(hkl_file_header((kCaseDir / "self_search/p212121.hkl").string()));
  EXPECT_FALSE(hkl_file_header("/nonexistent/native.mtz"));
}

// A self-rotation search of an MTZ or mmCIF file without cell and space-group commands
// gives the listing of the search with them, to the last digit; the log says where the
// two came from.
TEST(HklCell, CellAndGroupFromTheFileGiveTheSameSearch) {
  const Folder f("zent_hklcell_same");
  for (const char* file : {"native.mtz", "native.cif"}) {
    SCOPED_TRACE(file);
    const std::string data = std::string("AOBS ") + file + "\n" + kSearch;
    std::string log[2], prt[2];
    ASSERT_EQ(f.run("ACEL 30 35 40\nASYM P212121\n" + data, log[0], prt[0]), 0) << log[0];
    ASSERT_EQ(f.run(data, log[1], prt[1]), 0) << log[1];
    EXPECT_EQ(report_of(prt[0]), report_of(prt[1]));
    EXPECT_EQ(messages_of(log[0]), messages_of(log[1]));
    EXPECT_NE(prt[1].find("Space Group Symbol : P212121"), std::string::npos);
    const std::string cell = std::string(" CHEKIN> Cell of crystal A taken from ") + file +
                             " :   30.000   35.000   40.000   90.000   90.000   90.000\n";
    const std::string group = std::string(" CHEKIN> Space group of crystal A taken from ") + file +
                              " : P 21 21 21 (P212121, number  19)\n";
    EXPECT_NE(log[1].find(cell), std::string::npos) << log[1];
    EXPECT_NE(log[1].find(group), std::string::npos) << log[1];
    EXPECT_EQ(log[0].find(" taken from "), std::string::npos);
  }
}

// Given values are compared with the file's: a cell edge or angle off by more than 0.5 %
// and a space group with other operations are warnings, and the run goes on with them.
TEST(HklCell, GivenCellAndGroupAreComparedWithTheFile) {
  const Folder f("zent_hklcell_compare");
  const std::string cell_warning =
      " CHEKIN> *Warning* Cell of crystal A differs from the cell in native.mtz by more than "
      "0.5 %\n";
  const std::string p21 =
      " CHEKIN> *Warning* Space group of crystal A (P21) differs from the space group P 21 21 21 "
      "in native.mtz\n";
  struct Case {
    std::string commands;
    std::string warning;  // empty: none
  };
  const Case kCases[] = {
      {"ACEL 30.6 35 40\nASYM P212121\n", cell_warning +
                                              " CHEKIN>   given    30.600   35.000   40.000   "
                                              "90.000   90.000   90.000\n CHEKIN>   file     "
                                              "30.000   35.000   40.000   90.000   90.000   "
                                              "90.000\n"},
      {"ACEL 30 35 40 90 90 91.8\n", cell_warning},
      {"ACEL 30 35 39.2\n", cell_warning},
      {"ACEL 30.1 35 40 90 90 90.4\nASYM 19\n", ""},
      {"ASYM P21\n", p21},
      {"ASYM 18\n",
       " CHEKIN> *Warning* Space group of crystal A (number 18) differs from the space group "
       "P 21 21 21 in native.mtz\n"},
      {"ASYM X,Y,Z\nASYM -X+1/2,-Y,Z+1/2\nASYM -X,Y+1/2,-Z+1/2\nASYM X+1/2,-Y+1/2,-Z\n", ""},
      {"ASYM X,Y,Z\nASYM -X,Y+1/2,-Z\n",
       " CHEKIN> *Warning* Space group of crystal A (operator cards) differs from the space "
       "group P 21 21 21 in native.mtz\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.commands);
    std::string log, prt;
    EXPECT_EQ(f.run(c.commands + "AOBS native.mtz\n" + kSearch, log, prt), 0) << log;
    if (c.warning.empty())
      EXPECT_EQ(log.find(" CHEKIN> *Warning*"), std::string::npos) << log;
    else
      EXPECT_NE(log.find(c.warning), std::string::npos) << log;
  }
  // Crystal B of a cross search and an mmCIF file are compared in the same way.
  std::string log, prt;
  f.run("AOBS native.mtz\nBOBS native.cif\nBCEL 30 35.8 40\nBSYM P21\nCROS T\n" +
            std::string(kSearch),
        log, prt);
  EXPECT_NE(log.find(" CHEKIN> *Warning* Cell of crystal B differs from the cell in native.cif "
                     "by more than 0.5 %\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" CHEKIN> *Warning* Space group of crystal B (P21) differs from the space "
                     "group P 21 21 21 in native.cif\n"),
            std::string::npos)
      << log;
}

// The group of a file that the program will use must be one of the table's, in the
// table's setting; another one stops the run naming it and the file. Given symmetry
// commands take its place.
TEST(HklCell, GroupOutsideTheTableIsFatal) {
  const Folder f("zent_hklcell_fatal");
  struct Case {
    const char* group;
    const char* commands;
    int status;
    const char* message;
  };
  const Case kCases[] = {
      {"P 1 1 21", "", 1,
       " CHEKIN> *Fatal* Space group P 1 1 21 of A crystal reflection file other.cif is not a "
       "group of the built-in table"},
      {"P -1", "", 1, " CHEKIN> *Fatal* Space group P -1 of A crystal reflection file other.cif"},
      {"Q 42", "", 1, " CHEKIN> *Fatal* Space group Q 42 of A crystal reflection file other.cif"},
      {"P 1 1 21", "ASYM P212121\n", 0,
       " CHEKIN> *Warning* Space group of crystal A (P212121) differs from the space group "
       "P 1 1 21 in other.cif\n"},
      {"", "", 0, " CHEKIN> No Symmetry Cards found, Default to P1\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.group);
    f.cif_with_group("other.cif", c.group);
    std::string log, prt;
    EXPECT_EQ(f.run(std::string(c.commands) + "AOBS other.cif\n" + kSearch, log, prt), c.status)
        << log;
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace zent

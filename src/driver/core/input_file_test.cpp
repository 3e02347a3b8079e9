/*
 * Checks that gzip-compressed input is read as the file it was made from, first at the reading
 * functions, then through whole runs of the program. The first test writes byte strings to a
 * scratch file and compares the content, or the InputFileError, that comes back. The next two run
 * the program on a plain and on a compressed copy and compare the output once masked has levelled
 * file names and time stamps. The last hands over compressed data that no reader can use and
 * expects a fatal end.
 */
#include "driver/core/input_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "driver/test_support.h"

namespace zent {
namespace {

namespace fs = std::filesystem;
using testing::gzip_bytes;
using testing::read_file;
using testing::run_zent;
using testing::write_bytes;

TEST(InputFile, InflatesWhatIsCompressed) {
  const std::string text = "   1   2   3  100.00    5.00\n   2   0   1   50.00    4.00\n";
  const std::string gz = gzip_bytes(text);
  std::string flipped = gz;
  // The XOR with 0x55 turns over four bits, so the byte is sure to differ. Whether inflate then
  // meets an invalid code or a checksum that disagrees, gunzip reports damaged data.
  flipped[gz.size() / 2] = static_cast<char>(flipped[gz.size() / 2] ^ 0x55);
  struct Case {
    const char* what;
    std::string bytes;
    std::string want;    // the content read
    // Null marks a case that must read well; otherwise it is a part of the expected `why`,
    // searched for rather than compared whole, since zlib's own words may follow in it.
    const char* damage;  // or the reason it cannot be read
  };
  // Cutting 9 bytes takes the 8-byte trailer (checksum and length) and the last byte of the
  // deflate data, so the input runs out before the stream ends. The two magic bytes alone satisfy
  // is_gzip and end the same way, while the empty file is too short for it and passes as plain
  // text.
  const Case kCases[] = {
      {"plain text", text, text, nullptr},
      {"empty file", "", "", nullptr},
      {"one gzip member", gz, text, nullptr},
      {"two members one after the other", gz + gzip_bytes("more\n"), text + "more\n", nullptr},
      {"zeros padding the file", gz + std::string(512, '\0'), text, nullptr},
      {"cut short", gz.substr(0, gz.size() - 9), "", "the compressed data end early"},
      {"the magic bytes alone", gz.substr(0, 2), "", "the compressed data end early"},
      {"a damaged byte", flipped, "", "damaged compressed data"},
      {"other data after the stream", gz + "trailing words", "",
       "data after the end of the compressed stream"},
  };
  const fs::path dir = testing::scratch_folder("zent_input_file");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // The name ends in .gz even for the plain and the empty case, which shows that the bytes
    // decide and not the extension.
    const fs::path p = dir / "data.gz";
    write_bytes(p, c.bytes);
    if (!c.damage) {
      EXPECT_EQ(read_input_file(p.string()), c.want);
      const std::unique_ptr<std::istream> in = open_input(p.string());
      std::string all{std::istreambuf_iterator<char>(*in), {}};
      EXPECT_EQ(all, c.want);
      continue;
    }
    try {
      read_input_file(p.string());
      // Reached only when nothing was thrown; without it a damaged file that reads without
      // complaint would pass the test.
      ADD_FAILURE() << "read";
    } catch (const InputFileError& e) {
      EXPECT_EQ(e.kind, InputFileError::kCompression);
      EXPECT_NE(e.why.find(c.damage), std::string::npos) << e.why;
    }
  }
  // A file that is not there, and a folder, do not open.
  for (const fs::path& p : {dir / "missing.gz", dir}) {
    // The folder must still exist here, so it is removed only after this loop. read_input_file
    // asks for a directory before it opens the path, which gives both names the same kind of
    // error.
    SCOPED_TRACE(p.string());
    try {
      read_input_file(p.string());
      ADD_FAILURE() << "read";
    } catch (const InputFileError& e) {
      EXPECT_EQ(e.kind, InputFileError::kOpen);
    }
  }
  fs::remove_all(dir);
}

// The page headers carry the date and time of the run.
std::string masked(std::string text, const std::string& packed, const std::string& plain) {
  // Matches stamps such as " 5-Mar-24 09:07:31", with the day padded by a blank; the replacement
  // has the same 18 characters, so columns do not shift.
  static const std::regex stamp("[ 0-9][0-9]-[A-Z][a-z][a-z]-[0-9][0-9] [0-9:]{8}");
  // The search resumes at the replaced spot without stepping past it, so `plain` must not contain
  // `packed`, or the loop would not end.
  for (std::size_t p = text.find(packed); p != std::string::npos; p = text.find(packed, p))
    text.replace(p, packed.size(), plain);
  return std::regex_replace(text, stamp, "DD-MMM-YY HH:MM:SS");
}

// Every reader of outside data takes a gzip-compressed file for the file itself: the same
// run with the compressed copy gives the same log and the same listing, but for the name.
TEST(InputFile, CompressedFilesGiveTheSameRuns) {
  const fs::path cases = fs::path(ZENT_SOURCE_DIR) / "tests/e2e/cases";
  const fs::path models = fs::path(ZENT_SOURCE_DIR) / "tests/data/model";
  // Holds no cell or space group: the text file's case puts ACEL and ASYM in front, while the MTZ
  // and mmCIF cases leave them to the file.
  const std::string self =
      "RESO 10 4\nRADI 15\nSANG P\nSLIM 1 0 90 30\nSLIM 2 0 90 30\nSLIM 3 180 180 0\n";
  const std::string p1pc =
      "ACEL 40 45 50 90 90 90\nASYM P1\nAOBS a.hkl\nBCEL 44 42 48 90 90 90\nBSYM P1\n"
      "BOBS b.hkl\nCROS T\nRESO 10 4\nRADI 15\nSANG P\nSLIM 1 30 35 5\nSLIM 2 55 60 5\n"
      "SLIM 3 25 25 0\nPEAK 1 1\nP1PC 1 2 1.0\n";
  struct Case {
    const char* what;
    fs::path file;                 // the file read, compressed for the second run
    std::string packed;            // the compressed copy's name
    std::string commands;          // "@" stands for the file's name
    std::vector<fs::path> others;  // further files of the run
  };
  const Case kCases[] = {
      {"reflection text file",
       cases / "self_search/p212121.hkl",
       "p212121.hkl.gz",
       "ACEL 30 35 40\nASYM P212121\nAOBS @\n" + self,
       {}},
      {"MTZ file, cell and space group from its header",
       cases / "mtz_self/p212121.mtz",
       "p212121.mtz.gz",
       "AOBS @\nAFOR FP SIGFP\n" + self,
       {}},
      {"structure-factor mmCIF file",
       cases / "mmcif_self/p212121.cif",
       "p212121.cif.gz",
       "AOBS @\n" + self,
       {}},
      {"mmCIF model",
       models / "small.cif",
       "small.cif.gz",
       p1pc + "COOR IN @\n",
       {cases / "p1pc_cross/a.hkl", cases / "p1pc_cross/b.hkl"}},
      {"PDB model",
       models / "small.pdb",
       "small.pdb.gz",
       p1pc + "COOR IN @\n",
       {cases / "p1pc_cross/a.hkl", cases / "p1pc_cross/b.hkl"}},
      {"map file read by PEAK",
       cases / "peak_map_self/selfrot.map",
       "selfrot.map.gz",
       "PEAK 3.0 12 @\n",
       {}},
      // ORBA keeps its eight upper-case characters: the content, not the name, tells.
      {"ORBA map",
       cases / "orba_map/SELF.ORB",
       "SELF.GZ",
       "ORBA @\nSLIM 1 0 180 30\nSLIM 2 0 90 30\nSLIM 3 0 180 60\nPEAK 4.0 5\n",
       {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = testing::scratch_folder("zent_compressed_runs");
    for (const fs::path& o : c.others) fs::copy_file(o, dir / o.filename());
    const std::string plain = c.file.filename().string();
    fs::copy_file(c.file, dir / plain);
    write_bytes(dir / c.packed, gzip_bytes(read_file(c.file)));
    // First index: 0 for the plain run, 1 for the compressed one. Second index: 0 for the log, 1
    // for the listing.
    std::string got[2][2];
    for (int packed = 0; packed < 2; ++packed) {
      std::string commands = c.commands;
      const std::string name = packed ? c.packed : plain;
      // Only the first "@" is replaced, so a command text needs exactly one; with none, replace
      // would throw on the npos position.
      commands.replace(commands.find('@'), 1, name);
      // The temporary stream closes at the end of the statement, so the commands are on disk
      // before the program starts.
      std::ofstream(dir / "input.cmd") << commands << "STOP\n";
      ASSERT_EQ(run_zent(dir), 0) << read_file(dir / "zent.log");
      // Both runs share the folder and the output names, so the results are taken before the next
      // pass.
      got[packed][0] = masked(read_file(dir / "zent.log"), c.packed, plain);
      got[packed][1] = masked(read_file(dir / "zent.prt"), c.packed, plain);
    }
    // Two runs that failed alike would also compare equal, so the plain one must be seen to
    // succeed; the comparison then carries this over to the compressed one.
    EXPECT_NE(got[0][0].find("Program finished successfully"), std::string::npos);
    EXPECT_EQ(got[0][0], got[1][0]);
    EXPECT_EQ(got[0][1], got[1][1]);
    fs::remove_all(dir);
  }
}

// A command file given on the command line may be compressed too.
TEST(InputFile, CompressedCommandFile) {
  const fs::path dir = testing::scratch_folder("zent_compressed_commands");
  fs::copy_file(fs::path(ZENT_SOURCE_DIR) / "tests/e2e/cases/self_search/p212121.hkl",
                dir / "p212121.hkl");
  const std::string commands =
      "ACEL 30 35 40\nASYM P212121\nAOBS p212121.hkl\nRESO 10 4\nRADI 15\nSANG P\n"
      "SLIM 1 0 90 30\nSLIM 2 0 90 30\nSLIM 3 180 180 0\nSTOP\n";
  std::ofstream(dir / "run.cmd") << commands;
  write_bytes(dir / "run.cmd.gz", gzip_bytes(commands));
  std::string log[2];
  for (int packed = 0; packed < 2; ++packed) {
    const std::string name = packed ? "run.cmd.gz" : "run.cmd";
    // Changing into the folder lets the relative names resolve there. With standard input empty,
    // the commands can come only from the file named as argument.
    const std::string command = "cd '" + dir.string() + "' && '" + ZENT_BINARY + "' " + name +
                                " > zent.log 2> zent.err < /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << read_file(dir / "zent.err");
    log[packed] = masked(read_file(dir / "zent.log"), "run.cmd.gz", "run.cmd");
  }
  EXPECT_NE(log[0].find("Program finished successfully"), std::string::npos);
  EXPECT_EQ(log[0], log[1]);
  fs::remove_all(dir);
}

// Compressed files that hold no usable data stop the run (exit status 1, no successful
// end) with a fatal message naming the file.
TEST(InputFile, CompressedJunkIsFatalNamingTheFile) {
  const fs::path cases = fs::path(ZENT_SOURCE_DIR) / "tests/e2e/cases";
  // A sound gzip stream with useless content: it inflates without error, and the reader behind it
  // has to reject the text.
  const std::string junk = gzip_bytes("this is no data file\nof any kind\n");
  // The opposite failure: good content whose stream lacks its last 100 bytes, trailer included, so
  // gunzip throws before the MTZ data can be interpreted.
  const std::string mtz = gzip_bytes(read_file(cases / "mtz_self/p212121.mtz"));
  struct Case {
    const char* file;
    std::string bytes;
    std::string commands;
    const char* message;
  };
  const std::string self =
      "ACEL 30 35 40\nASYM P212121\nRESO 10 4\nSLIM 1 0 90 30\n"
      "SLIM 2 0 90 30\nSLIM 3 180 180 0\n";
  const Case kCases[] = {
      {"junk.hkl.gz", junk, "AOBS junk.hkl.gz\n" + self,
       " FOBSIN> *Fatal* Error reading A crystal reflection file junk.hkl.gz"},
      {"cut.mtz.gz", mtz.substr(0, mtz.size() - 100), "AOBS cut.mtz.gz\n" + self,
       " FOBSIN> *Fatal* Error reading A crystal reflection file cut.mtz.gz"},
      {"junk.pdb.gz", junk,
       "ACEL 40 45 50 90 90 90\nAOBS a.hkl\nBCEL 44 42 48 90 90 90\nBOBS b.hkl\nCROS T\n"
       "RESO 10 4\nSANG P\nSLIM 1 30 35 5\nSLIM 2 55 60 5\nSLIM 3 25 25 0\nPEAK 1 1\n"
       "P1PC 1 2 1.0\nCOOR IN junk.pdb.gz\n",
       " ATMINP> *Fatal* No atom read from coordinate file junk.pdb.gz : no ATOM or HETATM "
       "records"},
      {"map.gz", junk, "PEAK 3.0 12 map.gz\n", " MAPINP> *Fatal* Error reading map file map.gz"},
  };
  const fs::path dir = testing::scratch_folder("zent_compressed_junk");
  // The reflection files for the model's case are sound, so that the run gets as far as the
  // damaged coordinate file.
  fs::copy_file(cases / "p1pc_cross/a.hkl", dir / "a.hkl");
  fs::copy_file(cases / "p1pc_cross/b.hkl", dir / "b.hkl");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    write_bytes(dir / c.file, c.bytes);
    std::ofstream(dir / "input.cmd") << c.commands << "STOP\n";
    EXPECT_EQ(run_zent(dir), 1);
    const std::string log = read_file(dir / "zent.log");
    // The expected text stops at the file name or the reason given in the table, so whatever the
    // log adds after it is not checked.
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
    EXPECT_EQ(log.find("Program finished successfully"), std::string::npos);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zent

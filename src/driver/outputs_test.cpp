// An output named like an input, or like another output, stops the run before any file
// is opened for writing: the data, the map being read and the command file survive.
#include "driver/outputs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "driver/test_support.h"

namespace zent {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::run_zent;

TEST(Outputs, SameFileByIdentity) {
  const fs::path dir = testing::scratch_path("zent_outputs_same");
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "a") << "x";
  const std::string a = (dir / "a").string();
  EXPECT_TRUE(same_file(a, (dir / "sub" / ".." / "a").string()));
  fs::create_symlink(dir / "a", dir / "link");
  EXPECT_TRUE(same_file(a, (dir / "link").string()));
  EXPECT_FALSE(same_file(a, (dir / "b").string()));
  // Neither exists yet: the same path, or not.
  EXPECT_TRUE(same_file((dir / "new").string(), (dir / "sub" / ".." / "new").string()));
  EXPECT_FALSE(same_file((dir / "new").string(), (dir / "new2").string()));
  fs::remove_all(dir);
}

TEST(Outputs, ClashesStopTheRunAndChangeNothing) {
  const std::string search =
      "ACEL 30 35 40\nASYM P212121\nAOBS data.hkl\nRESO 10 4\nRADI 15\nSANG P\n"
      "SLIM 1 0 90 10\nSLIM 2 0 90 10\nSLIM 3 180 180 0\n";
  struct Case {
    std::string commands;
    const char* message;
  };
  const Case kCases[] = {
      {search + "PRIN data.hkl\n",
       "File data.hkl named by PRIN for output is also the input file of AOBS"},
      {search + "MAPF ./data.hkl\n",
       "File ./data.hkl named by MAPF for output is also the input file of AOBS"},
      {search + "PRIN out.txt\nMAPF out.txt\n",
       "File out.txt named by MAPF for output is also the output file of PRIN"},
      {search + "CNTF data.hkl\n",
       "File data.hkl named by CNTF for output is also the input file of AOBS"},
      // The SVG file of each page: at most five sections, or those of CNTS.
      {search + "PRIN plot-5.svg\nCNTF plot.ps\n",
       "File plot-5.svg named by CNTF for output is also the output file of PRIN"},
      {search + "PRIN plot-8.svg\nCNTF plot.ps\nCNTS 2 9\n",
       "File plot-8.svg named by CNTF for output is also the output file of PRIN"},
      // The report page beside the listing, named after it as the results file is.
      {"ACEL 30 35 40\nASYM P212121\nAOBS data-report.html\nPRIN data.prt\n",
       "File data-report.html named by PRIN for output is also the input file of AOBS"},
      {search + "PRIN input.cmd\n",
       "File input.cmd named by PRIN for output is also the command input on standard input"},
      {"PRIN old.map\nPEAK 3 20 old.map\n",
       "File old.map named by PRIN for output is also the input file of PEAK"},
      {search + "CROS\nBOBS data.hkl\nP1PC 1\nCOOR IN model.pdb\nCOOR OU model.pdb\n",
       "File model.pdb named by COOR OUT for output is also the input file of COOR IN"},
      // The data files that a map's header names are read again by the fitting and the
      // refinement: they are inputs of the run that reads the map.
      {"PEAK 3 10 self.map\nPKFI 1\nPRIN data.hkl\n",
       "File data.hkl named by PRIN for output is also the input file of AOBS in the header of "
       "map file self.map"},
      {"PEAK 1 3 cross.map\nP1PC 1 2\nCOOR OUT data.hkl\n",
       "File data.hkl named by COOR OUT for output is also the input file of BOBS in the header "
       "of map file cross.map"},
      // A dangling link writes the file it names.
      {search + "PRIN real.prt\nMAPF link.map\n",
       "File link.map named by MAPF for output is also the output file of PRIN"},
      // Pipes and folders are refused before anything is opened (a pipe without a writer
      // would block the run for ever).
      {"ACEL 30 35 40\nAOBS pipe.hkl\n",
       "File pipe.hkl named by AOBS is not a plain file (a pipe)"},
      {"PEAK 3 12 folder.map\n", "File folder.map named by PEAK is not a plain file (a folder)"},
      {search + "MAPF folder.map\n",
       "File folder.map named by MAPF is not a plain file (a folder)"},
  };
  const fs::path data = fs::path(ZENT_SOURCE_DIR) / "tests/data/reflections/p212121.hkl";
  int n = 0;
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.commands);
    const fs::path dir = fs::temp_directory_path() / ("zent_outputs_" + std::to_string(n++));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(data, dir / "data.hkl");
    std::ofstream(dir / "old.map") << " a map of an earlier run\n";
    std::ofstream(dir / "self.map") << " header\n Self-rotation Search\n Polar Angles\n"
                                       " Aobsfile  data.hkl\n Stop\n";
    std::ofstream(dir / "cross.map") << " header\n Cross-rotation Search\n Eulerian Angles\n"
                                        " Aobsfile  a.hkl\n Bobsfile  data.hkl\n Stop\n";
    fs::create_symlink("real.prt", dir / "link.map");
    fs::create_directory(dir / "folder.map");
    ASSERT_EQ(::mkfifo((dir / "pipe.hkl").c_str(), 0600), 0);
    std::ofstream(dir / "input.cmd") << k.commands << "STOP\n";
    const std::string before =
        read_file(dir / "data.hkl") + read_file(dir / "old.map") + read_file(dir / "input.cmd");
    EXPECT_EQ(run_zent(dir), 1);
    const std::string log = read_file(dir / "zent.log");
    EXPECT_NE(log.find(k.message), std::string::npos) << log;
    EXPECT_EQ(log.find("Program finished successfully."), std::string::npos);
    EXPECT_EQ(
        read_file(dir / "data.hkl") + read_file(dir / "old.map") + read_file(dir / "input.cmd"),
        before);
    EXPECT_FALSE(fs::exists(dir / "out.txt"));
    EXPECT_FALSE(fs::exists(dir / "real.prt"));
    fs::remove_all(dir);
  }
}

// A full disk under the listing, or under standard output, fails the run.
TEST(Outputs, FailedWritesFailTheRun) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  const fs::path dir = testing::scratch_path("zent_outputs_full");
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(fs::path(ZENT_SOURCE_DIR) / "tests/data/reflections/p212121.hkl", dir / "data.hkl");
  const std::string search =
      "ACEL 30 35 40\nASYM P212121\nAOBS data.hkl\nRESO 10 4\nRADI 15\nSANG P\n"
      "SLIM 1 0 90 10\nSLIM 2 0 90 10\nSLIM 3 180 180 0\n";
  struct Case {
    std::string commands;
    const char* log;  // where standard output goes
    const char* message;
  };
  const Case kCases[] = {
      {search + "PRIN /dev/full\n", "zent.log",
       " ENDGAM> *Fatal* Error writing the listing file /dev/full"},
      {search, "/dev/full", ""},
      {search + "MAPF /dev/full\n", "zent.log",
       " MAPOUT> *Fatal* Error Writing map file : /dev/full"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.commands);
    std::ofstream(dir / "input.cmd") << k.commands << "STOP\n";
    EXPECT_EQ(run_zent(dir, "input.cmd", k.log), 1);
    if (!*k.message) {
      // Nothing reaches the log: the reason goes to standard error.
      EXPECT_EQ(read_file(dir / "zent.err"),
                "zent: the log could not be written to standard output\n");
    } else {
      const std::string log = read_file(dir / k.log);
      EXPECT_NE(log.find(k.message), std::string::npos) << log;
      EXPECT_EQ(log.find("Program finished successfully."), std::string::npos);
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zent

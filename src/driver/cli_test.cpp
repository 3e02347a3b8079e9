/*
 * Tests the command line at two levels. Most cases call zent_main through run_main, with string
 * streams in place of the standard ones, and compare the status and both outputs; the tests of the
 * real process and of long paths start the built binary through a shell and read the files it
 * leaves. Each test works in a Scratch folder whose destructor removes it. The expected texts are
 * literal, so a change to a message or to the usage text must be made here as well.
 */
#include "driver/cli.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/test_support.h"

namespace zent {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

// A scratch folder of its own for each test, gone afterwards.
struct Scratch {
  fs::path dir;
  // The process number in the name keeps test programs that run at the same time out of each
  // other's folders.
  explicit Scratch(const std::string& name)
      : dir(fs::temp_directory_path() / (name + "_" + std::to_string(::getpid()))) {
    // Files left under this name by a run that was cut short would otherwise leak into the test.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~Scratch() { fs::remove_all(dir); }
  // A copy would remove the folder in its destructor while the original still uses it.
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  fs::path write(const std::string& name, const std::string& text) const {
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before its path is returned.
    std::ofstream(dir / name, std::ios::binary) << text;
    return dir / name;
  }
};

struct Outcome {
  int status;
  std::string out, err;
};

Outcome run_main(const std::vector<std::string>& args, const std::string& input = "") {
  std::vector<const char*> argv;
  // The pointers refer to the strings in args, which the caller keeps alive until zent_main has
  // returned.
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::istringstream in(input);
  std::ostringstream out, err;
  const int status = zent_main(argv, in, out, err);
  return {status, out.str(), err.str()};
}

TEST(Cli, OptionsAndWrongCommandLines) {
  Scratch s("zent_cli_options");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // the start of standard output
    std::string err;  // the start of standard error
  };
  // This path is never created, and the folder has just been emptied, so opening it must fail.
  const std::string missing = (s.dir / "missing.cmd").string();
  const Case kCases[] = {
      {{"-h"}, 0, "Usage: zent [FILE]\n       zent < FILE\n", ""},
      {{"--help"}, 0, "Usage: zent [FILE]\n", ""},
      {{"--version"}, 0, "ZENT - V4.4 - 11/03\n", ""},
      {{"--help", "extra"}, 0, "Usage: zent [FILE]\n", ""},
      {{"-v"}, 2, "", "zent: unknown option -v\nUsage: zent [FILE]\n"},
      {{"--frobnicate"}, 2, "", "zent: unknown option --frobnicate\nUsage: zent [FILE]\n"},
      {{"a.cmd", "b.cmd"}, 2, "", "zent: more than one command file: b.cmd\nUsage: zent [FILE]\n"},
      {{"--threads"},
       2,
       "",
       "zent: a number of threads must follow --threads\nUsage: zent [FILE]\n"},
      {{"--threads", "0"},
       2,
       "",
       "zent: the number of threads must be 1 to 64, not 0\nUsage: zent [FILE]\n"},
      {{"--threads=65"},
       2,
       "",
       "zent: the number of threads must be 1 to 64, not 65\nUsage: zent [FILE]\n"},
      {{"--threads", "2x"},
       2,
       "",
       "zent: the number of threads must be 1 to 64, not 2x\nUsage: zent [FILE]\n"},
      {{missing},
       2,
       "",
       "zent: cannot read the command file " + missing + ": No such file or directory\n"},
      {{s.dir.string()},
       2,
       "",
       "zent: cannot read the command file " + s.dir.string() + ": a folder, not a file\n"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.args.front());
    const Outcome o = run_main(k.args);
    EXPECT_EQ(o.status, k.status);
    // Only the start is compared, as the usage text goes on after it. An empty expectation would
    // match anything this way, so the check below demands that the stream is really empty.
    EXPECT_EQ(o.out.substr(0, k.out.size()), k.out) << o.out;
    if (k.out.empty()) {
      EXPECT_EQ(o.out, "");
    }
    EXPECT_EQ(o.err.substr(0, k.err.size()), k.err) << o.err;
    if (k.err.empty()) {
      EXPECT_EQ(o.err, "");
    }
  }
}

// `zent FILE` reads the commands from FILE and writes the same log as `zent < FILE`;
// "-" stands for standard input.
TEST(Cli, CommandsFromAFile) {
  Scratch s("zent_cli_file");
  // RADI -1 stands after STOP, so a trace of it in the log would show that reading went on too
  // far.
  const std::string commands =
      "TITLE From a file\nPRIN " + (s.dir / "run.prt").string() + "\nSELF F\nSTOP\nRADI -1\n";
  const fs::path file = s.write("run.cmd", commands);
  // The three runs name the same listing, one after another, so the check of run.prt at the end
  // does not tell which of them wrote it; the logs are what is compared between them.
  const Outcome from_file = run_main({file.string()});
  const Outcome from_input = run_main({}, commands);
  const Outcome from_dash = run_main({"-"}, commands);
  EXPECT_EQ(from_file.status, 0);
  EXPECT_EQ(from_file.err, "");
  EXPECT_NE(from_file.out.find(" PARSER> TITLE From a file\n"), std::string::npos);
  EXPECT_NE(from_file.out.find(" ZENT  > Program finished successfully.\n"), std::string::npos);
  EXPECT_EQ(from_file.out.find("RADI"), std::string::npos);  // after STOP
  EXPECT_EQ(from_file.out, from_input.out);
  EXPECT_EQ(from_file.out, from_dash.out);
  EXPECT_NE(read_file(s.dir / "run.prt").find("          TITLE From a file\n"), std::string::npos);
}

// A fatal message is written on the log, as ever, and also on standard error, where a
// script looks; the status is 1.
TEST(Cli, FatalMessagesAlsoOnStandardError) {
  Scratch s("zent_cli_fatal");
  const std::string prin = "PRIN " + (s.dir / "run.prt").string() + "\n";
  struct Case {
    std::string commands;
    std::string err;  // the whole of standard error
  };
  const Case kCases[] = {
      {"ACEL 50\n", " INTPRT> *Fatal* Not enough arguments  > ACEL\n PROGRAM ABORT\n"},
      {"RADI 1X\n", " RRREAD> *Fatal* Unrecognized character in number  > 1X\n PROGRAM ABORT\n"},
      {prin + "ACEL 30 35 40\nASYM P212121\nAOBS " + (s.dir / "none.hkl").string() +
           "\nRESO 10 4\n",
       " FOBSIN> *Fatal* Error opening A crystal reflection file " + (s.dir / "none.hkl").string() +
           "\n PROGRAM ABORT\n"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.commands);
    const Outcome o = run_main({}, k.commands);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, k.err);
    // The leading line end requires the message to start on a line of its own in the log, after
    // some earlier output.
    EXPECT_NE(o.out.find("\n" + k.err), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find("Program finished successfully"), std::string::npos);
  }
}

// The same through the program itself: its standard error is a file of its own.
TEST(Cli, TheProgramWritesFatalsOnStandardError) {
  Scratch s("zent_cli_process");
  s.write("input.cmd", "ACEL 30 35 40\nASYM P212121\nAOBS absent.hkl\nRESO 10 4\nSTOP\n");
  // The cd makes the relative names, absent.hkl among them, refer to the scratch folder. Standard
  // input is /dev/null, so the commands can come from input.cmd alone.
  const std::string command = "cd '" + s.dir.string() + "' && '" + ZENT_BINARY +
                              "' input.cmd > zent.log 2> zent.err < /dev/null";
  const int status = std::system(command.c_str());
  // system returns a wait status, not an exit status; WEXITSTATUS has a meaning only once
  // WIFEXITED holds.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string err = read_file(s.dir / "zent.err");
  EXPECT_EQ(
      err, " FOBSIN> *Fatal* Error opening A crystal reflection file absent.hkl\n PROGRAM ABORT\n");
  EXPECT_NE(read_file(s.dir / "zent.log").find(err), std::string::npos);
}

// Paths of 300 characters and more, as on the scratch disks of a cluster, for the
// reflection file, the model, the listing and the map; the map is then read back,
// its header naming the long reflection file. The listing folds the long commands.
TEST(Cli, LongPaths) {
  Scratch s("zent_cli_long_paths");
  fs::path deep = s.dir;
  // Three nested folders are used because file systems commonly limit a single name to 255 bytes.
  // They add 3 * (1 + 100) = 303 characters to the scratch path.
  for (char c : {'a', 'b', 'c'}) deep /= std::string(100, c);
  fs::create_directories(deep);
  const fs::path cases = fs::path(ZENT_SOURCE_DIR) / "tests/e2e/cases/p1pc_cross";
  for (const char* f : {"a.hkl", "b.hkl", "model.pdb"}) fs::copy_file(cases / f, deep / f);
  const std::string d = deep.string();
  // The 6 is the length of "/a.hkl", the shortest file name appended to d. Without this length the
  // test would prove nothing, so it stops here.
  ASSERT_GT(d.size() + 6, 300u);
  const std::string aobs = "AOBS " + d + "/a.hkl";
  s.write("search.cmd", "ACEL 40 45 50 90 90 90\nASYM P1\n" + aobs +
                            "\nBCEL 44 42 48 90 90 90\n"
                            "BSYM P1\nBOBS " +
                            d +
                            "/b.hkl\nCROS T\nRESO 10 4\nRADI 15\nSANG P\n"
                            "SLIM 1 20 40 5\nSLIM 2 50 70 5\nSLIM 3 15 35 5\nPEAK 1 3\n"
                            "P1PC 1 1 1.0\nCOOR IN " +
                            d + "/model.pdb\nCOOR OUT " + d + "/rigid.pdb\nPRIN " + d +
                            "/search.prt\nMAPF " + d +
                            "/search.map\n"
                            "STOP\n");
  // PEAK reads the map that search.cmd writes through MAPF, so search.cmd must run first; the loop
  // below keeps that order.
  s.write("again.cmd", "PRIN " + d + "/again.prt\nPEAK 1 3 " + d + "/search.map\nSTOP\n");
  for (const char* input : {"search.cmd", "again.cmd"}) {
    SCOPED_TRACE(input);
    // Each run has a log of its own because both are examined after the loop, while zent.err is
    // overwritten by the second run and so is checked inside it.
    const std::string log = std::string(input) + ".log";
    const std::string command = "cd '" + s.dir.string() + "' && '" + ZENT_BINARY + "' " + input +
                                " > " + log + " 2> zent.err";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << read_file(s.dir / log);
    EXPECT_EQ(read_file(s.dir / "zent.err"), "");
  }
  EXPECT_NE(
      read_file(s.dir / "search.cmd.log").find(" P1POPC> Number of atoms in search model   300"),
      std::string::npos);
  // The map read back replays its header, the long name of the reflection file included.
  const std::string again = read_file(s.dir / "again.cmd.log");
  EXPECT_EQ(again.find("*Warning*"), std::string::npos) << again;
  const std::string map = read_file(deep / "search.map");
  // The line end directly after the name shows that the header holds the path uncut.
  EXPECT_NE(map.find(" Aobsfile  " + d + "/a.hkl\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(deep / "rigid.pdb"));
  EXPECT_TRUE(fs::exists(deep / "search-peaks.csv"));
  EXPECT_TRUE(fs::exists(deep / "again.prt"));
  // The shutdown listing: the AOBS command folded into lines of at most 120 columns
  // that give it back whole.
  const std::vector<std::string> lines = testing::lines_of(read_file(deep / "search.prt"));
  std::string folded;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The first line of a folded command is 10 blanks and its first 110 characters, 120 columns
    // together. If no line matches, folded stays empty and the last check fails.
    if (lines[i] != "          " + aobs.substr(0, 110)) continue;
    folded = lines[i].substr(10);
    // Continuation lines begin with 14 blanks, which leaves at most 106 characters of the command
    // on each; a command of 320 characters therefore needs at least three lines, as 110 + 106 +
    // 104 = 320. The first line with a smaller indent ends the command.
    for (std::size_t j = i + 1; j < lines.size() && lines[j].rfind("              ", 0) == 0; ++j) {
      EXPECT_LE(lines[j].size(), 120u);
      folded += lines[j].substr(14);
    }
  }
  EXPECT_EQ(folded, aobs);
}

}  // namespace
}  // namespace zent

// Jobs that this version does not provide: the command is accepted, and the run stops
// with a fatal message naming the job when it gets there, with a failing exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A small self-rotation search of crystal A, on the kappa = 180 section.
const std::string kSelf =
    "ACEL 30 35 40\nASYM P212121\nAOBS p212121.hkl\nRESO 10 4\nRADI 15\nSANG P\nPEAK 3 10\n";
const std::string kSection = "SLIM 1 0 90 10\nSLIM 2 0 90 10\nSLIM 3 180 180 0\n";

TEST(Jobs, NotAvailableJobsStopWithAFailingStatus) {
  struct Case {
    std::string commands;
    const char* who;  // the routine that stops, as in the log prefix
    const char* job;
  };
  const Case kCases[] = {
      // The follow-on jobs of a finished map.
      {"P1PC\n" + kSelf + kSection, "OUTPUT", "Patterson-correlation refinement (P1PC)"},
  };
  const fs::path data = fs::path(ZENT_SOURCE_DIR) / "tests/data/reflections/p212121.hkl";
  const fs::path root =
      fs::path(::testing::TempDir()) / ("zent_jobs_test_" + std::to_string(getpid()));
  int n = 0;
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.commands);
    const fs::path dir = root / std::to_string(++n);
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(data, dir / "p212121.hkl");
    std::ofstream(dir / "input.cmd") << k.commands;
    EXPECT_EQ(run_zent(dir), 1);
    const std::string log = read_file(dir / "zent.log");
    const std::string message = std::string("\n ") + k.who + "> *Fatal* " + k.job +
                                " is not available in this version\n PROGRAM ABORT\n";
    ASSERT_GE(log.size(), message.size());
    EXPECT_EQ(log.substr(log.size() - message.size()), message);
    EXPECT_EQ(log.find("Program finished successfully."), std::string::npos);
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace zent

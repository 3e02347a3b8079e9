// Input that no crystallographer means to give: each ends the run with a message and a
// failing status, never with a signal, a hang or memory that grows without bound.
#include <gtest/gtest.h>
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

TEST(BadInput, EndsWithAMessageAndAFailingStatus) {
  const fs::path dir = testing::scratch_path("zent_bad_input");
  fs::remove_all(dir);
  fs::create_directories(dir / "folder.hkl");
  fs::copy_file(fs::path(ZENT_SOURCE_DIR) / "tests/data/reflections/p212121.hkl", dir / "data.hkl");
  // Two megabytes without a line end.
  std::ofstream(dir / "endless.hkl") << std::string(2u << 20, '1');
  // A file whose every read fails in the file layer (EIO): the process's own memory
  // read from offset 0.
  fs::create_symlink("/proc/self/mem", dir / "eio.hkl");
  std::ofstream(dir / "empty.mtz").flush();
  std::ofstream(dir / "text.mtz") << "   1   2   3  100.00    1.00\n";
  std::ofstream(dir / "bad.cif")
      << "data_x\nloop_\n_refln.index_h\n_refln.index_k\n_refln.index_l\n"
         "_refln.F_meas_au\n_refln.F_meas_sigma_au\n1 2 3 abc 1.0\n";
  std::ofstream(dir / "huge.hkl") << "   1   2   3 9.9E+29    1.00\n   1   2   4  100.00    1.00\n";
  const std::string cell = "ACEL 30 35 40\nASYM P212121\nRESO 10 4\n";
  struct Case {
    std::string commands;  // empty: standard input is /dev/zero
    const char* out;       // where the message is: the log or standard error
    const char* message;
  };
  const Case kCases[] = {
      {"", "zent.err", "zent: read error on unit 5 (standard input)"},
      {cell + "AOBS endless.hkl\n", "zent.log",
       " FOBSIN> *Fatal* Error reading A crystal reflection file endless.hkl"},
      {cell + "AOBS folder.hkl\n", "zent.log",
       " ZENT  > *Fatal* File folder.hkl named by AOBS is not a plain file (a folder)"},
      {cell + "AOBS data.hkl\nAFOR (3I4,F8.2,8X,F999999.2)\n", "zent.log",
       " FOBSIN> *Fatal* Error in the reading layout of A crystal reflection file data.hkl"},
      {cell + "AOBS data.hkl\nAFOR (3F4, 3F8.2)\n", "zent.log",
       " FOBSIN> *Fatal* Error in the reading layout of A crystal reflection file data.hkl"},
      {cell + "AOBS eio.hkl\n", "zent.log",
       " FOBSIN> *Fatal* Error reading A crystal reflection file eio.hkl"},
      {cell + "AOBS data.hkl\nCROS\nBCEL 30 35 40\nBOBS eio.hkl\n", "zent.log",
       " BOBSIN> *Fatal* Error reading reflection file eio.hkl"},
      {"PEAK 3 10 eio.hkl\n", "zent.log", " MAPINP> *Fatal* Error reading map file eio.hkl"},
      // What is wrong with a file is said, not taken for a fault of the layout or of a
      // later step.
      {cell + "AOBS empty.mtz\nAFOR FP SIGFP\n", "zent.log",
       "Error reading A crystal reflection file empty.mtz\n FOBSIN> the file is empty, not an MTZ "
       "or mmCIF file\n"},
      {cell + "AOBS text.mtz\nAFOR FP SIGFP\n", "zent.log",
       "Error reading A crystal reflection file text.mtz\n FOBSIN> not an MTZ or mmCIF file, but "
       "the reading layout names columns\n"},
      {cell + "AOBS bad.cif\n", "zent.log",
       "Error reading A crystal reflection file bad.cif\n FOBSIN> the value 'abc' of "
       "_refln.F_meas_au in row 1 of the loop is not a number\n"},
      {cell + "AOBS huge.hkl\nAFOR (3I4,2F8.2)\n", "zent.log",
       "Error reading A crystal reflection file huge.hkl\n FOBSIN> F value too large (0.9900E+30) "
       "for reflection 1 2 3\n"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.commands);
    std::ofstream(dir / "input.cmd") << k.commands << "STOP\n";
    const std::string in = k.commands.empty() ? "/dev/zero" : "input.cmd";
    EXPECT_EQ(run_zent(dir, in), 1);
    const std::string text = read_file(dir / k.out);
    EXPECT_NE(text.find(k.message), std::string::npos) << text;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zent

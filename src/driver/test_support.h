// The run of the unit tests of every folder: command input, log and listing in strings,
// one fixed clock, and the defaults of the command language.
#pragma once

#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/commands.h"
#include "driver/core/run_context.h"
#include "driver/driver.h"
#include "driver/intprt.h"
#include "driver/test_paths.h"

namespace zent::testing {

// The time of the page headers in tests: 5 March 2026, 09:07:03.
inline std::tm fixed_clock() {
  std::tm tm{};
  tm.tm_year = 126;  // years since 1900
  tm.tm_mon = 2;     // months from January
  tm.tm_mday = 5;
  tm.tm_hour = 9;
  tm.tm_min = 7;
  tm.tm_sec = 3;
  return tm;
}

// A text split into its lines.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream s(text);
  for (std::string l; std::getline(s, l);) lines.push_back(l);
  return lines;
}

// A run with every parameter at its default (which builds the space-group table too),
// the listing open on a string and the fixed clock. `input` is the command input that
// the driver reads; commands given to the run itself go straight to the interpreter.
// Standard error (the fatal messages a second time) is a string too.
struct TestRun {
  std::istringstream in;
  std::ostringstream log;
  std::ostringstream prt;
  std::ostringstream err;
  RunContext run{in, log, err};

  explicit TestRun(const std::string& input = "") : in(input) {
    initss(run);
    run.bind_listing(prt);
    run.clock = fixed_clock;
  }
  TestRun(const TestRun&) = delete;  // the run points at the streams
  TestRun& operator=(const TestRun&) = delete;

  // Interprets new-line separated command lines as the driver does, echo included;
  // false once STOP has ended the command input.
  bool operator()(std::string_view lines) { return feed_commands(run, lines); }

  // The log without the echo of the commands.
  std::string messages() const {
    std::string out;
    for (const std::string& l : lines_of(log.str()))
      if (l.rfind(" PARSER> ", 0) != 0) out += l + "\n";
    return out;
  }

  // The listing written so far, line by line.
  std::vector<std::string> listing() const { return lines_of(prt.str()); }
};

// A whole run from its command input; the map and the records stay for inspection.
struct FullRun : TestRun {
  int status;
  explicit FullRun(const std::string& commands) : TestRun(commands), status(run_program(run)) {}
  // The value at 1-based grid point (i, j, k) and the angle of grid index idx.
  float at(int i, int j, int k) const {
    const int* n = run.slimtz.ngrid;
    return run.memory.map[static_cast<std::size_t>((i - 1) + n[0] * ((j - 1) + n[1] * (k - 1)))];
  }
  float angle(int a, int idx) const {
    return run.slimtz.angbeg[a] + static_cast<float>(idx - 1) * run.slimtz.anginc[a];
  }
};

// A whole run on `threads` threads (as --threads sets them).
struct ThreadsRun : TestRun {
  int status;
  ThreadsRun(const std::string& commands, int threads) : TestRun(commands) {
    run.threads_option = threads;
    status = run_program(run);
  }
};

// The log without the line that says how many threads the run used.
inline std::string log_without_threads(const std::string& log) {
  std::string out;
  for (const std::string& l : lines_of(log))
    if (l.find(" ZENT  > Threads used:") != 0) out += l + "\n";
  return out;
}

// The whole text of a file (empty when it cannot be read).
inline std::string read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The bytes compressed as a gzip file (as `gzip` writes one), for the tests of the
// readers' compressed input.
inline std::string gzip_bytes(const std::string& bytes) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A fresh, empty folder for the files of one test, named for the test and the process,
// so that runs of the suite side by side (other build folders) do not meet in it.
// A path of this process in the temporary folder (nothing is created), so that runs of
// the tests side by side (another build's, another checkout's) never meet.
inline std::filesystem::path scratch_path(const std::string& name) {
  return std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "_" + name);
}

inline std::filesystem::path scratch_folder(const std::string& name) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Writes a file (binary).
inline void write_bytes(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Runs the zent binary in `dir` with standard input from `input` (a path, relative to
// dir or absolute), standard output to `log` and standard error to zent.err there;
// the exit status, or -1 when it did not exit normally (a signal).
inline int run_zent(const std::filesystem::path& dir, const std::string& input = "input.cmd",
                    const std::string& log = "zent.log") {
  const std::string command = "cd '" + dir.string() + "' && timeout 120 '" + ZENT_BINARY + "' < " +
                              input + " > " + log + " 2> zent.err";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace zent::testing

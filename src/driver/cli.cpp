/*
 * Turns the shell's arguments into one run of the program and its exit status. zent_main takes the
 * arguments from left to right and returns at the first one that asks for help or the version or
 * is wrong, so --help wins over a later mistake but not over an earlier one. What is left is at
 * most one command file and a thread count. The file is opened before the run context is built,
 * and run_program then does the job and gives the status.
 */
#include "driver/cli.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "driver/core/input_file.h"
#include "driver/core/layout.h"
#include "driver/core/rec_run.h"
#include "driver/core/run_context.h"
#include "driver/core/threads.h"
#include "driver/driver.h"

namespace zent {

namespace {

// clang-format off
constexpr std::string_view kUsage[] = {
    "Usage: zent [FILE]",
    "       zent < FILE",
    "",
    "Reads keyword commands (one per line, up to STOP or the end of the input) from",
    "FILE, or from standard input when no FILE (or -) is given, runs the one job they",
    "select, writes the log on standard output and the report in the listing file",
    "(zent.prt unless PRIN names one). Fatal messages also go to standard error.",
    "Exit status: 0 after a normal end, 1 after a fatal message, 2 for a wrong",
    "command line or a command file that cannot be read.",
    "",
    "Options:",
    "  -h, --help  this text",
    "  --version   the version of the program",
    "  --threads N the number of threads (1 to 64); without it THRE, else the",
    "              environment variable ZENT_THREADS, else every core",
    "",
    "The manual page zent(1) lists the commands by purpose; commands.md, installed",
    "beside it, gives every command with its arguments, defaults and ranges.",
};
// clang-format on

void usage(std::ostream& os) {
  for (std::string_view line : kUsage) put(os, "(A)", line);
}

// A wrong command line: what is wrong, then the usage, on standard error.
int refuse(std::ostream& err, std::string_view what, std::string_view arg) {
  put(err, "('zent: ',A,' ',A)", what, arg);
  usage(err);
  return 2;
}

// A number of threads, 1 to kMaxThreads; 0 when the text is not one.
int thread_count(std::string_view text) {
  int v = 0;
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, v);
  // from_chars accepts no leading blank or plus sign and stops where the digits end, so 2x yields
  // 2 with r.ptr short of end and is refused; a number too large for int is reported in r.ec.
  if (r.ec != std::errc() || r.ptr != end || v < 1 || v > kMaxThreads) return 0;
  return v;
}

}  // namespace

std::unique_ptr<std::istream> open_command_file(const std::string& path, std::string& why) {
  // Read whole, and inflated when it is compressed, as every file from outside is.
  try {
    return open_input(path);
  } catch (const InputFileError& e) {
    why = e.why;
    return nullptr;
  }
}

int zent_main(std::span<const char* const> args, std::istream& in, std::ostream& out,
              std::ostream& err) {
  std::string file;
  bool have_file = false;
  int threads = 0;
  for (std::size_t at = 0; at < args.size(); ++at) {
    const std::string_view arg(args[at]);
    if (arg == "--threads" || arg.rfind("--threads=", 0) == 0) {
      std::string_view value;
      if (arg == "--threads") {
        if (at + 1 >= args.size()) return refuse(err, "a number of threads must follow", arg);
        value = args[++at];
      } else {
        // The prefix --threads= is 10 characters long. Nothing after it gives an empty value,
        // which thread_count answers with 0, so it is refused below.
        value = arg.substr(10);
      }
      threads = thread_count(value);
      if (threads == 0) return refuse(err, "the number of threads must be 1 to 64, not", value);
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      usage(out);
      return 0;
    }
    if (arg == "--version") {
      put(out, "(A)", Lunits{}.versn.trimmed());
      return 0;
    }
    // A lone - passes this test and is kept as the file name, which selects standard input below.
    // It still sets have_file, so a second name after it is refused.
    if (arg.size() > 1 && arg[0] == '-') return refuse(err, "unknown option", arg);
    if (have_file) return refuse(err, "more than one command file:", arg);
    have_file = true;
    file = arg;
  }

  std::unique_ptr<std::istream> commands;
  if (have_file && file != "-") {
    std::string why;
    commands = open_command_file(file, why);
    if (!commands) {
      put(err, "('zent: cannot read the command file ',A,': ',A)", file, why);
      return 2;
    }
  }
  // commands is declared before run and therefore destroyed after it, so the stream exists as long
  // as the context that was given it.
  RunContext run(commands ? *commands : in, out, err);
  if (commands) run.input_name = "command file " + file;
  // 0 means that no --threads option was given, since the loop refuses a value for which
  // thread_count returns 0.
  run.threads_option = threads;
  // The environment's setting counts only when it is a valid count.
  if (const char* env = std::getenv("ZENT_THREADS")) run.threads_environment = thread_count(env);
  return run_program(run);
}

}  // namespace zent

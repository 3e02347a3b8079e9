#include "driver/cli.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "driver/driver.h"
#include "driver/core/input_file.h"
#include "driver/core/layout.h"
#include "driver/core/rec_run.h"
#include "driver/core/run_context.h"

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
  for (const char* a : args) {
    const std::string_view arg(a);
    if (arg == "-h" || arg == "--help") {
      usage(out);
      return 0;
    }
    if (arg == "--version") {
      put(out, "(A)", Lunits{}.versn.trimmed());
      return 0;
    }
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
  RunContext run(commands ? *commands : in, out, err);
  if (commands) run.input_name = "command file " + file;
  return run_program(run);
}

}  // namespace zent

// The program's command line: the options a shell user gives, and where the keyword
// commands come from.
#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <span>
#include <string>

namespace zent {

// The command file named on the command line, opened for reading; null when it cannot
// be read (the reason is then in `why`). The one place that opens it, so that a reader
// of compressed files can take its place.
std::unique_ptr<std::istream> open_command_file(const std::string& path, std::string& why);

// The whole program but the unbuffering of standard output: `args` are the arguments
// after the program name; `in`, `out` and `err` stand for standard input, output and
// error. With no argument (or "-") the commands come from `in`, with one file name
// from that file; -h/--help and --version answer and stop; anything else is refused
// with the usage on `err`. Returns the exit status: 0 after a normal end, 1 after a
// fatal message, 2 for a wrong command line or a command file that cannot be read.
int zent_main(std::span<const char* const> args, std::istream& in, std::ostream& out,
              std::ostream& err);

}  // namespace zent

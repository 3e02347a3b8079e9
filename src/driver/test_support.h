// The run of the unit tests of every folder: command input, log and listing in strings,
// one fixed clock, and the defaults of the command language.
#pragma once

#include <ctime>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/commands.h"
#include "driver/intprt.h"
#include "driver/run_context.h"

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
struct TestRun {
  std::istringstream in;
  std::ostringstream log;
  std::ostringstream prt;
  RunContext run{in, log};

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

}  // namespace zent::testing

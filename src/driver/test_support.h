// Helpers shared by the tests of the driver folder.
#pragma once

#include <ctime>
#include <sstream>
#include <string>

#include "driver/run_context.h"

namespace zent::testing {

// A run whose commands, log and listing are strings, with a fixed clock
// (5 March 2026, 09:07:03).
struct TestRun {
  std::istringstream in;
  std::ostringstream log;
  std::ostringstream prt;
  RunContext run;
  explicit TestRun(const std::string& commands = "") : in(commands), run(in, log) {
    run.clock = [] {
      std::tm tm{};
      tm.tm_mday = 5;
      tm.tm_mon = 2;
      tm.tm_year = 126;
      tm.tm_hour = 9;
      tm.tm_min = 7;
      tm.tm_sec = 3;
      return tm;
    };
  }
};

}  // namespace zent::testing

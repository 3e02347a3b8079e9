// A bare run for the tests of the driver folder.
#pragma once

#include <sstream>
#include <string>

#include "driver/run_context.h"
#include "driver/test_helpers.h"

namespace zent::testing {

// A run whose commands, log and listing are strings, with the fixed clock.
struct TestRun {
  std::istringstream in;
  std::ostringstream log;
  std::ostringstream prt;
  RunContext run;
  explicit TestRun(const std::string& commands = "") : in(commands), run(in, log) { run.clock = fixed_clock; }
};

}  // namespace zent::testing

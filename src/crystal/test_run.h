// A run context for tests: no command input, the log and the listing in string streams,
// a fixed clock, and the space-group table built.
#pragma once

#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/spgtab.h"
#include "driver/run_context.h"
#include "driver/test_helpers.h"

namespace zent::testing {

// The fixed time of the page headers in these tests: 5 December 2026, 07:09:17.
inline std::tm fixed_time() { return time_at(126, 11, 5, 7, 9, 17); }

struct TestRun {
  std::istringstream in;
  std::ostringstream log;
  std::stringstream prt;
  RunContext run{in, log};

  TestRun() {
    run.bind_listing(prt);
    run.clock = fixed_time;
    inispg(run);
  }

  // The listing written so far, line by line.
  std::vector<std::string> listing() const { return lines_of(prt.str()); }
};

}  // namespace zent::testing

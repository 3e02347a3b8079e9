// A run context for tests: no command input, the log and the listing in string streams,
// a fixed clock, and the space-group table built.
#pragma once

#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/spgtab.h"
#include "driver/run_context.h"

namespace zent::testing {

struct TestRun {
  std::istringstream in;
  std::ostringstream log;
  std::stringstream prt;
  RunContext run{in, log};

  TestRun() {
    run.bind_listing(prt);
    run.clock = [] {
      std::tm t{};
      t.tm_mday = 5;
      t.tm_mon = 11;
      t.tm_year = 126;
      t.tm_hour = 7;
      t.tm_min = 9;
      t.tm_sec = 17;
      return t;
    };
    inispg(run);
  }

  // The listing written so far, line by line.
  std::vector<std::string> listing() const {
    std::vector<std::string> lines;
    std::istringstream s(prt.str());
    for (std::string l; std::getline(s, l);) lines.push_back(l);
    return lines;
  }
};

}  // namespace zent::testing

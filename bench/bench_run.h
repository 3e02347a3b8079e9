// A whole run of the program on a command text, for the benchmarks that time jobs from
// end to end: the log and the listing go to memory. Returns the exit status.
#pragma once

#include <sstream>
#include <string>

#include "driver/core/run_context.h"
#include "driver/driver.h"

namespace zent::bench {

inline int run_commands(const std::string& commands) {
  std::istringstream in(commands);
  std::ostringstream log, prt;
  RunContext run(in, log);
  run.bind_listing(prt);
  return run_program(run);
}

}  // namespace zent::bench

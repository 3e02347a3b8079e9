// Test support: the data of a search made ready as the run prepares them (the staged
// run without its job), for the tests of the kernels.
#pragma once

#include <string>

#include "driver/stages.h"
#include "driver/test_support.h"

namespace zent::testing {

struct Prepared : TestRun {
  explicit Prepared(const std::string& commands) {
    (*this)(commands);
    prepare(run);
  }
};

}  // namespace zent::testing

// Test support: the data of a self search made ready as the driver does, without the
// search, for the tests of the kernels.
#pragma once

#include <string>

#include "driver/test_support.h"
#include "localsym/locsym.h"
#include "reflections/readers.h"
#include "reflections/shells.h"
#include "rotation/chekin.h"

namespace zent::testing {

struct Prepared : TestRun {
  explicit Prepared(const std::string& commands) {
    (*this)(commands);
    chekin(run, 1);
    locsym(run);
    gtdgrd(run);
    fobsin(run, 1);
    chekin(run, 2);
  }
};

}  // namespace zent::testing

// The input check: completes and reconciles the parameters (stage 1), prepares the
// data after reading (stage 2) and after re-reading for peak fitting (stage 3).
#pragma once

#include "driver/core/run_context.h"

namespace zent {

void chekin(RunContext& run, int stage);

}  // namespace zent

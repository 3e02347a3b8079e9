#include "driver/core/threads.h"

#include <algorithm>
#include <thread>

#include "driver/core/layout.h"
#include "driver/core/run_context.h"

namespace zent {

int run_threads(const RunContext& run) {
  int n = run.threads_option;
  if (n <= 0) n = run.cntrol.nthreads;
  if (n <= 0) n = run.threads_environment;
  if (n <= 0) n = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(n, 1, kMaxThreads);
}

int job_threads(RunContext& run) {
  const int n = run_threads(run);
  if (!run.threads_said) {
    run.threads_said = true;
    put(run.log(), "(' ZENT  > ','Threads used: ',I2)", n);
  }
  return n;
}

}  // namespace zent

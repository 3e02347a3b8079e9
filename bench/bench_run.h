// A whole run of the program on a command text, for the benchmarks that time jobs from
// end to end: the log and the listing go to memory. Returns the exit status.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "driver/core/messages.h"
#include "driver/core/run_context.h"
#include "driver/core/threads.h"
#include "driver/driver.h"
#include "driver/stages.h"

namespace zent::bench {

inline int run_commands(const std::string& commands) {
  std::istringstream in(commands);
  std::ostringstream log, prt;
  RunContext run(in, log);
  run.bind_listing(prt);
  return run_program(run);
}

// The medians over five runs of the commands at `threads` (0: every core): the seconds
// of the whole run and of what follows the reading of the data. `after` reads the run.
struct Timing {
  double run = 0.0, job = 0.0;
  int threads = 0, status = 0;
};

inline Timing median_timing(const std::string& commands, int threads,
                            const std::function<void(const RunContext&)>& after = {}) {
  std::vector<double> runs, jobs;
  Timing t;
  for (int i = 0; i < 5; ++i) {
    std::istringstream in(commands + "STOP\n");
    std::ostringstream log, prt;
    RunContext run(in, log);
    run.threads_option = threads;
    run.bind_listing(prt);
    const auto t0 = std::chrono::steady_clock::now();
    auto t1 = t0;
    try {
      read_commands(run);
      prepare(run);
      t1 = std::chrono::steady_clock::now();
      run_selected_job(run);
    } catch (const RunEnd& e) {
      t.status = std::max(t.status, e.status);
    }
    const auto t2 = std::chrono::steady_clock::now();
    runs.push_back(std::chrono::duration<double>(t2 - t0).count());
    jobs.push_back(std::chrono::duration<double>(t2 - t1).count());
    t.threads = run_threads(run);
    if (after) after(run);
  }
  std::sort(runs.begin(), runs.end());
  std::sort(jobs.begin(), jobs.end());
  t.run = runs[runs.size() / 2];
  t.job = jobs[jobs.size() / 2];
  return t;
}

// A row of a job at the benchmark's threads; `one` keeps the row of one thread, which
// runs first, for the ratios of the row of every core.
inline void thread_row(benchmark::State& state, const Timing& t, Timing& one) {
  state.SetIterationTime(t.run);
  if (t.status != 0) state.SkipWithError("the run failed");
  if (state.range(0) == 1) one = t;
  state.counters["threads"] = t.threads;
  state.counters["job_ms"] = t.job * 1.0e3;
  if (state.range(0) != 1 && one.run > 0.0 && t.job > 0.0) {
    state.counters["faster_than_one_thread"] = one.run / t.run;
    state.counters["job_faster_than_one_thread"] = one.job / t.job;
  }
}

// One thread, then every core; the time of a row is the median run's.
inline void thread_rows(benchmark::internal::Benchmark* b) {
  b->ArgName("threads")->Arg(1)->Arg(0)->UseManualTime()->Iterations(1);
  b->Unit(benchmark::kMillisecond);
}

}  // namespace zent::bench

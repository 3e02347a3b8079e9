// Peak fitting on a realistic case: P212121, 60 x 70 x 80 A, data to 3 A, the kappa =
// 180 section of the self-rotation function at 3 degrees, its top ten peaks refined by
// fine searches (PKFI 10). The same run without fitting is timed beside it, so that the
// difference is the cost of the fitting: re-reading the data and some 40 to 60 slow
// evaluations per peak.
//
// Each job runs on one thread and on every core (the argument: 1 or 0). A row's time is
// the median of five whole runs, as are its counters: `job_ms`, the part after the
// reading of the data (the job, its map's output and the closing pages), and on the row
// of every core `faster_than_one_thread` and `job_faster_than_one_thread`. Other work on
// the machine slows some runs: the medians keep the ratios within some 10 to 20 per
// cent from one run of the benchmark to the next.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bench_run.h"
#include "driver/core/threads.h"
#include "driver/stages.h"

namespace {

using namespace zent;
using namespace zent::bench;

const std::string kData = std::string(ZENT_BENCH_DATA) + "/p212121_3A.hkl";

std::string commands(bool fit) {
  return "ACEL 60 70 80\nASYM P212121\nAOBS " + kData +
         "\nRESO 10 3\nSANG P\nSLIM 1 0 180 3\nSLIM 2 0 90 3\nSLIM 3 180 180 0\nPEAK 2 10\n" +
         (fit ? "PKFI 10\n" : "");
}

void BM_SectionWithPeakFitting(benchmark::State& state) {
  static Timing one;
  int fitted = 0;
  Timing t;
  for (auto _ : state)
    t = median_timing(commands(true), static_cast<int>(state.range(0)),
                      [&](const RunContext& run) { fitted = run.svpeak.nfitted; });
  thread_row(state, t, one);
  state.counters["peaks_fitted"] = fitted;
}

void BM_SectionWithoutFitting(benchmark::State& state) {
  static Timing one;
  Timing t;
  for (auto _ : state) t = median_timing(commands(false), static_cast<int>(state.range(0)));
  thread_row(state, t, one);
}

}  // namespace

BENCHMARK(BM_SectionWithPeakFitting)->Apply(thread_rows);
BENCHMARK(BM_SectionWithoutFitting)->Apply(thread_rows);

BENCHMARK_MAIN();

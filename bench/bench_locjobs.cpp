// The two local-symmetry jobs on realistic cases. The fit (LOCF): P212121, 60 x 70 x
// 80 A, data to 3 A, a 222 local symmetry, each of its three twofolds tabulated over
// +-5 degrees at 0.5 degree (21 x 21 slow evaluations each). The symmetry check (LOCA):
// the same crystal and local symmetry over the Eulerian region 0..180, 0..90, 0..180 at
// 5 degrees (some 26000 orientations) and at 2 degrees (some 390000), every grid point
// compared with the test orientation through all pairs of crystal operators and all
// local operators.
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
const std::string k222 = "ACEL 60 70 80\nASYM P212121\nLOCS 0 0 180\nLOCS 0 90 180\nLOCE T\n";

void BM_LocalSymmetryFit(benchmark::State& state) {
  static Timing one;
  Timing t;
  for (auto _ : state)
    t = median_timing(k222 + "AOBS " + kData + "\nRESO 10 3\nLOCF 0.5 5\n",
                      static_cast<int>(state.range(0)));
  thread_row(state, t, one);
}

void locked_symmetry_check(benchmark::State& state, const std::string& step, Timing& one) {
  Timing t;
  for (auto _ : state)
    t = median_timing(k222 + "LOCA 20 40 60\nSLIM 1 0 180 " + step + "\nSLIM 2 0 90 " + step +
                          "\nSLIM 3 0 180 " + step + "\n",
                      static_cast<int>(state.range(0)));
  thread_row(state, t, one);
}

void BM_LockedSymmetryCheck5Degrees(benchmark::State& state) {
  static Timing one;
  locked_symmetry_check(state, "5", one);
}

void BM_LockedSymmetryCheck2Degrees(benchmark::State& state) {
  static Timing one;
  locked_symmetry_check(state, "2", one);
}

}  // namespace

BENCHMARK(BM_LocalSymmetryFit)->Apply(thread_rows);
BENCHMARK(BM_LockedSymmetryCheck5Degrees)->Apply(thread_rows);
BENCHMARK(BM_LockedSymmetryCheck2Degrees)->Apply(thread_rows);

BENCHMARK_MAIN();

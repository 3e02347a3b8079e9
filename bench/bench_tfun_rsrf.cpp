// The translation searches along the local twofold and the real-space rotation function
// with the centre in crystal A searched (option 2), each one whole run from the command
// lines on phased P1 data of a dimer: 60 x 70 x 80 A, 3 A, about 9400 large terms, two
// copies related by a twofold screw along z (12 A along it) through (0.15, 0.1, z), the
// first centred at (0.3, 0.3, 0.25).
//
// TFUN: type 1 (the translation element along z: a map of a few sections), type 2 (the
// axis for the translation of 12 A) and type 3 (the axis for the first copy's place),
// with the default box of 3 x 3 x 3; and type 1 about an oblique axis (polar 30, 50,
// 180), which this crystal does not have but which is the common case: its coefficients
// fill a whole 3-D map, every point of which is checked against the self-vector ridge.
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
#include <filesystem>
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

const std::string kData = std::string(ZENT_BENCH_DATA) + "/p1_dimer_3A.hkl";

std::string crystal() {
  return "ACEL 60 70 80\nASYM P1\nAOBS " + kData + "\nRESO 10 3\nCUTO 1.0\nRADI 20\n";
}

// A translation search; the run writes its coefficient file in a folder of its own.
void tfun(benchmark::State& state, const std::string& command, Timing& one) {
  namespace fs = std::filesystem;
  const fs::path here = fs::current_path();
  const fs::path dir = fs::temp_directory_path() / "zent_bench_tfun";
  fs::create_directories(dir);
  fs::current_path(dir);
  Timing t;
  for (auto _ : state)
    t = median_timing(crystal() + "SANG P\n" + command, static_cast<int>(state.range(0)));
  fs::current_path(here);
  fs::remove_all(dir);
  thread_row(state, t, one);
}

void BM_TfunType1(benchmark::State& state) {
  static Timing one;
  tfun(state, "TFUN 1 0 0 180\n", one);
}

void BM_TfunType2(benchmark::State& state) {
  static Timing one;
  tfun(state, "TFUN 2 0 0 180 12\n", one);
}

void BM_TfunType3(benchmark::State& state) {
  static Timing one;
  tfun(state, "TFUN 3 0 0 180 0.3 0.3 0.25\n", one);
}

void BM_TfunType1ObliqueAxis(benchmark::State& state) {
  static Timing one;
  tfun(state, "TFUN 1 30 50 180\n", one);
}

// The centre in crystal A over an 11 x 11 x 11 grid of offsets, 0.01 apart; the time per
// (grid point x large term) is that of the job.
void BM_RsrfOption2(benchmark::State& state) {
  static Timing one;
  int nbig = 0;
  long long points = 0;
  Timing t;
  for (auto _ : state)
    t = median_timing(
        crystal() +
            "RSRF R 0 0 0\nRSRF B 0.3 0.3 0.25\nRSRF A 0.3 0.3 0.25 S\n"
            "SLIM 1 -0.05 0.05 0.01\nSLIM 2 -0.05 0.05 0.01\nSLIM 3 -0.05 0.05 0.01\n",
        static_cast<int>(state.range(0)), [&](const RunContext& run) {
          const int* n = run.slimtz.ngrid;
          nbig = run.bcryst.nbig;
          points = static_cast<long long>(n[0]) * n[1] * n[2];
        });
  thread_row(state, t, one);
  state.counters["nbig"] = nbig;
  state.counters["grid_points"] = static_cast<double>(points);
  state.counters["ns_per_point_term"] =
      t.job * 1.0e9 / (static_cast<double>(points) * static_cast<double>(nbig));
}

}  // namespace

BENCHMARK(BM_TfunType1)->Apply(thread_rows);
BENCHMARK(BM_TfunType2)->Apply(thread_rows);
BENCHMARK(BM_TfunType3)->Apply(thread_rows);
BENCHMARK(BM_TfunType1ObliqueAxis)->Apply(thread_rows);
BENCHMARK(BM_RsrfOption2)->Apply(thread_rows);

BENCHMARK_MAIN();

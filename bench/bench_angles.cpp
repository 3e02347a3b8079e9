// The jobs that evaluate or compare rotations at given angles, on 3 A data of a
// P212121 crystal (60 x 70 x 80 A): the rotation function of crystals B and C at ten
// given rotations with two B-C relationships (MATR, 30 slow evaluations), the locked
// self-rotation function at ten rotations of a 222 local symmetry (LOCR, 40 evaluations)
// and of an icosahedral one (60 operators, 600 evaluations, as for a virus capsid), ten
// cross rotations compared through crystal B's self rotation (XCOR), the symmetry-related
// forms of ten rotations (SYMS), and a self-rotation search at 10 degrees with and
// without the removal of symmetry-equivalent points (SYMR). XCOR and SYMS run on one
// thread whatever the setting; the stereo plot of LOCR and the report page take most
// of the job of ten rotations of 222.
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
const std::string kCrystal = "ACEL 60 70 80\nASYM P212121\nAOBS " + kData + "\n";
const std::string kCrystalB = "BCEL 60 70 80\nBSYM P212121\nBOBS " + kData + "\n";
const std::string kResolution = "RESO 10 3\nRADI 20\n";

// Ten rotations spread over the Eulerian region, as `keyword a1 a2 a3` lines.
std::string ten(const std::string& keyword) {
  std::string s;
  for (int i = 0; i < 10; ++i)
    s += keyword + " " + std::to_string(17 * i) + " " + std::to_string(9 * i) + " " +
         std::to_string(170 - 13 * i) + "\n";
  return s;
}

void run_bench(benchmark::State& state, const std::string& commands, Timing& one) {
  Timing t;
  for (auto _ : state) t = median_timing(commands, static_cast<int>(state.range(0)));
  thread_row(state, t, one);
}

void BM_MatricesWithCrystalC(benchmark::State& state) {
  static Timing one;
  run_bench(state,
            "CROS\n" + kCrystal + kCrystalB + "CXTA CELL 60 70 80\nCXTA SYMM P212121\n" +
                "CXTA FOBS " + kData + "\nCXTA BTOC 0 0 0\nCXTA BTOC 90 0 0\n" + kResolution +
                ten("MATR"),
            one);
}

void BM_LockedSelfRotationAtAngles(benchmark::State& state) {
  static Timing one;
  run_bench(state, kCrystal + kResolution + "LOCS 0 0 180\nLOCS 0 90 180\nLOCE T\n" + ten("LOCR"),
            one);
}

// The icosahedral group from a fivefold along (0, 1, golden ratio) and a threefold along
// (1, 1, 1), closed.
void BM_LockedIcosahedralRotationAtAngles(benchmark::State& state) {
  static Timing one;
  run_bench(
      state,
      kCrystal + kResolution + "LOCS 0 1 1.618034 5 V\nLOCS 1 1 1 3 V\nLOCE T\n" + ten("LOCR"),
      one);
}

void BM_CrossRotationsComparedThroughSelfRotation(benchmark::State& state) {
  static Timing one;
  run_bench(state,
            "ACEL 60 70 80\nASYM P212121\n" + kCrystalB + kResolution + "XCOR T\n" + ten("ANGL"),
            one);
}

void BM_SymmetryForms(benchmark::State& state) {
  static Timing one;
  run_bench(state, "ACEL 60 70 80\nASYM P212121\n" + ten("SYMS"), one);
}

// The same self-rotation search with and without SYMR: the difference is the removal.
void self_search(benchmark::State& state, bool symr, Timing& one) {
  run_bench(state,
            kCrystal + kResolution + (symr ? "SYMR T\n" : "") +
                "PEAK 3 20\nSLIM 1 0 180 10\nSLIM 2 0 90 10\nSLIM 3 0 180 10\n",
            one);
}

void BM_SelfSearch(benchmark::State& state) {
  static Timing one;
  self_search(state, false, one);
}

void BM_SelfSearchWithSymr(benchmark::State& state) {
  static Timing one;
  self_search(state, true, one);
}

}  // namespace

BENCHMARK(BM_MatricesWithCrystalC)->Apply(thread_rows);
BENCHMARK(BM_LockedSelfRotationAtAngles)->Apply(thread_rows);
BENCHMARK(BM_LockedIcosahedralRotationAtAngles)->Apply(thread_rows);
BENCHMARK(BM_CrossRotationsComparedThroughSelfRotation)->Apply(thread_rows);
BENCHMARK(BM_SymmetryForms)->Apply(thread_rows);
BENCHMARK(BM_SelfSearch)->Apply(thread_rows);
BENCHMARK(BM_SelfSearchWithSymr)->Apply(thread_rows);

BENCHMARK_MAIN();

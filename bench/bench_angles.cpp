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

#include "driver/core/threads.h"
#include "driver/stages.h"

namespace {

using namespace zent;
using Clock = std::chrono::steady_clock;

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

// The medians over five runs of the commands at `threads` (0: every core): the seconds
// of the whole run and of what follows the reading of the data. `after` reads the run.
struct Timing {
  double run = 0.0, job = 0.0;
  int threads = 0, status = 0;
};

Timing median_timing(const std::string& commands, int threads,
                     const std::function<void(const RunContext&)>& after = {}) {
  std::vector<double> runs, jobs;
  Timing t;
  for (int i = 0; i < 5; ++i) {
    std::istringstream in(commands + "STOP\n");
    std::ostringstream log, prt;
    RunContext run(in, log);
    run.threads_option = threads;
    run.bind_listing(prt);
    const auto t0 = Clock::now();
    auto t1 = t0;
    try {
      read_commands(run);
      prepare(run);
      t1 = Clock::now();
      run_selected_job(run);
    } catch (const RunEnd& e) {
      t.status = std::max(t.status, e.status);
    }
    const auto t2 = Clock::now();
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
void thread_row(benchmark::State& state, const Timing& t, Timing& one) {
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
void thread_rows(benchmark::internal::Benchmark* b) {
  b->ArgName("threads")->Arg(1)->Arg(0)->UseManualTime()->Iterations(1);
  b->Unit(benchmark::kMillisecond);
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

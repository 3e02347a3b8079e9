// The fast rotation function against the direct search.
//
// First the case users run: a self-rotation of a 3000-atom P212121 crystal (60 x 70 x
// 80 A, data to 3 A, radius 30 A) over the unique region as the fast search makes it
// (65 x 31 x 33 = 66,495 points: 2.8125 degrees in theta1 and theta3, 3 degrees in
// theta2), and the direct search on that same grid, each on one thread: the ratio of
// their times (the fast one should be at least 50 times faster); then the fast function
// on 1, 2, 4, 8 threads and every core (at most 16) against one thread (at least half
// the number of threads faster).
//
// Then a larger cell (96 x 104 x 110 A, 4 A, radius 30 A) over the whole unique region
// of ZYZ Eulerian angles, 2.8125 degrees in theta1 and theta3, 3 degrees in theta2,
// both runs through the whole program from the command lines: the time of each run and
// their ratio, the parts of the fast run spent in the coefficients (gtalmn), in the
// section sums and in the transforms, and the peak resident memory.
//
// The data of the first case (calculated amplitudes of a random 3000-atom model) were
// made with:
//   /usr/bin/python3 tools/make_reflections.py --cell 60 70 80 90 90 90 --sg 'P 21 21 21'
//     --dmin 3 --atoms 3000 --seed 53 --out bench/data/p212121_3000_3A.hkl
// and those of the second (a twofold NCS dimer of 2000-atom copies) with:
//   /usr/bin/python3 tools/make_reflections.py --cell 96 104 110 90 90 90 --sg 'P 21 21 21'
//     --dmin 4 --atoms 2000 --ncs-axis 1 2 0 --ncs-fold 2 --ncs-offset 0 0 20 --seed 41
//     --out bench/data/p212121_100A_4A.hkl
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <complex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "driver/commands.h"
#include "driver/core/threads.h"
#include "driver/driver.h"
#include "driver/intprt.h"
#include "driver/stages.h"
#include "localsym/locsym.h"
#include "reflections/readers.h"
#include "reflections/shells.h"
#include "rotation/chekin.h"
#include "rotation/frf.h"
#include "rotation/limits.h"
#include "rotation/search.h"

namespace {

using namespace zent;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0.0 : (n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]));
}

// --- The 3000-atom case ----------------------------------------------------------

const std::string kData3000 = std::string(ZENT_BENCH_DATA) + "/p212121_3000_3A.hkl";

// The unique region of a self search in mmm (a second angle beyond 180 asks for it); the
// fast search puts theta1 and theta3 on its own step.
std::string fast_3000_commands() {
  return "ACEL 60 70 80\nASYM P212121\nAOBS " + kData3000 +
         "\nRESO 10 3\nSLIM 1 0 360 3\nSLIM 2 0 190 3\nSLIM 3 0 360 3\nFAST T\n";
}

// A run prepared as the driver prepares it (data read, coefficients or kernels made), on
// the given number of threads.
struct Staged {
  std::istringstream in;
  std::ostringstream log, prt;
  RunContext run{in, log};
  Staged(const std::string& lines, int threads) {
    run.threads_option = threads;
    run.bind_listing(prt);
    initss(run);
    feed_commands(run, lines);
    prepare(run);
  }
};

// The fast function proper on a prepared run: the coefficients of the crystal and the
// summation (products, sections, transforms, the map).
double fast_3000_seconds(int threads, double* points = nullptr) {
  Staged s(fast_3000_commands(), threads);
  const auto t0 = Clock::now();
  gtalmn(s.run, 1);
  frfsum(s.run);
  const double t = seconds(Clock::now() - t0);
  const Slimtz& g = s.run.slimtz;
  if (points) *points = static_cast<double>(g.ngrid[0]) * g.ngrid[1] * g.ngrid[2];
  return t;
}

// The fast search's own grid, as SLIM commands for the direct search.
std::string fast_3000_grid() {
  Staged s(fast_3000_commands(), 1);
  frfsum(s.run);
  const Slimtz& g = s.run.slimtz;
  std::string lines;
  for (int a = 0; a < 3; ++a)
    lines += "SLIM " + std::to_string(a + 1) + " " + std::to_string(g.angbeg[a]) + " " +
             std::to_string(g.angend[a]) + " " + std::to_string(g.anginc[a]) + "\n";
  return lines;
}

std::string direct_3000_commands() {
  static const std::string grid = fast_3000_grid();
  return "ACEL 60 70 80\nASYM P212121\nAOBS " + kData3000 + "\nRESO 10 3\n" + grid;
}

// The direct search on a prepared run (its first pass and every grid point).
double direct_3000_seconds(double* points = nullptr) {
  Staged s(direct_3000_commands(), 1);
  const auto t0 = Clock::now();
  search(s.run);
  const double t = seconds(Clock::now() - t0);
  const Slimtz& g = s.run.slimtz;
  if (points) *points = static_cast<double>(g.ngrid[0]) * g.ngrid[1] * g.ngrid[2];
  return t;
}

// A whole run from the command lines on the given number of threads.
double whole_3000_seconds(const std::string& lines, int threads) {
  std::istringstream in(lines + "STOP\n");
  std::ostringstream log, prt;
  RunContext run(in, log);
  run.threads_option = threads;
  run.bind_listing(prt);
  const auto t0 = Clock::now();
  const int status = run_program(run);
  const double t = seconds(Clock::now() - t0);
  return status == 0 ? t : -1.0;
}

// Direct and fast on one thread, timed in turn (three rounds, each fast time the median
// of five), so that a busy machine slows both alike; medians of the rounds. The job
// times are those of the searches alone (direct_s: search; fast_s: gtalmn and frfsum),
// the run times those of whole runs from the command lines.
void BM_Fast3000AgainstDirect(benchmark::State& state) {
  std::vector<double> direct, fast, direct_run, fast_run;
  double direct_points = 0, fast_points = 0;
  for (auto _ : state) {
    for (int round = 0; round < 3; ++round) {
      direct.push_back(direct_3000_seconds(&direct_points));
      std::vector<double> f, fr;
      for (int k = 0; k < 5; ++k) {
        f.push_back(fast_3000_seconds(1, &fast_points));
        fr.push_back(whole_3000_seconds(fast_3000_commands(), 1));
      }
      fast.push_back(median(f));
      fast_run.push_back(median(fr));
      direct_run.push_back(whole_3000_seconds(direct_3000_commands(), 1));
    }
  }
  if (direct_points != fast_points || fast_points != 66495.0)
    state.SkipWithError("the direct and the fast grid differ from 66,495 points");
  for (double t : fast_run)
    if (t < 0.0) state.SkipWithError("a run failed");
  for (double t : direct_run)
    if (t < 0.0) state.SkipWithError("a run failed");
  state.counters["grid_points"] = fast_points;
  state.counters["direct_s"] = median(direct);
  state.counters["fast_s"] = median(fast);
  state.counters["direct_over_fast"] = median(direct) / median(fast);
  state.counters["direct_run_s"] = median(direct_run);
  state.counters["fast_run_s"] = median(fast_run);
  state.counters["direct_over_fast_run"] = median(direct_run) / median(fast_run);
}
BENCHMARK(BM_Fast3000AgainstDirect)->Iterations(1)->Unit(benchmark::kSecond);

// The fast function on N threads against one thread, timed in turn (seven rounds,
// medians); the argument is N, 0 for every core (at most 16). Also the whole fast run,
// whose reading of the data, listing and peak search stay on one thread.
void BM_Fast3000Threads(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  if (n == 0) n = std::min(16, static_cast<int>(std::thread::hardware_concurrency()));
  std::vector<double> one, many, one_run, many_run;
  for (auto _ : state) {
    for (int round = 0; round < 7; ++round) {
      one.push_back(fast_3000_seconds(1));
      many.push_back(fast_3000_seconds(n));
      one_run.push_back(whole_3000_seconds(fast_3000_commands(), 1));
      many_run.push_back(whole_3000_seconds(fast_3000_commands(), n));
    }
  }
  state.counters["threads"] = n;
  state.counters["fast_s"] = median(many);
  state.counters["faster_than_one_thread"] = median(one) / median(many);
  state.counters["fast_run_s"] = median(many_run);
  state.counters["run_faster_than_one_thread"] = median(one_run) / median(many_run);
}
BENCHMARK(BM_Fast3000Threads)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// --- The larger cell -------------------------------------------------------------

const std::string kData = std::string(ZENT_BENCH_DATA) + "/p212121_100A_4A.hkl";

std::string commands() {
  return "ACEL 96 104 110\nASYM P212121\nAOBS " + kData +
         "\nRESO 10 4\nRADI 30\nSLIM 1 0 180 2.8125\nSLIM 2 0 90 3\nSLIM 3 0 180 2.8125\n";
}

// One whole run; returns its time in seconds and the number of grid points.
double whole_run(const std::string& extra, benchmark::State& state, double& points) {
  std::istringstream in(commands() + extra + "STOP\n");
  std::ostringstream log, prt;
  RunContext run(in, log);
  run.bind_listing(prt);
  const auto t0 = Clock::now();
  if (run_program(run) != 0) state.SkipWithError("the run failed");
  const double t = seconds(Clock::now() - t0);
  points = static_cast<double>(run.slimtz.ngrid[0]) * run.slimtz.ngrid[1] * run.slimtz.ngrid[2];
  return t;
}

double peak_rss_mb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

// The fast and the direct function on the same grid and data, in one run.
void BM_FastAgainstDirect(benchmark::State& state) {
  double fast = 0, direct = 0, points = 0;
  for (auto _ : state) {
    fast = whole_run("FAST T\n", state, points);
    direct = whole_run("", state, points);
  }
  state.counters["grid_points"] = points;
  state.counters["fast_s"] = fast;
  state.counters["direct_s"] = direct;
  state.counters["direct_over_fast"] = direct / fast;
  state.counters["peak_rss_MB"] = peak_rss_mb();
}
BENCHMARK(BM_FastAgainstDirect)->Iterations(1)->Unit(benchmark::kSecond);

// The parts of the fast function: the coefficients of the crystal, the summation, and
// as many whole 128 x 128 transforms (frffft) one after another as the summation has
// sections (which take only the lines and columns of theirs that the map keeps). The
// argument is the number of threads, 0 for every core.
void BM_FastParts(benchmark::State& state) {
  for (auto _ : state) {
    std::istringstream in;
    std::ostringstream log, prt;
    RunContext run(in, log);
    run.threads_option = static_cast<int>(state.range(0));
    run.bind_listing(prt);
    initss(run);
    feed_commands(run, commands() + "FAST T\n");
    chekin(run, 1);
    locsym(run);
    chkfrf(run);
    gtdgrd(run);
    fobsin(run, 1);  // the large terms; the coefficients are timed below
    chekin(run, 2);

    auto t0 = Clock::now();
    gtalmn(run, 1);
    const double t_almn = seconds(Clock::now() - t0);

    t0 = Clock::now();
    frfsum(run);
    const double t_sum = seconds(Clock::now() - t0);

    // The transforms alone, as many as the summation made.
    const int nsect = run.slimtz.ngrid[1];
    std::vector<std::complex<float>> t(128 * 128, {1.0f, 0.5f});
    t0 = Clock::now();
    for (int s = 0; s < nsect; ++s) frffft(t, 128);
    const double t_fft = seconds(Clock::now() - t0);
    benchmark::DoNotOptimize(t.data());

    state.counters["gtalmn_s"] = t_almn;
    state.counters["frfsum_s"] = t_sum;
    state.counters["transforms_s_one_thread"] = t_fft;
    state.counters["threads"] = run_threads(run);
    state.counters["sections"] = nsect;
    state.counters["lmax"] = run.frfdat.lmax;
    state.counters["large_terms"] = run.bcryst.nbig;
  }
  state.counters["peak_rss_MB"] = peak_rss_mb();
}
BENCHMARK(BM_FastParts)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

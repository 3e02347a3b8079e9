// The fast rotation function against the direct search on one realistic case: a
// self-rotation of P212121 data (96 x 104 x 110 A, 4 A, radius 30 A) over the whole
// unique region of ZYZ Eulerian angles, 2.8125 degrees in theta1 and theta3, 3 degrees in
// theta2. Both runs go through the whole program from the command lines.
//
// Reports the time of each run and their ratio (the fast one should be at least 30 times
// faster), the parts of the fast run spent in the coefficients (gtalmn), in the section
// sums and in the transforms, and the peak resident memory.
//
// The data (a twofold NCS dimer of 2000-atom copies) were made with:
//   /usr/bin/python3 tools/make_reflections.py --cell 96 104 110 90 90 90 --sg 'P 21 21 21'
//     --dmin 4 --atoms 2000 --ncs-axis 1 2 0 --ncs-fold 2 --ncs-offset 0 0 20 --seed 41
//     --out bench/data/p212121_100A_4A.hkl
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <complex>
#include <sstream>
#include <string>
#include <vector>

#include "driver/commands.h"
#include "driver/core/threads.h"
#include "driver/driver.h"
#include "driver/intprt.h"
#include "localsym/locsym.h"
#include "reflections/readers.h"
#include "reflections/shells.h"
#include "rotation/chekin.h"
#include "rotation/frf.h"
#include "rotation/limits.h"

namespace {

using namespace zent;
using Clock = std::chrono::steady_clock;

const std::string kData = std::string(ZENT_BENCH_DATA) + "/p212121_100A_4A.hkl";

std::string commands() {
  return "ACEL 96 104 110\nASYM P212121\nAOBS " + kData +
         "\nRESO 10 4\nRADI 30\nSLIM 1 0 180 2.8125\nSLIM 2 0 90 3\nSLIM 3 0 180 2.8125\n";
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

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

// The parts of the fast function: the coefficients of the crystal, and the summation
// split into the section sums (d-matrices and products into the 128 x 128 array) and
// the transforms (one thread's worth: the transforms alone, one after another). The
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

// Peak fitting on a realistic case: P212121, 60 x 70 x 80 A, data to 3 A, the kappa =
// 180 section of the self-rotation function at 3 degrees, its top ten peaks refined by
// fine searches (PKFI 10). The same run without fitting is timed beside it, so that the
// difference is the cost of the fitting: re-reading the data and some 40 to 60 slow
// evaluations per peak.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "driver/core/run_context.h"
#include "driver/driver.h"

namespace {

using namespace zent;

const std::string kData = std::string(ZENT_BENCH_DATA) + "/p212121_3A.hkl";

std::string commands(bool fit) {
  return "ACEL 60 70 80\nASYM P212121\nAOBS " + kData +
         "\nRESO 10 3\nSANG P\nSLIM 1 0 180 3\nSLIM 2 0 90 3\nSLIM 3 180 180 0\nPEAK 2 10\n" +
         (fit ? "PKFI 10\n" : "") + "STOP\n";
}

int run_once(bool fit, int& fitted) {
  std::istringstream in(commands(fit));
  std::ostringstream log, prt;
  RunContext run(in, log);
  run.bind_listing(prt);
  const int status = run_program(run);
  fitted = run.svpeak.nfitted;
  return status;
}

void BM_SectionWithPeakFitting(benchmark::State& state) {
  int fitted = 0;
  for (auto _ : state)
    if (run_once(true, fitted) != 0) state.SkipWithError("the run failed");
  state.counters["peaks_fitted"] = fitted;
}

void BM_SectionWithoutFitting(benchmark::State& state) {
  int fitted = 0;
  for (auto _ : state)
    if (run_once(false, fitted) != 0) state.SkipWithError("the run failed");
}

}  // namespace

BENCHMARK(BM_SectionWithPeakFitting)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SectionWithoutFitting)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();

// Contour plots on a realistic case: P212121, 60 x 70 x 80 A, data to 3 A, the kappa =
// 180 section of the self-rotation function at 3 degrees drawn as a stereographic
// projection (CNTF), and a five-section Eulerian map drawn as contoured sections. Each
// run is timed beside the same run without the plot, so that the difference is the cost
// of levels, tracing and the PostScript file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "driver/core/run_context.h"
#include "driver/driver.h"

namespace {

using namespace zent;

const std::string kData = std::string(ZENT_BENCH_DATA) + "/p212121_3A.hkl";
const std::string kPlot = "/tmp/zent_bench_plot_" + std::to_string(getpid()) + ".ps";

std::string commands(bool polar, bool plot) {
  const std::string grid = polar ? "SANG P\nSLIM 1 0 180 3\nSLIM 2 0 90 3\nSLIM 3 180 180 0\n"
                                 : "SANG E\nSLIM 1 0 180 3\nSLIM 2 0 90 3\nSLIM 3 0 120 30\n";
  return "ACEL 60 70 80\nASYM P212121\nAOBS " + kData + "\nRESO 10 3\n" + grid +
         "RCUT -1000\nPEAK 3 10\n" + (plot ? "CNTF " + kPlot + "\n" : "") + "STOP\n";
}

void run_once(benchmark::State& state, bool polar, bool plot) {
  for (auto _ : state) {
    std::istringstream in(commands(polar, plot));
    std::ostringstream log, prt;
    RunContext run(in, log);
    run.bind_listing(prt);
    if (run_program(run) != 0) state.SkipWithError("the run failed");
  }
  std::remove(kPlot.c_str());
}

void BM_PolarSectionWithPlot(benchmark::State& s) { run_once(s, true, true); }
void BM_PolarSectionWithoutPlot(benchmark::State& s) { run_once(s, true, false); }
void BM_EulerSectionsWithPlot(benchmark::State& s) { run_once(s, false, true); }
void BM_EulerSectionsWithoutPlot(benchmark::State& s) { run_once(s, false, false); }

}  // namespace

BENCHMARK(BM_PolarSectionWithPlot)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PolarSectionWithoutPlot)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EulerSectionsWithPlot)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_EulerSectionsWithoutPlot)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();

// The two local-symmetry jobs on realistic cases. The fit (LOCF): P212121, 60 x 70 x
// 80 A, data to 3 A, a 222 local symmetry, each of its three twofolds tabulated over
// +-5 degrees at 0.5 degree (21 x 21 slow evaluations each). The symmetry check (LOCA):
// the same crystal and local symmetry over the Eulerian region 0..180, 0..90, 0..180 at
// 5 degrees, every grid point compared with the test orientation through all pairs of
// crystal operators and all local operators.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_run.h"

namespace {

using namespace zent;

const std::string kData = std::string(ZENT_BENCH_DATA) + "/p212121_3A.hkl";
const std::string k222 = "ACEL 60 70 80\nASYM P212121\nLOCS 0 0 180\nLOCS 0 90 180\nLOCE T\n";

void BM_LocalSymmetryFit(benchmark::State& state) {
  const std::string commands = k222 + "AOBS " + kData + "\nRESO 10 3\nLOCF 0.5 5\nSTOP\n";
  for (auto _ : state)
    if (bench::run_commands(commands) != 0) state.SkipWithError("the run failed");
}

void BM_LockedSymmetryCheck(benchmark::State& state) {
  const std::string commands =
      k222 + "LOCA 20 40 60\nSLIM 1 0 180 5\nSLIM 2 0 90 5\nSLIM 3 0 180 5\nSTOP\n";
  for (auto _ : state)
    if (bench::run_commands(commands) != 0) state.SkipWithError("the run failed");
}

}  // namespace

BENCHMARK(BM_LocalSymmetryFit)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LockedSymmetryCheck)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();

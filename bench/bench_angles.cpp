// The jobs that evaluate or compare rotations at given angles, on 3 A data of a
// P212121 crystal (60 x 70 x 80 A): the rotation function of crystals B and C at ten
// given rotations (MATR), the locked self-rotation function of a 222 local symmetry at
// ten rotations (LOCR), ten cross rotations compared through crystal B's self rotation
// (XCOR), the symmetry-related forms of ten rotations (SYMS), and a self-rotation search
// at 10 degrees with and without the removal of symmetry-equivalent points (SYMR).
#include <benchmark/benchmark.h>

#include <string>

#include "bench_run.h"

namespace {

using namespace zent;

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

void run_bench(benchmark::State& state, const std::string& commands) {
  for (auto _ : state)
    if (bench::run_commands(commands) != 0) state.SkipWithError("the run failed");
}

void BM_MatricesWithCrystalC(benchmark::State& state) {
  run_bench(state, "CROS\n" + kCrystal + kCrystalB + "CXTA CELL 60 70 80\nCXTA SYMM P212121\n" +
                       "CXTA FOBS " + kData + "\nCXTA BTOC 0 0 0\nCXTA BTOC 90 0 0\n" +
                       kResolution + ten("MATR") + "STOP\n");
}

void BM_LockedSelfRotationAtAngles(benchmark::State& state) {
  run_bench(state, kCrystal + kResolution + "LOCS 0 0 180\nLOCS 0 90 180\nLOCE T\n" + ten("LOCR") +
                       "STOP\n");
}

void BM_CrossRotationsComparedThroughSelfRotation(benchmark::State& state) {
  run_bench(state, "ACEL 60 70 80\nASYM P212121\n" + kCrystalB + kResolution + "XCOR T\n" +
                       ten("ANGL") + "STOP\n");
}

void BM_SymmetryForms(benchmark::State& state) {
  run_bench(state, "ACEL 60 70 80\nASYM P212121\n" + ten("SYMS") + "STOP\n");
}

// The same self-rotation search with and without SYMR: the difference is the removal.
void BM_SelfSearch(benchmark::State& state) {
  const std::string symr = state.range(0) ? "SYMR T\n" : "";
  run_bench(state, kCrystal + kResolution + symr +
                       "PEAK 3 20\nSLIM 1 0 180 10\nSLIM 2 0 90 10\nSLIM 3 0 180 10\nSTOP\n");
}

}  // namespace

BENCHMARK(BM_MatricesWithCrystalC)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LockedSelfRotationAtAngles)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CrossRotationsComparedThroughSelfRotation)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_SymmetryForms)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SelfSearch)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("symr")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

BENCHMARK_MAIN();

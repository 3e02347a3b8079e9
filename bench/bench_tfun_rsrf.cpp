// The translation search along a twofold (type 1) and the real-space rotation function
// with the centre in crystal A searched (option 2), each one whole run from the command
// lines on phased P1 data of a dimer: 60 x 70 x 80 A, 3 A, about 9400 large terms.
//
// Reports the time of the run, the number of large terms and of grid points, and for
// the real-space function the time per (grid point x large term).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>

#include "driver/driver.h"
#include "driver/intprt.h"

namespace {

using namespace zent;

const std::string kData = std::string(ZENT_BENCH_DATA) + "/p1_dimer_3A.hkl";

std::string crystal() {
  return "ACEL 60 70 80\nASYM P1\nAOBS " + kData + "\nRESO 10 3\nCUTO 1.0\nRADI 20\n";
}

struct Outcome {
  int status;
  double seconds;
  int nbig;
  long long points;
};

Outcome run_once(const std::string& commands) {
  std::istringstream in(commands + "STOP\n");
  std::ostringstream log, prt;
  RunContext run(in, log);
  run.bind_listing(prt);
  const auto t0 = std::chrono::steady_clock::now();
  const int status = run_program(run);
  const auto t1 = std::chrono::steady_clock::now();
  const int* n = run.slimtz.ngrid;
  return {status, std::chrono::duration<double>(t1 - t0).count(), run.bcryst.nbig,
          static_cast<long long>(n[0]) * n[1] * n[2]};
}

void report(benchmark::State& state, const Outcome& o) {
  if (o.status != 0) state.SkipWithError("the run failed");
  state.counters["nbig"] = o.nbig;
  state.counters["grid_points"] = static_cast<double>(o.points);
}

// Coefficients of the translation element along the twofold, their file and the map.
// The run writes its coefficient file in a folder of its own.
void BM_TfunType1(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path here = fs::current_path();
  const fs::path dir = fs::temp_directory_path() / "zent_bench_tfun";
  fs::create_directories(dir);
  fs::current_path(dir);
  Outcome o{};
  for (auto _ : state) o = run_once(crystal() + "SANG P\nTFUN 1 0 0 180\n");
  fs::current_path(here);
  fs::remove_all(dir);
  report(state, o);
}

// The centre in crystal A over an 11 x 11 x 11 grid of offsets, 0.01 apart.
void BM_RsrfOption2(benchmark::State& state) {
  Outcome o{};
  for (auto _ : state)
    o = run_once(crystal() +
                 "RSRF R 0 0 0\nRSRF B 0.3 0.3 0.25\nRSRF A 0.3 0.3 0.25 S\n"
                 "SLIM 1 -0.05 0.05 0.01\nSLIM 2 -0.05 0.05 0.01\nSLIM 3 -0.05 0.05 0.01\n");
  report(state, o);
  state.counters["ns_per_point_term"] =
      o.seconds * 1.0e9 / (static_cast<double>(o.points) * static_cast<double>(o.nbig));
}

}  // namespace

BENCHMARK(BM_TfunType1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RsrfOption2)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

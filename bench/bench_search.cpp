// The rotation-function kernel on a realistic case: P212121, 60 x 70 x 80 A, data to
// 3 A, self-rotation over the unique region at 3 degrees; and the kernel alone on a
// hexagonal lattice (P61, 70 x 70 x 90 A, 3 A).
//
// Reports the kernel time per (large term x box point), at random orientations and at
// special ones (rotations about the cell axes, where many terms lie half-way between two
// nodes of the fine grid), the time of the same number of gathers from the same table
// with no arithmetic (the memory floor), the whole search, and the peak resident memory
// of the search; and the ratio of kernel to floor timed alternately (with the kernel's
// geometry eight terms to a vector where the machine has AVX2, and four).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <array>
#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "driver/commands.h"
#include "driver/core/threads.h"
#include "driver/driver.h"
#include "driver/intprt.h"
#include "driver/stages.h"
#include "geometry/rotation.h"
#include "localsym/locsym.h"
#include "reflections/readers.h"
#include "reflections/shells.h"
#include "rotation/chekin.h"
#include "rotation/fine_grid.h"
#include "rotation/kernels.h"

namespace {

using namespace zent;

const std::string kData = std::string(ZENT_BENCH_DATA) + "/p212121_3A.hkl";

std::string commands() {
  return "ACEL 60 70 80\nASYM P212121\nAOBS " + kData +
         "\nRESO 10 3\nSLIM 1 0 360 3\nSLIM 2 0 190 3\nSLIM 3 0 360 3\n";
}

// The same kernel on a hexagonal lattice, whose threefold mixes h and k.
std::string hexagonal_commands() {
  return "ACEL 70 70 90 90 90 120\nASYM P61\nAOBS " + std::string(ZENT_BENCH_DATA) +
         "/p61_3A.hkl\nRESO 10 3\n";
}

// The data of the self search, prepared as the driver prepares them.
struct Prepared {
  std::istringstream in;
  std::ostringstream log, prt;
  RunContext run{in, log};
  explicit Prepared(const std::string& lines) {
    run.bind_listing(prt);
    initss(run);
    feed_commands(run, lines);
    prepare(run);
  }
};

Prepared& prepared() {
  static auto* p = new Prepared(commands());
  return *p;
}

Prepared& prepared_hexagonal() {
  static auto* p = new Prepared(hexagonal_commands());
  return *p;
}

std::vector<std::array<float, 3>> random_angles(int n) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> a(0.0f, 360.0f), b(0.0f, 180.0f);
  std::vector<std::array<float, 3>> out;
  for (int i = 0; i < n; ++i) out.push_back({a(gen), b(gen), a(gen)});
  return out;
}

// Rotations about the cell axes by multiples of 30 and 45 degrees: on a cell of
// 60 x 70 x 80 A many rotated indices lie there half-way between two nodes of the
// fine grid, where the kernel averages the box sums of both.
std::vector<std::array<float, 3>> special_angles() {
  std::vector<std::array<float, 3>> out;
  for (float a : {0.0f, 30.0f, 60.0f, 90.0f})
    for (float b : {30.0f, 60.0f, 90.0f, 120.0f})
      for (float c : {0.0f, 45.0f, 90.0f, 135.0f}) out.push_back({a, b, c});
  return out;
}

long long box_points(const RunContext& run) {
  long long n = 1;
  for (int c = 0; c < 3; ++c) n *= run.slimtz.boxsiz[c] / 2 * 2 + 1;
  return n;
}

// The kernel matrices of the rotations at the given Eulerian angles.
struct KernelMatrix {
  Mat3 m;
};
std::vector<KernelMatrix> kernel_matrices(const RunContext& run,
                                          const std::vector<std::array<float, 3>>& angles) {
  std::vector<KernelMatrix> out(angles.size());
  for (std::size_t i = 0; i < angles.size(); ++i) {
    Mat3 r;
    float t1 = angles[i][0], t2 = angles[i][1], t3 = angles[i][2];
    euler1(Rot::kBuild, t1, t2, t3, r);
    kernel_matrix(run, r, out[i].m);
  }
  return out;
}

void kernel_bench(benchmark::State& state, const std::vector<std::array<float, 3>>& angles,
                  RunContext& run) {
  const auto ms = kernel_matrices(run, angles);
  std::size_t i = 0;
  float sink = 0;
  for (auto _ : state) {
    sink += rotfu2(run_kernels(run), ms[i % ms.size()].m);
    ++i;
  }
  benchmark::DoNotOptimize(sink);
  const double per_call =
      static_cast<double>(run.bcryst.nbig) * static_cast<double>(box_points(run));
  state.counters["ns_per_term_point"] =
      benchmark::Counter(per_call * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["nbig"] = run.bcryst.nbig;
}

void BM_Kernel(benchmark::State& state) { kernel_bench(state, random_angles(64), prepared().run); }

// The same at special orientations.
void BM_KernelAtSpecialOrientations(benchmark::State& state) {
  kernel_bench(state, special_angles(), prepared().run);
}

// The same at random orientations in P61, 70 x 70 x 90 A, data to 3 A.
void BM_KernelHexagonal(benchmark::State& state) {
  kernel_bench(state, random_angles(64), prepared_hexagonal().run);
}

// The same number of look-ups into the same table at the same places, summed with
// no other arithmetic: the floor that memory sets for the kernel.
struct Floor {
  std::vector<long> offs;
  std::vector<std::vector<long>> centres;  // of every term, for each rotation
  explicit Floor(const RunContext& run, const std::vector<KernelMatrix>& ms) {
    const KernelInput& x = run_kernels(run);
    const int b = 1;
    const long sy = 2 * x.lh + 1, sz = sy * (2 * x.lk + 1);
    for (int d1 = -b; d1 <= b; ++d1)
      for (int d2 = -b; d2 <= b; ++d2)
        for (int d3 = -b; d3 <= b; ++d3) offs.push_back(d1 + sy * d2 + sz * d3);
    for (const KernelMatrix& km : ms) {
      const Mat3& m = km.m;
      std::vector<long> c;
      for (int t = 0; t < run.bcryst.nbig; ++t) {
        const BigTerm& bt = run.memory.bigb[static_cast<std::size_t>(t)];
        int n[3];
        for (int k = 0; k < 3; ++k) {
          float v = -(static_cast<float>(bt.h) * m[0][k] + static_cast<float>(bt.k) * m[1][k] +
                      static_cast<float>(bt.l) * m[2][k]);
          n[k] = static_cast<int>(v >= 0.0f ? v + 0.5f : v - 0.5f);
        }
        bool out = std::abs(n[0]) > x.hmax + b || std::abs(n[1]) > x.kmax + b ||
                   std::abs(n[2]) > x.lmax + b;
        c.push_back(out ? -1 : x.lut_index(n[0], n[1], n[2]));
      }
      centres.push_back(std::move(c));
    }
  }
  // The loads alone at their throughput: each term's 9 rows of 3 neighbours along h
  // (contiguous in the table) added into 27 separate sums, so that no add waits for
  // another. This is the floor the kernel's table reads set; `gather` below adds every
  // value into one sum, a chain of dependent adds that is slower than the kernel itself.
  float gather_rows(const RunContext& run, std::size_t i) const {
    const auto& c = centres[i % centres.size()];
    const float* lut = run_kernels(run).lut.data();
    float acc[27] = {};
    for (long base : c) {
      if (base < 0) continue;
      for (int r = 0; r < 9; ++r) {
        const float* p = lut + base + offs[static_cast<std::size_t>(r)];  // d1 = -1
        acc[3 * r] += p[0];
        acc[3 * r + 1] += p[1];
        acc[3 * r + 2] += p[2];
      }
    }
    float s = 0;
    for (float a : acc) s += a;
    return s;
  }
  float gather(const RunContext& run, std::size_t i) const {
    const auto& c = centres[i % centres.size()];
    const float* lut = run_kernels(run).lut.data();
    float s = 0;
    for (long base : c) {
      if (base < 0) continue;
      for (long o : offs) s += lut[base + o];
    }
    return s;
  }
};

void BM_GatherFloor(benchmark::State& state) {
  RunContext& run = prepared().run;
  Floor floor(run, kernel_matrices(run, random_angles(64)));
  std::size_t i = 0;
  float sink = 0;
  for (auto _ : state) sink += floor.gather_rows(run, i++);
  benchmark::DoNotOptimize(sink);
  const double per_call =
      static_cast<double>(run.bcryst.nbig) * static_cast<double>(floor.offs.size());
  state.counters["ns_per_term_point"] =
      benchmark::Counter(per_call * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Kernel and floor timed alternately at the same rotations, so that a busy machine
// slows both alike: the ratio of their times is the figure to hold against the target.
template <class Kernel>
void kernel_over_floor(benchmark::State& state, Kernel kernel) {
  RunContext& run = prepared().run;
  const auto ms = kernel_matrices(run, random_angles(64));
  Floor floor(run, ms);
  using Clock = std::chrono::steady_clock;
  Clock::duration tk{}, tf{};
  std::size_t i = 0;
  float sink = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    sink += kernel(run_kernels(run), ms[i % ms.size()].m);
    auto t1 = Clock::now();
    sink += floor.gather_rows(run, i);
    auto t2 = Clock::now();
    tk += t1 - t0;
    tf += t2 - t1;
    ++i;
  }
  benchmark::DoNotOptimize(sink);
  state.counters["kernel_over_floor"] =
      std::chrono::duration<double>(tk).count() / std::chrono::duration<double>(tf).count();
}

void BM_KernelOverFloor(benchmark::State& state) { kernel_over_floor(state, rotfu2); }

// The same with the kernel's geometry four terms to a vector, as on a machine without
// AVX2 (where it is what rotfu2 does).
void BM_KernelOverFloorFourLanes(benchmark::State& state) {
  kernel_over_floor(state, [](const KernelInput& in, const Mat3& m) {
    return rotfu2_geometry(in, m, FineGeometry::kFour);
  });
}

// The whole self-rotation search from the command lines, with its peak memory; the
// argument is the number of threads (0: every core), and the run on every core says how
// much faster it is than the first run on one thread.
double one_thread_seconds = 0.0;
void BM_WholeSearch(benchmark::State& state) {
  for (auto _ : state) {
    std::istringstream in(commands() + "STOP\n");
    std::ostringstream log, prt;
    RunContext run(in, log);
    run.threads_option = static_cast<int>(state.range(0));
    run.bind_listing(prt);
    const auto t0 = std::chrono::steady_clock::now();
    int status = run_program(run);
    if (status != 0) state.SkipWithError("search failed");
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.counters["threads"] = run_threads(run);
    if (state.range(0) == 1) one_thread_seconds = secs;
    if (state.range(0) != 1 && one_thread_seconds > 0.0)
      state.counters["faster_than_one_thread"] = one_thread_seconds / secs;
    state.counters["grid_points"] =
        static_cast<double>(run.slimtz.ngrid[0]) * run.slimtz.ngrid[1] * run.slimtz.ngrid[2];
  }
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  state.counters["peak_rss_MB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}

// The whole search first, so that its peak memory is not the other benchmarks'.
BENCHMARK(BM_WholeSearch)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(0)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK(BM_Kernel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KernelAtSpecialOrientations)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KernelHexagonal)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GatherFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KernelOverFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KernelOverFloorFourLanes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

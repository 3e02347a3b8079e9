// The three-dimensional transforms on grids of the sizes the model and translation jobs
// use, against pocketfft doing the same transform in single precision (one thread).
//
//   fft3di: full complex transform, in place        <-> pocketfft c2c, all three axes
//   fft3dd: half-complex coefficients to a real map <-> pocketfft c2r, all three axes
//
// fft3dd is timed twice: with the index box the callers choose (a third of the grid,
// sampling at three points per resolution element) and with the full box, where no
// column is skipped. The input is restored before every iteration, outside the timing.

#include <benchmark/benchmark.h>

#include <complex>
#include <cstring>
#include <random>
#include <sstream>
#include <vector>

#define POCKETFFT_NO_MULTITHREADING
#include <gemmi/third_party/pocketfft_hdronly.h>

#include "fft/fft.h"
#include "translation/fft_run.h"

namespace {

using zent::Fft3do;
using zent::RunContext;

std::vector<float> random_reals(std::size_t n) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> v(n);
  for (auto& x : v) x = u(rng);
  return v;
}

Fft3do grid_of(const benchmark::State& state, bool full_box) {
  Fft3do g;
  g.nxfft = static_cast<int>(state.range(0));
  g.nyfft = static_cast<int>(state.range(1));
  g.nzfft = static_cast<int>(state.range(2));
  g.mhfft = full_box ? g.nxfft / 2 - 1 : g.nxfft / 3;
  g.mkfft = full_box ? g.nyfft / 2 - 1 : g.nyfft / 3;
  g.mlfft = full_box ? g.nzfft / 2 - 1 : g.nzfft / 3;
  return g;
}

void BM_fft3di(benchmark::State& state) {
  std::istringstream in;
  std::ostringstream log;
  RunContext run(in, log);
  run.fft3do = grid_of(state, true);
  const Fft3do& g = run.fft3do;
  const std::size_t m = static_cast<std::size_t>(g.nxfft) * g.nyfft * g.nzfft;
  const std::vector<float> input = random_reals(2 * m);
  std::vector<float> a(2 * m);
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(a.data(), input.data(), a.size() * sizeof(float));
    state.ResumeTiming();
    zent::fft3di(run, a);
    benchmark::DoNotOptimize(a.data());
  }
}

void BM_pocketfft_c2c(benchmark::State& state) {
  const std::size_t nx = static_cast<std::size_t>(state.range(0));
  const std::size_t ny = static_cast<std::size_t>(state.range(1));
  const std::size_t nz = static_cast<std::size_t>(state.range(2));
  const std::size_t m = nx * ny * nz;
  const std::vector<float> input = random_reals(2 * m);
  std::vector<std::complex<float>> a(m);
  const pocketfft::shape_t shape{nz, ny, nx};
  const ptrdiff_t c = sizeof(std::complex<float>);
  const pocketfft::stride_t stride{static_cast<ptrdiff_t>(nx * ny) * c,
                                   static_cast<ptrdiff_t>(nx) * c, c};
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(reinterpret_cast<float*>(a.data()), input.data(), input.size() * sizeof(float));
    state.ResumeTiming();
    pocketfft::c2c(shape, stride, stride, {0, 1, 2}, pocketfft::FORWARD, a.data(), a.data(), 1.0f);
    benchmark::DoNotOptimize(a.data());
  }
}

void fft3dd_bench(benchmark::State& state, bool full_box) {
  std::istringstream in;
  std::ostringstream log;
  RunContext run(in, log);
  run.fft3do = grid_of(state, full_box);
  const Fft3do& g = run.fft3do;
  const std::size_t m = static_cast<std::size_t>(g.nxfft) * g.nyfft * g.nzfft;
  // Coefficients only inside the index box, both mates in the plane h = 0 (the
  // values need not be Hermitian there for timing).
  std::vector<float> input = random_reals(m);
  for (int z = 0; z < g.nzfft; ++z)
    for (int y = 0; y < g.nyfft; ++y)
      for (int x = 0; x < g.nxfft; ++x) {
        int k = y <= g.nyfft / 2 ? y : g.nyfft - y;
        int l = z <= g.nzfft / 2 ? z : g.nzfft - z;
        if (x / 2 > g.mhfft || k > g.mkfft || l > g.mlfft)
          input[static_cast<std::size_t>(x + g.nxfft * (y + g.nyfft * z))] = 0.0f;
      }
  std::vector<float> a(m);
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(a.data(), input.data(), a.size() * sizeof(float));
    state.ResumeTiming();
    zent::fft3dd(run, a);
    benchmark::DoNotOptimize(a.data());
  }
}

void BM_fft3dd_box(benchmark::State& state) { fft3dd_bench(state, false); }
void BM_fft3dd_full(benchmark::State& state) { fft3dd_bench(state, true); }

void BM_pocketfft_c2r(benchmark::State& state) {
  const std::size_t nx = static_cast<std::size_t>(state.range(0));
  const std::size_t ny = static_cast<std::size_t>(state.range(1));
  const std::size_t nz = static_cast<std::size_t>(state.range(2));
  const std::size_t nh = nx / 2 + 1;
  const std::vector<float> input = random_reals(2 * nh * ny * nz);
  std::vector<std::complex<float>> c(nh * ny * nz);
  std::vector<float> r(nx * ny * nz);
  const pocketfft::shape_t shape{nz, ny, nx};
  const ptrdiff_t cs = sizeof(std::complex<float>), rs = sizeof(float);
  const pocketfft::stride_t stride_in{static_cast<ptrdiff_t>(nh * ny) * cs,
                                      static_cast<ptrdiff_t>(nh) * cs, cs};
  const pocketfft::stride_t stride_out{static_cast<ptrdiff_t>(nx * ny) * rs,
                                       static_cast<ptrdiff_t>(nx) * rs, rs};
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(reinterpret_cast<float*>(c.data()), input.data(), input.size() * sizeof(float));
    state.ResumeTiming();
    pocketfft::c2r(shape, stride_in, stride_out, {0, 1, 2}, pocketfft::FORWARD, c.data(), r.data(),
                   1.0f);
    benchmark::DoNotOptimize(r.data());
  }
}

void grids(benchmark::internal::Benchmark* b) {
  b->Args({96, 96, 96})->Args({120, 120, 144})->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_fft3di)->Apply(grids);
BENCHMARK(BM_pocketfft_c2c)->Apply(grids);
BENCHMARK(BM_fft3dd_box)->Apply(grids);
BENCHMARK(BM_fft3dd_full)->Apply(grids);
BENCHMARK(BM_pocketfft_c2r)->Apply(grids);

BENCHMARK_MAIN();

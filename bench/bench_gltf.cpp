// The locked translation function for one rotation peak on a realistic problem: a model
// of 2000 atoms, crystal B in P1 (90 x 95 x 100 A) with 10000 large terms to 4 A, the
// default translation grid (41 points a side), and 2, 4 or 12 local operators about z.
// Both routes: pair maps interpolated into the map (FFT) and the direct sum.
//
// Each case runs at one thread and then on every core: the times of the structure
// factors and of the map at each, their ratios, and whether the two maps are the same
// to the bit (they must be). Also the peak resident memory of the process, the grid of
// one pair map, and the scratch volume that writing every pair map to disk would have
// taken (the maps are added into the translation map as they are made, so none is
// written).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/cell.h"
#include "driver/core/threads.h"
#include "translation/gltf.h"
#include "translation/model.h"
#include "translation/test_model.h"

namespace {

using namespace zent;

// Peak resident set of the process, in MB (VmHWM of /proc/self/status).
double peak_rss_mb() {
  std::ifstream f("/proc/self/status");
  for (std::string line; std::getline(f, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0.0;
}

struct Problem {
  std::istringstream in;
  std::ostringstream log, prt;
  RunContext run{in, log};

  explicit Problem(int nop) {
    run.bind_listing(prt);
    const float cell[6] = {90, 95, 100, 90, 90, 90};
    testing::set_cell_b(run, cell);
    // Operators: rotations about z by 360/nop.
    run.loksym.nlocal = nop;
    for (int n = 0; n < nop; ++n) {
      const double a = 2.0 * std::acos(-1.0) * n / nop;
      const float c = static_cast<float>(std::cos(a)), s = static_cast<float>(std::sin(a));
      const float m[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
      for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) run.loksym.rotmat[n][i][k] = m[i][k];
    }
    // A globular model of 2000 atoms at protein density.
    std::ostringstream pdb;
    unsigned seed = 99;
    auto rnd = [&] {
      seed = seed * 1103515245u + 12345u;
      return static_cast<double>((seed >> 8) % 20001) / 10000.0 - 1.0;
    };
    const char* names[] = {"N", "CA", "C", "O", "CB"};
    const double r = std::cbrt(3.0 * 18.0 * 2000 / (4.0 * std::acos(-1.0)));
    for (int i = 0; i < 2000;) {
      const double u[3] = {rnd(), rnd(), rnd()};
      if (u[0] * u[0] + u[1] * u[1] + u[2] * u[2] > 1.0) continue;
      char line[100];
      std::snprintf(line, sizeof line, "ATOM  %5d  %-3s ALA A%4d    %8.3f%8.3f%8.3f  1.00 20.00\n",
                    i + 1, names[i % 5], i / 5 + 1, r * u[0], r * u[1], r * u[2]);
      pdb << line;
      ++i;
    }
    std::istringstream model(pdb.str());
    read_pdb(run, model, "bench.pdb");
    atmfff(run);
    // 10000 terms to 4 A with intensities as weights.
    run.acryst.reshig = 4.0f;
    run.cntrol.lgltf = 1;
    std::vector<BigTerm>& big = run.memory.bigb;
    for (int l = 0; l <= 25 && big.size() < 10000; ++l)
      for (int k = -23; k <= 23 && big.size() < 10000; ++k)
        for (int h = -22; h <= 22 && big.size() < 10000; ++h) {
          if (l == 0 && (k < 0 || (k == 0 && h <= 0))) continue;
          float s = 0.0f;
          gtresl(run, h, k, l, s, 2);
          if (s > 1.0f / 16.0f) continue;
          big.push_back({h, k, l, static_cast<float>(1.0 + 0.5 * rnd()) * 1.0e-6f, 0.0f});
        }
    run.bcryst.nbig = static_cast<int>(big.size());
    for (int a = 0; a < 3; ++a) {
      run.acryst.hklmin[a] = -25;
      run.acryst.hklmax[a] = 25;
    }
    inifft(run);
    ltf_grid(run);
  }
};

// The structure factors and the map of one case on `threads` threads (0: every core).
struct Timing {
  double fc_s = 0.0, map_s = 0.0;
  std::vector<float> map;
};

Timing run_case(RunContext& run, bool direct, int threads) {
  run.threads_option = threads;
  const Mat3 r = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  std::vector<std::complex<float>> fc;
  const auto npts =
      static_cast<std::size_t>(run.glpctf.ltfnpt[0]) * run.glpctf.ltfnpt[1] * run.glpctf.ltfnpt[2];
  Timing t;
  t.map.assign(npts, 0.0f);
  const auto t0 = std::chrono::steady_clock::now();
  ltf_structure_factors(run, r, fc);
  const auto t1 = std::chrono::steady_clock::now();
  if (direct) {
    std::fill(t.map.begin(), t.map.end(), 1.0e20f);
    gltfun(run, r, fc, t.map);
  } else {
    ltffft(run, r, fc, t.map);
  }
  const auto t2 = std::chrono::steady_clock::now();
  t.fc_s = std::chrono::duration<double>(t1 - t0).count();
  t.map_s = std::chrono::duration<double>(t2 - t1).count();
  return t;
}

void BM_Gltf(benchmark::State& state) {
  const int nop = static_cast<int>(state.range(0));
  const bool direct = state.range(1) != 0;
  Problem p(nop);
  RunContext& run = p.run;
  Timing one, all;
  for (auto _ : state) {
    one = run_case(run, direct, 1);
    all = run_case(run, direct, 0);
  }
  const Fft3do& g = run.fft3do;
  const double grid = static_cast<double>(g.nxfft) * g.nyfft * g.nzfft;
  state.counters["atoms"] = run.atmdat.natom;
  state.counters["nbig"] = run.bcryst.nbig;
  state.counters["threads"] = run_threads(run);
  state.counters["fc_1thread_s"] = one.fc_s;
  state.counters["map_1thread_s"] = one.map_s;
  state.counters["fc_s"] = all.fc_s;
  state.counters["map_s"] = all.map_s;
  state.counters["fc_1thread/all"] = one.fc_s / all.fc_s;
  state.counters["map_1thread/all"] = one.map_s / all.map_s;
  state.counters["same_map"] =
      one.map.size() == all.map.size() &&
      std::memcmp(one.map.data(), all.map.data(), one.map.size() * sizeof(float)) == 0;
  state.counters["peak_rss_MB"] = peak_rss_mb();
  state.counters["pair_grid_MB"] = grid * 4.0 / 1.0e6;
  state.counters["scratch_MB"] = 0.0;
  state.counters["scratch_if_written_MB"] =
      direct ? 0.0 : grid * 4.0 * nop * (nop - 1) / 2.0 / 1.0e6;
}

BENCHMARK(BM_Gltf)
    ->ArgsProduct({{2, 4, 12}, {0, 1}})
    ->ArgNames({"operators", "direct"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

// P1PC refinement of one rotation peak on a realistic problem: a globular model of 2000
// atoms, crystal B in P1 (90 x 95 x 100 A) with about 10000 large terms to 4 A whose
// intensities are those of the model itself in a known orientation, the refinement
// starting 3 degrees away.
//
// Reports the time of one refinement (overall step, default six cycles) with its count
// of target evaluations, and the time per evaluation split into the density of the
// model, its transform, and the gradient (the derivative map and the pass over the
// atoms); each at one thread (argument 1) and on every core (argument 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/cell.h"
#include "driver/core/threads.h"
#include "fft/fft.h"
#include "refine/p1pc.h"
#include "refine/pcmin.h"
#include "translation/model.h"
#include "translation/test_model.h"

namespace {

using namespace zent;

const float kTruth[3] = {40.0f, 60.0f, 80.0f};  // Eulerian ZYZ

struct Problem {
  std::istringstream in;
  std::ostringstream log, prt;
  RunContext run{in, log};
  PcWork work;

  Problem() {
    run.bind_listing(prt);
    const float cell[6] = {90, 95, 100, 90, 90, 90};
    testing::set_cell_b(run, cell);
    std::ostringstream pdb;
    unsigned seed = 7;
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
    run.acryst.reshig = 4.0f;
    std::vector<BigTerm>& big = run.memory.bigb;
    for (int l = 0; l <= 25 && big.size() < 10000; ++l)
      for (int k = -23; k <= 23 && big.size() < 10000; ++k)
        for (int h = -22; h <= 22 && big.size() < 10000; ++h) {
          if (l == 0 && (k < 0 || (k == 0 && h <= 0))) continue;
          float s = 0.0f;
          gtresl(run, h, k, l, s, 2);
          if (s > 1.0f / 16.0f || s < 1.0f / 100.0f) continue;
          big.push_back({h, k, l, 1.0f, 0.0f});
        }
    run.bcryst.nbig = static_cast<int>(big.size());
    for (int a = 0; a < 3; ++a) {
      run.acryst.hklmin[a] = -25;
      run.acryst.hklmax[a] = 25;
    }
    inifft(run);
    // The observed intensities: the model's own at the true orientation.
    Mat3 rt, w;
    refine_rotation(run, kTruth, rt);
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) {
        w[i][k] = 0.0f;
        for (int j = 0; j < 3; ++j) w[i][k] += run.miscel.bdeort[i][j] * rt[j][k];
      }
    const float shift[3] = {0.0f, 0.0f, 0.0f};
    std::vector<float> grid;
    std::vector<std::complex<float>> fc;
    model_fc(run, w, shift, grid, fc);
    for (std::size_t i = 0; i < big.size(); ++i) big[i].f = std::norm(fc[i]);
  }
};

void BM_P1pcOnePeak(benchmark::State& state) {
  Problem p;
  RunContext& run = p.run;
  run.threads_option = static_cast<int>(state.range(0));
  int evaluations = 0;
  const PcTarget target = [&](RunContext& r, int step, bool deriv, int n) {
    ++evaluations;
    gtp1pc(r, p.work, step, deriv, n);
  };
  PcValues v;
  for (auto _ : state) {
    evaluations = 0;
    for (int i = 0; i < 3; ++i) run.pcrefi.pcpar[i + 1] = kTruth[i] + (i == 1 ? -2.0f : 2.0f);
    p.work.w.clear();
    v = pccgls(run, target, 1, 1, 3);
  }
  Mat3 a, b;
  refine_rotation(run, kTruth, a);
  refine_rotation(run, run.pcrefi.pcpar + 1, b);
  double trace = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k)
      trace += static_cast<double>(a[k][i]) * static_cast<double>(b[k][i]);
  state.counters["threads"] = run_threads(run);
  state.counters["atoms"] = run.atmdat.natom;
  state.counters["nbig"] = run.bcryst.nbig;
  state.counters["evaluations"] = evaluations;
  state.counters["p1pc_after"] = -v.after;
  state.counters["error_deg"] =
      std::acos(std::min(1.0, (trace - 1.0) / 2.0)) * 180.0 / std::acos(-1.0);
}

// One evaluation of the target and its gradient, and its parts; the argument is the
// number of threads (0: every core).
void BM_P1pcEvaluation(benchmark::State& state) {
  Problem p;
  RunContext& run = p.run;
  run.threads_option = static_cast<int>(state.range(0));
  for (int i = 0; i < 3; ++i) run.pcrefi.pcpar[i + 1] = kTruth[i];
  gtp1pc(run, p.work, -1, true, 3);
  const Fft3do& g = run.fft3do;
  const std::size_t n = static_cast<std::size_t>(g.nxfft) * g.nyfft * g.nzfft;
  double tdens = 0.0, tfft = 0.0, tgrad = 0.0;
  using clock = std::chrono::steady_clock;
  auto secs = [](clock::time_point a, clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
  };
  for (auto _ : state) {
    const Placement pl = placement(run, 0);
    const auto t0 = clock::now();
    p.work.grid.assign(2 * n, 0.0f);
    for (std::size_t i = 0; i < static_cast<std::size_t>(run.atmdat.natom); ++i) {
      float pos[3], u[3];
      place_atom(run, pl, i, pos);
      for (int r = 0; r < 3; ++r)
        u[r] = run.miscel.bdeort[r][0] * pos[0] + run.miscel.bdeort[r][1] * pos[1] +
               run.miscel.bdeort[r][2] * pos[2];
      std::copy(u, u + 3, p.work.frac[i].begin());
    }
    model_density(run, p.work.frac, p.work.gauss, p.work.grid);
    const auto t1 = clock::now();
    fft3di(run, p.work.grid, true);
    const auto t2 = clock::now();
    gtp1pc(run, p.work, 1, true, 3);  // target and gradient, again from the start
    const auto t3 = clock::now();
    tdens = secs(t0, t1);
    tfft = secs(t1, t2);
    // The gradient is what gtp1pc costs beyond one density and one transform.
    tgrad = secs(t2, t3) - tdens - tfft;
    state.counters["evaluation_s"] = secs(t2, t3);
  }
  state.counters["threads"] = run_threads(run);
  state.counters["grid"] = static_cast<double>(n);
  state.counters["density_s"] = tdens;
  state.counters["transform_s"] = tfft;
  state.counters["gradient_s"] = tgrad;
}

BENCHMARK(BM_P1pcOnePeak)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_P1pcEvaluation)->Arg(1)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

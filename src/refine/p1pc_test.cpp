#include "refine/p1pc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/cell.h"
#include "driver/test_support.h"
#include "translation/model.h"

namespace zent {
namespace {

using testing::TestRun;

std::string pdb_atom(int serial, const char* name, const char* res, char chain, int resnum,
                     double x, double y, double z, double b) {
  char line[100];
  std::snprintf(line, sizeof line, "ATOM  %5d %-4.4s %-3.3s %c%4d    %8.3f%8.3f%8.3f%6.2f%6.2f",
                serial, name, res, chain, resnum, x, y, z, 1.0, b);
  return line;
}

// A compact random model of n atoms (C, N, O in turn) within a ball of radius 7 A, ten
// atoms to a residue; `far` atoms of a second domain 14 A away along x.
std::string random_model(int n, int far, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const char* names[] = {"C", "N", "O", "CA"};
  std::string pdb;
  for (int i = 0; i < n + far; ++i) {
    double p[3];
    do {
      for (double& c : p) c = 7.0 * u(gen);
    } while (p[0] * p[0] + p[1] * p[1] + p[2] * p[2] > 49.0);
    if (i >= n) p[0] += 14.0;
    pdb += pdb_atom(i + 1, names[i % 4], "ALA", 'A', 1 + i / 10, p[0], p[1], p[2], 15.0 + i % 7) +
           "\n";
  }
  return pdb;
}

// Crystal B in P1 with the given cell and the model; every index to `res` A as a large
// term with the given weights, then the FFT grid.
void set_up(RunContext& run, const float cell[6], const std::string& pdb, float res, int fine = 1) {
  for (int i = 0; i < 6; ++i) run.celdim.cell[1][i] = cell[i];
  gtcell(run, 2);
  gtomdm(run, -2);
  for (int c = 1; c <= 2; ++c) {
    run.spgcym.nsym(c) = 1;
    for (int i = 1; i <= 3; ++i) run.spgcym.isymr(i, i, 1, c) = 1;
  }
  std::stringstream in(pdb);
  read_pdb(run, in, "model.pdb");
  atmfff(run);
  run.acryst.reshig = res;
  std::vector<BigTerm>& big = run.memory.bigb;
  big.clear();
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> w(0.2f, 2.0f);
  const int m = static_cast<int>(cell[0] / res) + 1;
  for (int h = 0; h <= m; ++h)
    for (int k = -m; k <= m; ++k)
      for (int l = -m; l <= m; ++l) {
        if (h == 0 && (k < 0 || (k == 0 && l <= 0))) continue;
        float s = 0.0f;
        gtresl(run, h, k, l, s, 2);
        if (s > 1.0f / (res * res)) continue;
        big.push_back({h, k, l, w(gen), 0.0f});
        const int v[3] = {h, k, l};
        for (int a = 0; a < 3; ++a) {
          run.acryst.hklmin[a] = std::min(run.acryst.hklmin[a], v[a]);
          run.acryst.hklmax[a] = std::max(run.acryst.hklmax[a], v[a]);
        }
      }
  run.bcryst.nbig = static_cast<int>(big.size());
  // A grid `fine` times finer than the indices need (see expect_gradient).
  for (int a = 0; a < 3; ++a) {
    run.acryst.hklmin[a] *= fine;
    run.acryst.hklmax[a] *= fine;
  }
  inifft(run);
}

float target_at(RunContext& run, PcWork& work, int step, int n, const float* par) {
  std::copy(par + 1, par + 1 + n, run.pcrefi.pcpar + 1);
  gtp1pc(run, work, step, false, n);
  return run.pcrefi.pcpar[0];
}

// The analytic gradient against twice the central difference of f, component by
// component and as a direction. The density of an atom is cut where it falls to 1/500 of
// its peak, so f takes small steps whenever a grid point crosses the edge of an atom;
// on a grid finer than the indices need these steps are many and small, and the central
// difference over half a degree or 0.3 A follows the smooth target to a few per cent.
void expect_gradient(RunContext& run, PcWork& work, int step, int n, const float* par,
                     const float* h) {
  std::vector<float> p(par, par + n + 1);
  std::copy(par + 1, par + 1 + n, run.pcrefi.pcpar + 1);
  gtp1pc(run, work, step, true, n);
  const std::vector<double> grad(run.pcrefi.pcgrd + 1, run.pcrefi.pcgrd + 1 + n);
  std::vector<double> fd(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) {
    std::vector<float> up = p, down = p;
    up[static_cast<std::size_t>(i)] += h[i - 1];
    down[static_cast<std::size_t>(i)] -= h[i - 1];
    fd[static_cast<std::size_t>(i - 1)] =
        (static_cast<double>(target_at(run, work, step, n, up.data())) -
         static_cast<double>(target_at(run, work, step, n, down.data()))) /
        static_cast<double>(h[i - 1]);
  }
  double gmax = 0.0, dot = 0.0, gg = 0.0, ff = 0.0;
  for (std::size_t i = 0; i < grad.size(); ++i) {
    gmax = std::max(gmax, std::fabs(grad[i]));
    dot += grad[i] * fd[i];
    gg += grad[i] * grad[i];
    ff += fd[i] * fd[i];
  }
  ASSERT_GT(gmax, 0.0);
  for (std::size_t i = 0; i < grad.size(); ++i)
    EXPECT_NEAR(grad[i], fd[i], 0.2 * gmax) << "parameter " << i + 1;
  EXPECT_GT(dot / std::sqrt(gg * ff), 0.98) << "direction";
  EXPECT_NEAR(std::sqrt(gg / ff), 1.0, 0.15) << "length";
}

TEST(Gtp1pc, GradientOfTheAnglesIsTwiceTheCentralDifferenceInEveryConvention) {
  struct Case {
    const char* type;
    const char* conv;
    float angles[3];
  };
  const Case kCases[] = {{"E", "ZYZ", {30.0f, 50.0f, 70.0f}},
                         {"E", "ZXZ", {200.0f, 35.0f, 110.0f}},
                         {"P", "XZK", {40.0f, 60.0f, 35.0f}},
                         {"P", "XYK", {120.0f, 75.0f, 150.0f}}};
  const float cell[6] = {30.0f, 33.0f, 36.0f, 80.0f, 95.0f, 105.0f};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.type) + c.conv);
    TestRun t;
    t(std::string("SANG ") + c.type + "\n" + (c.type[0] == 'E' ? "EULE " : "POLA ") + c.conv +
      "\n");
    ASSERT_EQ(t.run.angtyp.santyp, c.type);
    set_up(t.run, cell, random_model(24, 0, 3), 4.0f, 2);
    PcWork work;
    const float par[4] = {0.0f, c.angles[0], c.angles[1], c.angles[2]};
    const float h[3] = {0.5f, 0.5f, 0.5f};
    expect_gradient(t.run, work, 1, 3, par, h);
  }
}

// Two groups: the angles of both and the translation of the second, away from the
// starting point of the group step.
TEST(Gtp1pc, GradientOfTheGroupParametersIsTwiceTheCentralDifference) {
  TestRun t;
  const float cell[6] = {40.0f, 36.0f, 38.0f, 90.0f, 90.0f, 90.0f};
  set_up(t.run, cell, random_model(20, 16, 5), 4.0f, 2);
  Pcrefi& p = t.run.pcrefi;
  const int natom = t.run.atmdat.natom;
  p.ngroup = 2;
  p.atgrp.assign(static_cast<std::size_t>(natom), 1);
  for (int i = 20; i < natom; ++i) p.atgrp[static_cast<std::size_t>(i)] = 2;
  p.atgrp[3] = 0;  // one atom of no group stays where the overall angles put it
  const float pcang[3] = {20.0f, 40.0f, 60.0f};
  std::copy(pcang, pcang + 3, p.pcang);
  const float centres[2][3] = {{-3.0f, 0.5f, 0.2f}, {11.0f, -0.4f, 0.3f}};
  Mat3 r;
  refine_rotation(t.run, pcang, r);
  for (int g = 0; g < 2; ++g) {
    std::copy(centres[g], centres[g] + 3, p.grcent[g]);
    for (int i = 0; i < 3; ++i)
      p.rcent[g][i] = r[i][0] * centres[g][0] + r[i][1] * centres[g][1] + r[i][2] * centres[g][2];
  }
  PcWork work;
  const float par[10] = {0.0f, 22.0f, 38.0f, 63.0f, 18.0f, 44.0f, 57.0f, 0.4f, -0.3f, 0.2f};
  const float h[9] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.3f, 0.3f, 0.3f};
  expect_gradient(t.run, work, 2, 9, par, h);
}

}  // namespace
}  // namespace zent

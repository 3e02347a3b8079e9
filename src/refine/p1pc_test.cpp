#include "refine/p1pc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/cell.h"
#include "driver/test_support.h"
#include "geometry/matrix.h"
#include "refine/groups.h"
#include "refine/pcmin.h"
#include "translation/model.h"
#include "translation/test_model.h"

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
void set_up(RunContext& run, const float cell[6], const std::string& pdb, float res, int fine = 1,
            float lowres = 1000.0f) {
  testing::set_cell_b(run, cell);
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
        if (s > 1.0f / (res * res) || s < 1.0f / (lowres * lowres)) continue;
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
// The target is first put on the scale of the job (1000 at `par`), where the 4-byte f
// keeps enough digits for the differences.
void expect_gradient(RunContext& run, PcWork& work, int step, int n, const float* par,
                     const float* h, double length_tolerance = 0.05) {
  std::vector<float> p(par, par + n + 1);
  std::copy(par + 1, par + 1 + n, run.pcrefi.pcpar + 1);
  gtp1pc(run, work, -1, false, n);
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
    EXPECT_NEAR(grad[i], fd[i], 0.15 * gmax) << "parameter " << i + 1;
  EXPECT_GT(dot / std::sqrt(gg * ff), 0.99) << "direction";
  EXPECT_NEAR(std::sqrt(gg / ff), 1.0, length_tolerance) << "length";
}

// Both targets: the overlap of the overall step (step 1) in every convention, and the
// normalised overlap of the group step (step 2) with the whole model as one group.
TEST(Gtp1pc, GradientOfTheAnglesIsTwiceTheCentralDifferenceInEveryConvention) {
  struct Case {
    const char* type;
    const char* conv;
    float angles[3];
    int step;
  };
  const Case kCases[] = {
      {"E", "ZYZ", {30.0f, 50.0f, 70.0f}, 1}, {"E", "ZXZ", {200.0f, 35.0f, 110.0f}, 1},
      {"P", "XZK", {40.0f, 60.0f, 35.0f}, 1}, {"P", "XYK", {120.0f, 75.0f, 150.0f}, 1},
      {"E", "ZYZ", {30.0f, 50.0f, 70.0f}, 2}, {"P", "XZK", {40.0f, 60.0f, 35.0f}, 2}};
  const float cell[6] = {30.0f, 33.0f, 36.0f, 80.0f, 95.0f, 105.0f};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.type) + c.conv + " step " + std::to_string(c.step));
    TestRun t;
    t(std::string("SANG ") + c.type + "\n" + (c.type[0] == 'E' ? "EULE " : "POLA ") + c.conv +
      "\n");
    ASSERT_EQ(t.run.angtyp.santyp, c.type);
    set_up(t.run, cell, random_model(24, 0, 3), 4.0f, 4);
    if (c.step == 2) {
      Pcrefi& p = t.run.pcrefi;
      p.ngroup = 1;
      p.atgrp.assign(static_cast<std::size_t>(t.run.atmdat.natom), 1);
    }
    PcWork work;
    const float par[4] = {0.0f, c.angles[0], c.angles[1], c.angles[2]};
    // The amplitude target of step 1 bends sharply where a term's |Fc| passes near zero:
    // its central difference needs the shorter step.
    const float d = c.step == 1 ? 0.2f : 0.5f;
    const float h[3] = {d, d, d};
    // Short of the kinks the amplitude gradient still runs about 5 % below the difference
    // in one of these placements (polar XYK), within 8 %.
    expect_gradient(t.run, work, c.step, 3, par, h, c.step == 1 ? 0.08 : 0.05);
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

// The intensities of crystal B's large terms for the model with atom i at the Cartesian
// position pos(i), by direct summation of the form factors, F = sum f(s) exp(-B s^2)
// exp(2 pi i h.x), normalized as |E|^2 = |F|^2 / sum f^2 exp(-2 B s^2) so that the
// low-resolution terms, which hardly change with the orientation, do not swamp the rest.
template <class Pos>
void observe(RunContext& run, Pos pos) {
  const Atmdat& m = run.atmdat;
  const Mat3& w = run.miscel.bdeort;
  std::vector<std::array<double, 3>> x(static_cast<std::size_t>(m.natom));
  for (std::size_t a = 0; a < x.size(); ++a) {
    float c[3];
    pos(a, c);
    for (int r = 0; r < 3; ++r) x[a][r] = w[r][0] * c[0] + w[r][1] * c[1] + w[r][2] * c[2];
  }
  for (BigTerm& t : run.memory.bigb) {
    float s2f = 0.0f;
    gtresl(run, t.h, t.k, t.l, s2f, 2);
    const double s2 = static_cast<double>(s2f) / 4.0;
    double re = 0.0, im = 0.0, sum_f2 = 0.0;
    for (std::size_t a = 0; a < x.size(); ++a) {
      const double f =
          static_cast<double>(form_factor(m.attyp[a], static_cast<float>(std::sqrt(s2)))) *
          std::exp(-static_cast<double>(m.atxyzb[a][3]) * s2);
      sum_f2 += f * f;
      const double ph =
          2.0 * 3.14159265358979323846 * (t.h * x[a][0] + t.k * x[a][1] + t.l * x[a][2]);
      re += f * std::cos(ph);
      im += f * std::sin(ph);
    }
    t.f = static_cast<float>((re * re + im * im) / sum_f2);
  }
}

// The angle in degrees of the rotation that takes one matrix into the other.
double rotation_between(const Mat3& a, const Mat3& b) {
  double trace = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k)
      trace += static_cast<double>(a[k][i]) * static_cast<double>(b[k][i]);
  return std::acos(std::clamp((trace - 1.0) / 2.0, -1.0, 1.0)) * 180.0 / 3.14159265358979323846;
}

PcTarget target_of(PcWork& work) {
  return [&work](RunContext& r, int step, bool deriv, int n) { gtp1pc(r, work, step, deriv, n); };
}

// Crystal B holds the model turned by a known rotation; the refinement starts a few
// degrees away and ends within half a degree of it. (The conventions differ only in
// the rotation and its derivatives, tested above.)
TEST(Pccgls, RefinesAnOrientationAFewDegreesOffBackToTheTruth) {
  struct Case {
    const char* commands;
    float truth[3];
    float start[3];
  };
  const Case kCases[] = {
      {"SANG E\nEULE ZYZ\n", {25.0f, 40.0f, 60.0f}, {28.0f, 37.5f, 62.0f}},
  };
  const float cell[6] = {40.0f, 45.0f, 50.0f, 90.0f, 90.0f, 90.0f};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.commands);
    TestRun t;
    t(c.commands);
    set_up(t.run, cell, random_model(150, 0, 11), 4.0f, 1, 10.0f);
    Mat3 truth;
    refine_rotation(t.run, c.truth, truth);
    observe(t.run,
            [&](std::size_t a, float p[3]) { matvec(truth, t.run.atmdat.atxyzb[a].data(), p); });
    PcWork work;
    const PcTarget target = target_of(work);
    Pcrefi& p = t.run.pcrefi;
    std::copy(c.start, c.start + 3, p.pcpar + 1);
    const PcValues v = pccgls(t.run, target, 1, 1, 3);
    EXPECT_EQ(v.before, -1000.0f) << "the first peak starts at exactly 1000";
    EXPECT_LT(v.after, v.before);
    Mat3 refined;
    refine_rotation(t.run, p.pcpar + 1, refined);
    EXPECT_LT(rotation_between(refined, truth), 0.5);

    // One line search at a time: every accepted point is no higher than the one before.
    std::copy(c.start, c.start + 3, p.pcpar + 1);
    p.ncycle = 1;
    float last = 0.0f;
    for (int k = 0; k < 3; ++k) {
      const PcValues s = pccgls(t.run, target, 2, 1, 3);
      if (k > 0) {
        EXPECT_EQ(s.before, last);
      }
      EXPECT_LE(s.after, s.before) << "line search " << k + 1;
      last = s.after;
    }
  }
}

// In an oblique cell the Gaussians of an atom come from products of a few exponentials
// per row and plane of its box, not from one at each point: the refinement ends where it
// ended with the exponentials taken at each point (the angles and P1PC below, to their
// printed digits), within half a degree of the truth.
TEST(Pccgls, ObliqueCellsRefineAsWithTheExponentialAtEachPoint) {
  struct Case {
    const char* name;
    float cell[6];
    float angles[3];  // refined, with exp(-k r^2) at each point
    float p1pc;
  };
  const Case kCases[] = {
      {"monoclinic",
       {42.0f, 46.0f, 50.0f, 90.0f, 106.0f, 90.0f},
       {24.7354f, 39.8608f, 60.1772f},
       1018.9987f},
      {"triclinic",
       {42.0f, 46.0f, 50.0f, 80.0f, 104.0f, 96.0f},
       {24.8038f, 39.8043f, 60.3786f},
       1017.4763f},
  };
  const float truth_angles[3] = {25.0f, 40.0f, 60.0f};
  const float start[3] = {28.0f, 37.5f, 62.0f};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TestRun t;
    t("SANG E\nEULE ZYZ\n");
    set_up(t.run, c.cell, random_model(150, 0, 11), 4.0f, 1, 10.0f);
    Mat3 truth;
    refine_rotation(t.run, truth_angles, truth);
    observe(t.run,
            [&](std::size_t a, float p[3]) { matvec(truth, t.run.atmdat.atxyzb[a].data(), p); });
    PcWork work;
    const PcTarget target = target_of(work);
    Pcrefi& p = t.run.pcrefi;
    std::copy(start, start + 3, p.pcpar + 1);
    const PcValues v = pccgls(t.run, target, 1, 1, 3);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(p.pcpar[i + 1], c.angles[i], 0.005f) << "angle " << i + 1;
    EXPECT_NEAR(-v.after, c.p1pc, 0.005f);
    Mat3 refined;
    refine_rotation(t.run, p.pcpar + 1, refined);
    EXPECT_LT(rotation_between(refined, truth), 0.5);
  }
}

// The target and its gradient are the same to the bit on one thread and on several, in
// a right-angled and an oblique cell, for the overall and the group step.
TEST(Gtp1pc, SameOnAnyNumberOfThreads) {
  const float kCells[][6] = {{40, 45, 50, 90, 90, 90}, {42, 46, 50, 80, 104, 96}};
  for (const auto& cell : kCells) {
    SCOPED_TRACE(cell[3]);
    struct Result {
      float f[2];
      std::vector<float> grad[2];
    };
    Result r[2];
    for (int k = 0; k < 2; ++k) {
      TestRun t;
      t("GROU 1 A:1 A:12\nGROU 2 A:13 A:24\n");
      set_up(t.run, cell, random_model(120, 120, 13), 4.5f, 1, 10.0f);
      gtgrup(t.run);
      t.run.threads_option = k == 0 ? 1 : 4;
      PcWork work;
      Pcrefi& p = t.run.pcrefi;
      const float par[10] = {0.0f, 22.0f, 38.0f, 63.0f, 18.0f, 44.0f, 57.0f, 0.4f, -0.3f, 0.2f};
      std::copy(par + 1, par + 10, p.pcpar + 1);
      std::copy(par + 1, par + 4, p.pcang);
      for (int g = 0; g < p.ngroup; ++g)
        matvec(Mat3{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, p.grcent[g], p.rcent[g]);
      gtp1pc(t.run, work, -1, false, 3);
      for (int step = 1; step <= 2; ++step) {
        const int n = step == 1 ? 3 : 9;
        gtp1pc(t.run, work, step, true, n);
        r[k].f[step - 1] = p.pcpar[0];
        r[k].grad[step - 1].assign(p.pcgrd + 1, p.pcgrd + 1 + n);
      }
    }
    for (int s2 = 0; s2 < 2; ++s2) {
      EXPECT_EQ(std::memcmp(&r[0].f[s2], &r[1].f[s2], sizeof(float)), 0) << "step " << s2 + 1;
      EXPECT_EQ(r[0].grad[s2], r[1].grad[s2]) << "step " << s2 + 1;
    }
    EXPECT_NE(r[0].grad[1][6], 0.0f);  // the second group's translation has a gradient
  }
}

// Two domains of 120 atoms; in crystal B the second is moved by `move` (A) from where
// the model has it. The overall step refines the model as one body, the group step then
// moves the second domain back: its translation becomes the one put in, and the model's
// r.m.s. distance from crystal B's (after the overall shift that a P1 Patterson cannot
// see) at least halves. With the domains already in place the group step keeps them
// there.
TEST(Pccgls, GroupStepMovesADisplacedDomainBack) {
  const float kMoves[][3] = {{0.5f, -0.4f, 0.45f}, {0.0f, 0.0f, 0.0f}};
  for (const float* move : kMoves) {
    SCOPED_TRACE("move " + std::to_string(move[0]) + " " + std::to_string(move[1]) + " " +
                 std::to_string(move[2]));
    TestRun t;
    t("GROU 1 A:1 A:12\nGROU 2 A:13 A:24\n");
    const float cell[6] = {48.0f, 40.0f, 44.0f, 90.0f, 90.0f, 90.0f};
    set_up(t.run, cell, random_model(120, 120, 13), 4.5f, 1, 10.0f);
    gtgrup(t.run);
    Pcrefi& p = t.run.pcrefi;
    ASSERT_EQ(p.ngroup, 2);
    const float angles[3] = {30.0f, 50.0f, 20.0f};
    Mat3 overall;
    refine_rotation(t.run, angles, overall);
    // Crystal B's model: the second domain moved, the whole turned by `overall`.
    auto truth = [&](std::size_t a, float out[3]) {
      const auto& x = t.run.atmdat.atxyzb[a];
      float v[3] = {x[0], x[1], x[2]};
      if (p.atgrp[a] == 2)
        for (int i = 0; i < 3; ++i) v[i] += move[i];
      matvec(overall, v, out);
    };
    observe(t.run, truth);
    auto rms_error = [&] {
      const Placement pl = placement(t.run, 1);
      const std::size_t natom = static_cast<std::size_t>(t.run.atmdat.natom);
      std::vector<std::array<double, 3>> d(natom);
      double mean[3] = {0.0, 0.0, 0.0};
      for (std::size_t a = 0; a < natom; ++a) {
        float got[3], want[3];
        place_atom(t.run, pl, a, got);
        truth(a, want);
        for (int i = 0; i < 3; ++i) {
          d[a][i] = static_cast<double>(got[i]) - static_cast<double>(want[i]);
          mean[i] += d[a][i] / static_cast<double>(natom);
        }
      }
      double e2 = 0.0;
      for (const auto& v : d)
        for (int i = 0; i < 3; ++i) e2 += (v[i] - mean[i]) * (v[i] - mean[i]);
      return std::sqrt(e2 / static_cast<double>(natom));
    };

    PcWork work;
    const PcTarget target = target_of(work);
    std::copy(angles, angles + 3, p.pcpar + 1);
    const PcValues first = pccgls(t.run, target, 1, 1, 3);
    std::copy(p.pcpar + 1, p.pcpar + 4, p.pcang);
    Mat3 r;
    refine_rotation(t.run, p.pcang, r);
    for (int g = 0; g < 2; ++g) matvec(r, p.grcent[g], p.rcent[g]);
    for (int g = 1; g <= 2; ++g) std::copy(p.pcang, p.pcang + 3, p.pcpar + (g == 1 ? 1 : 4));
    std::fill(p.pcpar + 7, p.pcpar + 10, 0.0f);
    const double before = rms_error();
    const PcValues groups = pccgls(t.run, target, 1, 2, 9);
    EXPECT_LT(first.after, first.before);
    EXPECT_LE(groups.after, groups.before);
    // The group angles start where the overall step left them, about a degree off for the
    // moved domain; the domain comes back by its translation.
    EXPECT_LT(rms_error(), std::max(0.5 * before, 0.05)) << "from " << before;
    // The translation that puts the second domain where crystal B has it, measured from
    // where the first one sits: R(pcang) c1, not overall c1, when the overall angles are
    // off the truth.
    float c2[3], b1[3], b2[3], t1[3], t2[3];
    for (int i = 0; i < 3; ++i) c2[i] = p.grcent[1][i] + move[i];
    matvec(overall, c2, t2);
    matvec(overall, p.grcent[0], t1);
    matvec(r, p.grcent[0], b1);
    matvec(r, p.grcent[1], b2);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(p.pcpar[7 + i], t2[i] - b2[i] - (t1[i] - b1[i]), 0.1f) << "translation " << i;
  }
}

// Two domains of 120 atoms; in crystal B the second is also turned about its centre.
// The steepest descent of the group step moves translations (A) far more than angles
// (degrees): a degree turns the domain's atoms by about 0.1 A here. Unscaled, the line
// searches after the first move every parameter by less than 0.1 and the step stopped
// after two of them with the turned domain 0.26 A (2 degrees) and 0.39 A (4 degrees)
// off; with the angles counted in A at the domain's radius of gyration the search goes
// on until the atoms stop moving, and each domain ends within 0.15 A of where crystal B
// has it (after the overall shift that a P1 Patterson cannot see).
TEST(P1pcPeak, GroupStepBringsBackATurnedDomain) {
  for (const float degrees : {2.0f, 4.0f}) {
    SCOPED_TRACE(degrees);
    TestRun t;
    t("GROU 1 A:1 A:12\nGROU 2 A:13 A:24\n");
    const float cell[6] = {48.0f, 40.0f, 44.0f, 90.0f, 90.0f, 90.0f};
    set_up(t.run, cell, random_model(120, 120, 13), 4.5f, 1, 10.0f);
    gtgrup(t.run);
    Pcrefi& p = t.run.pcrefi;
    ASSERT_EQ(p.ngroup, 2);
    const float angles[3] = {30.0f, 50.0f, 20.0f};
    const float tilt[3] = {10.0f, degrees, -10.0f};  // ZYZ: about an axis near y
    Mat3 overall, turn;
    refine_rotation(t.run, angles, overall);
    refine_rotation(t.run, tilt, turn);
    const float move[3] = {0.5f, -0.4f, 0.45f};
    auto truth = [&](std::size_t a, float out[3]) {
      const auto& x = t.run.atmdat.atxyzb[a];
      float v[3] = {x[0], x[1], x[2]};
      if (p.atgrp[a] == 2) {
        const float* c = p.grcent[1];
        const float d[3] = {x[0] - c[0], x[1] - c[1], x[2] - c[2]};
        float r[3];
        matvec(turn, d, r);
        for (int i = 0; i < 3; ++i) v[i] = c[i] + r[i] + move[i];
      }
      matvec(overall, v, out);
    };
    observe(t.run, truth);
    PcWork work;
    p1pc_peak(t.run, target_of(work), 1, angles);

    const Placement pl = placement(t.run, 1);
    const auto natom = static_cast<std::size_t>(t.run.atmdat.natom);
    std::vector<std::array<double, 3>> d(natom);
    double mean[3] = {0.0, 0.0, 0.0};
    for (std::size_t a = 0; a < natom; ++a) {
      float got[3], want[3];
      place_atom(t.run, pl, a, got);
      truth(a, want);
      for (int i = 0; i < 3; ++i) {
        d[a][i] = static_cast<double>(got[i]) - static_cast<double>(want[i]);
        mean[i] += d[a][i] / static_cast<double>(natom);
      }
    }
    for (int g = 1; g <= 2; ++g) {
      double e2 = 0.0;
      int count = 0;
      for (std::size_t a = 0; a < natom; ++a) {
        if (p.atgrp[a] != g) continue;
        ++count;
        for (int i = 0; i < 3; ++i) e2 += (d[a][i] - mean[i]) * (d[a][i] - mean[i]);
      }
      EXPECT_LT(std::sqrt(e2 / count), 0.15) << "domain " << g;
    }
  }
}

// The written model, read back by columns: R (x - centre) for every atom of the input.
TEST(Atmout, WritesTheModelTurnedByTheRefinedAngles) {
  TestRun t;
  const std::string pdb = random_model(12, 0, 17);
  const float cell[6] = {30.0f, 30.0f, 30.0f, 90.0f, 90.0f, 90.0f};
  set_up(t.run, cell, pdb, 5.0f);
  const float a[3] = {33.0f, 71.0f, 140.0f};
  std::copy(a, a + 3, t.run.pcrefi.pcang);
  std::ostringstream out;
  atmout(t.run, out);
  const std::vector<std::string> in = testing::lines_of(pdb), got = testing::lines_of(out.str());
  ASSERT_EQ(got.size(), in.size() + 1);
  EXPECT_EQ(got.back(), "TER");
  double centre[3] = {0.0, 0.0, 0.0};
  for (const std::string& l : in)
    for (int c = 0; c < 3; ++c) centre[c] += std::stod(l.substr(30 + 8 * c, 8)) / in.size();
  Mat3 r;
  refine_rotation(t.run, a, r);
  for (std::size_t i = 0; i < in.size(); ++i) {
    SCOPED_TRACE(got[i]);
    // The atom name moves one column to the right of where this file had it.
    EXPECT_EQ(got[i].substr(0, 30),
              in[i].substr(0, 12) + " " + in[i].substr(12, 4) + in[i].substr(17, 13));
    double x[3];
    for (int c = 0; c < 3; ++c) x[c] = std::stod(in[i].substr(30 + 8 * c, 8)) - centre[c];
    for (int row = 0; row < 3; ++row) {
      const double want = static_cast<double>(r[row][0]) * x[0] +
                          static_cast<double>(r[row][1]) * x[1] +
                          static_cast<double>(r[row][2]) * x[2];
      EXPECT_NEAR(std::stod(got[i].substr(30 + 8 * row, 8)), want, 1.5e-3);
    }
    EXPECT_EQ(got[i].substr(54), "  1.00" + in[i].substr(60, 6));
  }
}

// A model that gives no intensity at B's terms cannot be put on the scale of 1000: the
// run stops naming the model file instead of filling every value with NaN.
TEST(Gtp1pc, NoCalculatedIntensityIsFatalAndNamesTheModel) {
  TestRun t;
  const float cell[6] = {30.0f, 30.0f, 30.0f, 90.0f, 90.0f, 90.0f};
  set_up(t.run, cell, random_model(12, 0, 19), 5.0f);
  t.run.pcrefi.modfil = "empty_model.pdb";
  for (BigTerm& b : t.run.memory.bigb) b.f = 0.0f;
  PcWork work;
  EXPECT_THROW(gtp1pc(t.run, work, -1, true, 3), RunEnd);
  EXPECT_NE(t.log.str().find("*Fatal* The model of file empty_model.pdb gives no calculated"),
            std::string::npos)
      << t.log.str();
}

// Every reason for not refining is one warning line, and nothing reaches the listing.
TEST(P1popc, ARunThatCannotRefineSaysWhy) {
  struct Case {
    const char* why;
    int lcros, lprer, nlocal, npeak;
    const char* warning;
  };
  const Case kCases[] = {
      {"self search", 0, 0, 1, 3,
       "P1PC refines the peaks of a cross-rotation search (CROS); it is not done"},
      {"pre-rotation", 1, 1, 1, 3,
       "P1PC refinement is not done after a real-space, translation or pre-rotated search"},
      {"local symmetry", 1, 0, 2, 3,
       "P1PC refinement is not done with more than one local symmetry operator"},
      {"no peak", 1, 0, 1, 0, "No rotation function peak to refine"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    TestRun t;
    t.run.cntrol.lcros = c.lcros;
    t.run.cntrol.lprer = c.lprer;
    t.run.loksym.nlocal = c.nlocal;
    t.run.svpeak.npeak = c.npeak;
    p1popc(t.run);
    EXPECT_EQ(t.messages(), std::string(" P1POPC> *Warning* ") + c.warning + "\n");
    EXPECT_TRUE(t.prt.str().empty());
  }
}

}  // namespace
}  // namespace zent

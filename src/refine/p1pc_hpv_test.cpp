// P1PC refinement of a real protein against crystal B data of known answer (tests/data/hpv,
// made by tools/make_hpv.py from HIV-1 protease, PDB 1hpv, to 3 A): crystal B in P212121
// holds the two chains turned by the Eulerian ZYZ rotation (42.3, 66.8, 112.9), with the
// three symmetry mates, which a model of one copy in P1 does not describe.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/test_support.h"
#include "geometry/matrix.h"
#include "refine/p1pc.h"
#include "reflections/shells.h"
#include "rotation/chekin.h"

namespace zent {
namespace {

using testing::TestRun;

constexpr float kTruth[3] = {42.3f, 66.8f, 112.9f};
// The answer, and the grid point of a 5-degree rotation search near it, 3.0 degrees off.
constexpr float kStarts[2][3] = {{42.3f, 66.8f, 112.9f}, {40.0f, 65.0f, 115.0f}};

std::string data(const std::string& name) {
  return std::string(ZENT_SOURCE_DIR) + "/tests/data/hpv/" + name;
}

// The angle in degrees of the rotation that takes one matrix into the other.
double rotation_between(const Mat3& a, const Mat3& b) {
  double trace = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k)
      trace += static_cast<double>(a[k][i]) * static_cast<double>(b[k][i]);
  return std::acos(std::clamp((trace - 1.0) / 2.0, -1.0, 1.0)) * 180.0 / 3.14159265358979323846;
}

// The commands of the P1PC run (crystal B to 3 A, large terms above the average), the
// model and crystal B's large terms read as the job reads them.
struct Hpv {
  TestRun t;
  PcWork work;
  PcTarget target = [this](RunContext& r, int step, bool deriv, int n) {
    gtp1pc(r, work, step, deriv, n);
  };
  Hpv(const std::string& bfile, const std::string& model, const std::string& more = "") {
    t("BCEL 62 74 96 90 90 90\nBSYM P212121\nBOBS " + data(bfile) +
      "\nBFOR (3I4,F7.1,F6.1)\nCROS T\nRESO 10 3.0\nSANG E\nEULE ZYZ\nP1PC 1 6 1.0\nCOOR IN " +
      model + "\n" + more);
    chekin(t.run, 1);
    gtdgrd(t.run);
    EXPECT_TRUE(p1pc_data(t.run));
  }
  // How far the angles are from the answer, in degrees.
  double error(const float a[3]) {
    Mat3 got, want;
    refine_rotation(t.run, a, got);
    refine_rotation(t.run, kTruth, want);
    return rotation_between(got, want);
  }
};

// The overall step from the answer and from 3 degrees off ends within 0.3 degrees of the
// answer (about 0.2 degrees for these data): on clean data, and with every B raised by
// 5 A^2 and 5 % noise on the amplitudes. The first peak starts at 1000.
void expect_on_the_truth(const std::string& bfile) {
  Hpv h(bfile, data("model.pdb"));
  for (int s = 0; s < 2; ++s) {
    SCOPED_TRACE("start " + std::to_string(s));
    p1pc_peak(h.t.run, h.target, s + 1, kStarts[s]);
    EXPECT_LT(h.error(h.t.run.pcrefi.pcang), 0.3);
  }
  EXPECT_NE(h.t.prt.str().find(", P1PC    1000.00"), std::string::npos);
}

TEST(P1pcHpv, OverallStepEndsOnTheTruthOnCleanData) { expect_on_the_truth("clean.hkl"); }

TEST(P1pcHpv, OverallStepEndsOnTheTruthOnNoisyData) { expect_on_the_truth("noisy.hkl"); }

// The normalised overlap, refined alike from the answer (the group step with the whole
// model as one group), is best about 0.65 degrees off: crystal B's symmetry mates pull
// it away. That is why the overall step refines another target (the overlap of normalised
// amplitudes).
TEST(P1pcHpv, NormalisedOverlapIsBestFartherOff) {
  Hpv h("clean.hkl", data("model.pdb"));
  RunContext& run = h.t.run;
  Pcrefi& p = run.pcrefi;
  std::copy(kTruth, kTruth + 3, p.pcpar + 1);
  pccgls(run, h.target, 1, 1, 3);
  const double plain = h.error(p.pcpar + 1);
  p.ngroup = 1;
  p.atgrp.assign(static_cast<std::size_t>(run.atmdat.natom), 1);
  std::fill(p.grcent[0], p.grcent[0] + 3, 0.0f);
  std::fill(p.rcent[0], p.rcent[0] + 3, 0.0f);
  std::copy(kTruth, kTruth + 3, p.pcpar + 1);
  pccgls(run, h.target, 2, 2, 3);
  const double normalised = h.error(p.pcpar + 1);
  EXPECT_LT(plain, 0.3);
  EXPECT_GT(normalised, 0.5);
}

// A model of one chain where crystal B holds both: the other chain's self-vectors and
// the vectors between the chains are not in the model. The overlap of intensities was
// best a degree off here; the overlap of normalised amplitudes of the overall step ends
// within 0.3 degrees (about 0.21), from either start.
TEST(P1pcHpv, HalfModelEndsOnTheTruth) {
  const std::filesystem::path half = testing::scratch_path("zent_hpv_a.pdb");
  {
    std::ifstream in(data("model.pdb"));
    std::ofstream out(half);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("ATOM", 0) == 0 && line[21] == 'A') out << line << '\n';
  }
  Hpv h("clean.hkl", half.string());
  EXPECT_EQ(h.t.run.atmdat.natom, 758);
  for (int s = 0; s < 2; ++s) {
    SCOPED_TRACE("start " + std::to_string(s));
    p1pc_peak(h.t.run, h.target, s + 1, kStarts[s]);
    EXPECT_LT(h.error(h.t.run.pcrefi.pcang), 0.3);
  }
  std::filesystem::remove(half);
}

// Chain B also turned by 4 degrees about its centre and moved by 1.5 A in crystal B: the
// chains as two rigid groups from 3 degrees off, each ends within 0.5 A r.m.s. of where
// crystal B has it (after the overall shift that a P1 Patterson cannot see): about 0.25
// and 0.17 A.
TEST(P1pcHpv, TwoChainsAsRigidGroupsEachEndInPlace) {
  Hpv h("groups.hkl", data("model.pdb"), "GROU 1 A:1 A:99\nGROU 2 B:1 B:99\n");
  RunContext& run = h.t.run;
  ASSERT_EQ(run.pcrefi.ngroup, 2);
  const Atmdat& a = run.atmdat;
  const auto natom = static_cast<std::size_t>(a.natom);
  float cb[3] = {0.0f, 0.0f, 0.0f};  // chain B's centre in the centred model
  int nb = 0;
  for (std::size_t i = 0; i < natom; ++i)
    if (a.atchn[i] == 'B') {
      for (int c = 0; c < 3; ++c) cb[c] += a.atxyzb[i][static_cast<std::size_t>(c)];
      ++nb;
    }
  for (float& v : cb) v /= static_cast<float>(nb);
  // The turn of chain B: 4 degrees about (1, 2, -1).
  Mat3 turn;
  {
    const double n = std::sqrt(6.0), k = 4.0 * 3.14159265358979323846 / 180.0;
    const double x = 1.0 / n, y = 2.0 / n, z = -1.0 / n, c = std::cos(k), s = std::sin(k);
    const double t1 = 1.0 - c;
    const double m[3][3] = {{t1 * x * x + c, t1 * x * y - s * z, t1 * x * z + s * y},
                            {t1 * x * y + s * z, t1 * y * y + c, t1 * y * z - s * x},
                            {t1 * x * z - s * y, t1 * y * z + s * x, t1 * z * z + c}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) turn[i][j] = static_cast<float>(m[i][j]);
  }
  Mat3 r0;
  refine_rotation(run, kTruth, r0);
  auto truth = [&](std::size_t i, float out[3]) {
    float v[3] = {a.atxyzb[i][0], a.atxyzb[i][1], a.atxyzb[i][2]};
    if (a.atchn[i] == 'B') {
      const float d[3] = {v[0] - cb[0], v[1] - cb[1], v[2] - cb[2]};
      float q[3];
      matvec(turn, d, q);
      for (int c = 0; c < 3; ++c) v[c] = q[c] + cb[c] + (c == 0 ? 1.5f : 0.0f);
    }
    matvec(r0, v, out);
  };

  p1pc_peak(run, h.target, 1, kStarts[1]);
  const Placement pl = placement(run, 1);
  std::vector<std::array<double, 3>> d(natom);
  double mean[3] = {0.0, 0.0, 0.0};
  for (std::size_t i = 0; i < natom; ++i) {
    float got[3], want[3];
    place_atom(run, pl, i, got);
    truth(i, want);
    for (int c = 0; c < 3; ++c) {
      d[i][c] = static_cast<double>(got[c]) - static_cast<double>(want[c]);
      mean[c] += d[i][c] / static_cast<double>(natom);
    }
  }
  for (const char chain : {'A', 'B'}) {
    double e2 = 0.0;
    int count = 0;
    for (std::size_t i = 0; i < natom; ++i) {
      if (a.atchn[i] != chain) continue;
      ++count;
      for (int c = 0; c < 3; ++c) e2 += (d[i][c] - mean[c]) * (d[i][c] - mean[c]);
    }
    EXPECT_LT(std::sqrt(e2 / count), 0.5) << "chain " << chain;
  }
}

}  // namespace
}  // namespace zent

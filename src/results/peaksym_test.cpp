// The symmetry of a rotation peak list: the identity and the crystallographic rotations
// of a self-rotation function, and the peaks that are one solution up to the symmetry
// of the crystals, for each kind of function (self, cross, locked, pre-rotated), on
// the grid and off it.
#include "results/peaksym.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "driver/test_support.h"
#include "geometry/matrix.h"
#include "geometry/rotation.h"
#include "reflections/readers.h"
#include "rotation/chekin.h"

namespace zent {
namespace {

using testing::TestRun;
using Angles = std::array<float, 3>;

// A run with the crystals and angles of `commands` set up as the input check does.
struct SymRun : TestRun {
  explicit SymRun(const std::string& commands) {
    (*this)(commands);
    chekin(run, 1);
    if (!run.cntrol.lcros) gtself(run);
  }
  Rotation rotation(const Angles& a) {
    Rotation r;
    const char type = run.angtyp.santyp[0];
    build_rotation(type, type == 'E' ? run.angtyp.eulcnv.view() : run.angtyp.polcnv.view(), a[0],
                   a[1], a[2], r.m);
    return r;
  }
  // A search grid from the start angles by the steps, n points each.
  void grid(const int n[3], const float beg[3], const float inc[3]) {
    Slimtz& s = run.slimtz;
    for (int a = 0; a < 3; ++a) {
      s.ngrid[a] = n[a];
      s.angbeg[a] = beg[a];
      s.anginc[a] = n[a] > 1 ? inc[a] : 0.0f;
      s.angend[a] = beg[a] + static_cast<float>(n[a] - 1) * s.anginc[a];
    }
  }
  std::array<int, 3> index(const Angles& a) const {
    const Slimtz& s = run.slimtz;
    std::array<int, 3> g{};
    for (int m = 0; m < 3; ++m)
      g[static_cast<std::size_t>(m)] =
          s.ngrid[m] == 1 ? 1
                          : nint((a[static_cast<std::size_t>(m)] - s.angbeg[m]) / s.anginc[m]) + 1;
    return g;
  }
};

// One peak's class as a word and, for a peak with an earlier one of its solution, that
// peak's number: "unique", "equivalent 4", "crystallographic 1", "identity".
std::string said(const PeakClass& c) {
  std::string s(c.name());
  if (c.equivalent_of > 0 && !c.identity) {
    s += ' ';
    s += std::to_string(c.equivalent_of);
  }
  return s;
}

const std::string kP61 = "ACEL 63 63 84 90 90 120\nASYM P61\nSANG P\n";
const std::string kCross =
    "ACEL 60 70 80\nASYM P212121\nBCEL 58 58 95 90 90 120\nBSYM P3121\nCROS\n";

TEST(PeakSymmetry, ClassesOfAPeakList) {
  struct Case {
    const char* what;
    std::string commands;
    std::vector<Angles> peaks;
    std::vector<std::string> want;
    bool on_grid = false;  // compared by their grid points too (the grid below)
    int n[3] = {1, 1, 1};
    float beg[3] = {0, 0, 0};
    float inc[3] = {0, 0, 0};
  };
  const std::vector<Case> kCases = {
      // A dimer's twofold perpendicular to the sixfold of P61 and its five copies 30
      // degrees apart; rotations about c are the crystal's own; the twofold along a is
      // another orientation.
      {"P61 self rotation",
       kP61,
       {{0, 0, 0},
        {0, 0, 60},
        {0, 180, 120},
        {15, 90, 180},
        {45, 90, 180},
        {75, 90, 180},
        {105, 90, 180},
        {135, 90, 180},
        {165, 90, 180},
        {0, 90, 180},
        {0, 0, 180}},
       {"identity", "crystallographic 1", "crystallographic 1", "unique", "equivalent 4",
        "equivalent 4", "equivalent 4", "equivalent 4", "equivalent 4", "unique",
        "crystallographic 1"}},
      // A self rotation and its inverse (the axis the other way round) are one
      // solution; another angle about the same axis is not.
      {"P1 self rotation and its inverse",
       "ACEL 50 55 60 80 95 105\nASYM P1\nSANG P\n",
       {{30, 50, 70}, {210, 130, 70}, {30, 50, 110}},
       {"unique", "equivalent 1", "unique"}},
      // One grid form of a rotation for another: the 360 wrap and the polar pole, where
      // phi is free.
      {"the 360 wrap and the pole",
       "ACEL 50 55 60 80 95 105\nASYM P1\nSANG P\n",
       {{0, 50, 70}, {360, 50, 70}, {10, 0, 70}, {100, 0, 70}},
       {"unique", "equivalent 1", "unique", "equivalent 3"}},
      // theta_2 = 0: only theta_1 + theta_3 counts.
      {"Eulerian theta_2 = 0",
       "ACEL 50 55 60 80 95 105\nASYM P1\nCROS\nBCEL 50 55 60 80 95 105\nBSYM P1\n",
       {{10, 0, 20}, {25, 0, 5}, {30, 0, 30}},
       {"unique", "equivalent 1", "unique"}},
      // A cross rotation's forms through crystal B's threefold (theta_1 + 120) and
      // crystal A's twofold along z (theta_3 + 180), off any grid.
      {"P212121 x P3121, forms off the grid",
       kCross,
       {{31.3f, 47.6f, 12.2f},
        {151.3f, 47.6f, 12.2f},
        {31.3f, 47.6f, 192.2f},
        {31.3f, 57.6f, 12.2f}},
       {"unique", "equivalent 1", "equivalent 1", "unique"}},
      // A search over the unique region, theta_1 0 to 120: a solution near theta_1 = 0
      // is sampled at both edges, one step off across the edge. A point two steps
      // further is another peak.
      {"P212121 x P3121, the edge of the unique region",
       kCross,
       {{115, 40, 70}, {0, 35, 65}, {0, 30, 55}},
       {"unique", "equivalent 1", "unique"},
       true,
       {25, 19, 19},
       {0, 0, 0},
       {5, 5, 5}},
      // The same peaks compared off the grid: 7 degrees apart, not one rotation.
      {"P212121 x P3121, the edge peaks off the grid",
       kCross,
       {{115, 40, 70}, {0, 35, 65}},
       {"unique", "unique"}},
      // The identity of a cross rotation is no crystallographic rotation.
      {"cross identity", kCross, {{0, 0, 0}, {120, 0, 0}}, {"identity", "equivalent 1"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    SymRun t(c.commands);
    if (c.on_grid) t.grid(c.n, c.beg, c.inc);
    const PeakSymmetry sym(t.run);
    std::vector<Rotation> r;
    std::vector<std::array<int, 3>> g;
    for (const Angles& a : c.peaks) {
      r.push_back(t.rotation(a));
      g.push_back(t.index(a));
    }
    const std::vector<PeakClass> cls = sym.classify(r, c.on_grid ? &g : nullptr);
    ASSERT_EQ(cls.size(), c.want.size());
    for (std::size_t n = 0; n < cls.size(); ++n) {
      SCOPED_TRACE(n + 1);
      EXPECT_EQ(said(cls[n]), c.want[n]);
    }
  }
}

Rotation product(const Mat3& a, const Mat3& b) {
  Rotation r;
  matmpy(a, b, r.m);
  return r;
}

// A locked function keeps part of the crystals' symmetry: the local operators act on
// the model's side of R. A locked self rotation keeps S R, a locked cross rotation R S_A,
// and a cross rotation with a crystal C only R S_A.
TEST(PeakSymmetry, LockedFunctionsKeepOneSide) {
  struct Case {
    const char* what;
    std::string commands;
    int nlocal;
    int nbtoc;
    bool left, right;  // S R and R S one solution with R
  };
  const Case kCases[] = {
      {"locked self", "ACEL 60 70 80\nASYM P212121\nSANG P\n", 2, 0, true, false},
      {"locked cross", "ACEL 60 70 80\nASYM P212121\nBCEL 60 70 80\nBSYM P212121\nCROS\n", 2, 0,
       false, true},
      {"cross with crystal C", "ACEL 60 70 80\nASYM P212121\nBCEL 60 70 80\nBSYM P212121\nCROS\n",
       0, 1, false, true},
      {"ordinary cross", "ACEL 60 70 80\nASYM P212121\nBCEL 60 70 80\nBSYM P212121\nCROS\n", 0, 0,
       true, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    SymRun t(c.commands);
    t.run.loksym.nlocal = c.nlocal;
    t.run.ccryst.nbtoc = c.nbtoc;
    const PeakSymmetry sym(t.run);
    Rotation r, z;
    build_rotation('P', "XZK", 30.0f, 50.0f, 70.0f, r.m);
    build_rotation('P', "XZK", 0.0f, 0.0f, 180.0f, z.m);  // the twofold along c of both
    const std::vector<PeakClass> cls = sym.classify({r, product(z.m, r.m), product(r.m, z.m)});
    EXPECT_EQ(cls[1].equivalent_of, c.left ? 1 : 0);
    EXPECT_EQ(cls[2].equivalent_of, c.right ? 1 : 0);
    EXPECT_FALSE(cls[0].crystallographic);
  }
}

// With a pre-rotation P the function is evaluated at R P: the symmetry and the
// crystallographic rotations are those of R P, and the exact rotation of a
// crystallographic peak is the search rotation that makes R P the symmetry rotation.
TEST(PeakSymmetry, PrerotatedSelfRotation) {
  SymRun t(kP61);
  t.run.cntrol.lprer = 1;
  build_rotation('P', "XZK", 40.0f, 60.0f, 25.0f, t.run.proret.prmat);
  const PeakSymmetry sym(t.run);
  Mat3 pinv, six;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) pinv[i][j] = t.run.proret.prmat[j][i];
  build_rotation('P', "XZK", 0.0f, 0.0f, 60.0f, six);
  // R = S6 P^-1, 1.5 degrees off: R P is the sixfold within the same-rotation test.
  Rotation r = product(six, pinv), off;
  Mat3 tilt;
  build_rotation('P', "XZK", 90.0f, 90.0f, 1.5f, tilt);
  matmpy(tilt, r.m, off.m);
  Rotation exact;
  ASSERT_TRUE(sym.crystallographic(off, &exact));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(exact.m[i][j], r.m[i][j], 1.0e-5f);
  const Rotation quarter{{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}};  // 90 degrees about x
  EXPECT_FALSE(sym.crystallographic(quarter, nullptr));
  const std::vector<PeakClass> cls = sym.classify({off, product(six, r.m)});
  EXPECT_TRUE(cls[0].crystallographic);
  EXPECT_TRUE(cls[1].crystallographic);
  EXPECT_EQ(cls[1].equivalent_of, 1);
}

}  // namespace
}  // namespace zent

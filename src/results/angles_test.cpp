// The angle analyses: symmetry-related angles (SYMS), the symmetry reduction of a map
// (SYMR), the cross/self correlation (XCOR) and the rotation function at given
// rotations (LOCR, MATR).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/test_support.h"
#include "geometry/matrix.h"
#include "geometry/rotation.h"
#include "reflections/readers.h"
#include "reflections/shells.h"
#include "results/symrot.h"
#include "results/xscorr.h"
#include "rotation/chekin.h"
#include "rotation/kernels.h"
#include "rotation/search_map.h"

namespace zent {
namespace {

namespace fs = std::filesystem;
using testing::FullRun;
using testing::log_without_threads;
using testing::TestRun;
using testing::ThreadsRun;

const std::string kData = std::string(ZENT_SOURCE_DIR) + "/tests/data/";
const std::string kSelfP212121 =
    "ACEL 30 35 40\nASYM P212121\nAOBS " + kData + "reflections/p212121.hkl\nRESO 10 4\nRADI 15\n";

// The numbers of a listing line.
std::vector<float> numbers(const std::string& line) {
  std::istringstream s(line);
  std::vector<float> v;
  for (float x; s >> x;) v.push_back(x);
  return v;
}

// The lines of a listing that follow the first line holding `after`, up to the first
// empty line.
std::vector<std::string> block_after(const std::vector<std::string>& lines,
                                     const std::string& after, std::size_t skip = 1) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(after) == std::string::npos) continue;
    for (std::size_t j = i + skip; j < lines.size() && !lines[j].empty(); ++j)
      out.push_back(lines[j]);
    break;
  }
  return out;
}

// Runs in a fresh folder, for the jobs that write files of fixed names.
struct InTempDir {
  fs::path old = fs::current_path();
  fs::path dir;
  explicit InTempDir(const std::string& name)
      : dir(fs::path(::testing::TempDir()) / (name + std::to_string(getpid()))) {
    fs::create_directories(dir);
    fs::current_path(dir);
  }
  ~InTempDir() {
    fs::current_path(old);
    fs::remove_all(dir);
  }
};

// The self-rotation function at Eulerian ZYZ angles, on the run's scale.
float value_at(RunContext& run, const float a[3]) {
  Mat3 r, m;
  build_rotation('E', "ZYZ", a[0], a[1], a[2], r);
  kernel_matrix(run, r, m);
  return rotfun(run, m);
}

// SYMS lists the 4 x 4 symmetry forms of a rotation in P212121, the input first; every
// form has the same self-rotation function value on real data.
TEST(Symsho, EveryFormHasTheSameValue) {
  FullRun syms("ACEL 30 35 40\nASYM P212121\nSYMS 10 20 30\nSYMS 60 70 80\n");
  ASSERT_EQ(syms.status, 0) << syms.log.str();
  const std::vector<std::string> rows = block_after(syms.listing(), "Asymm   Bsymm", 1);
  ASSERT_EQ(rows.size(), 16u);
  const std::vector<float> first = numbers(rows[0]);
  EXPECT_EQ(first, (std::vector<float>{1, 1, 1, 10, 20, 30}));

  // The data of a self search; MATR only makes the run prepare them.
  FullRun data(kSelfP212121 + "MATR 0 0 0\n");
  ASSERT_EQ(data.status, 0) << data.log.str();
  const float v0 = value_at(data.run, &first[3]);
  EXPECT_GT(std::fabs(v0), 10.0f);
  for (const std::string& row : rows) {
    SCOPED_TRACE(row);
    const std::vector<float> n = numbers(row);
    ASSERT_EQ(n.size(), 6u);
    EXPECT_NEAR(value_at(data.run, &n[3]), v0, 1.0e-3f * std::fabs(v0));
  }
}

// Taken into the orthogonal frame, the inverse of a crystallographic rotation is a
// rotation and the inverse of the operator's own orthogonal form, also in a hexagonal
// cell, where the transpose of the integer matrix is not its inverse.
TEST(OrthoSymmetry, InversesAreRotations) {
  struct Case {
    const char* cell;
    const char* group;
  };
  const Case kCases[] = {{"40 40 60 90 90 120", "P3"},
                         {"40 40 60 90 90 120", "P61"},
                         {"30 35 40 90 90 90", "P212121"},
                         {"35 30 40 90 105 90", "P21"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.group);
    TestRun t;
    t(std::string("ACEL ") + c.cell + "\nASYM " + c.group + "\n");
    chekin(t.run, 1);
    gtself(t.run);
    const OrthoSymmetry o = ortho_symmetry(t.run);
    ASSERT_EQ(o.a_inverse.size(), o.b.size());
    for (std::size_t s = 0; s < o.b.size(); ++s) {
      Mat3 p;
      matmpy(o.a_inverse[s].m, o.b[s].m, p);  // B = A in a self search: A_s^-1 A_s = 1
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          float orth = 0.0f;
          for (int k = 0; k < 3; ++k) orth += o.a_inverse[s].m[i][k] * o.a_inverse[s].m[j][k];
          EXPECT_NEAR(orth, i == j ? 1.0f : 0.0f, 1.0e-5f);
          EXPECT_NEAR(p[i][j], i == j ? 1.0f : 0.0f, 1.0e-5f);
        }
    }
  }
}

// SYMR: in P1 nothing goes off the line theta2 = 0, and on it only the grid points
// that repeat a rotation (only theta1 + theta3 counts there: the 49 points of this
// grid are 12 rotations, 0 and 360 being one); the identity, which every pair (a, a)
// maps onto itself, stays; in an orthorhombic self map every removed point has a kept
// mate of the same value. Mates are compared as rotations (at theta2 = 0 several grid
// points are one rotation) and their values to 2.5% of the scale: at the special
// orientations of this grid (theta2 = 90) rotated indices fall half-way between lattice
// points, where the integration box about the nearest point is not the same for a point
// and its mate.
TEST(Symred, RemovedPointsHaveKeptMatesOfEqualValue) {
  const std::string grid = "SLIM 1 0 180 30\nSLIM 2 0 90 30\nSLIM 3 0 180 30\nPEAK 3 10\n";
  const std::string p1_data =
      "ACEL 30 35 40 80 95 105\nAOBS " + kData + "reflections/p1.hkl\nRESO 10 4\nRADI 15\nSYMR T\n";
  FullRun p1(p1_data + "SLIM 1 0 180 30\nSLIM 2 30 90 30\nSLIM 3 0 180 30\nPEAK 3 10\n");
  ASSERT_EQ(p1.status, 0) << p1.log.str();
  EXPECT_EQ(p1.log.str().find("SYMRED>"), std::string::npos);
  FullRun p1_line(p1_data + grid);
  ASSERT_EQ(p1_line.status, 0) << p1_line.log.str();
  EXPECT_NE(
      p1_line.log.str().find(" SYMRED>       37 grid points ( 19%) are removed due to symmetry"),
      std::string::npos)
      << p1_line.log.str();
  for (int i = 1; i <= 7; ++i)
    for (int k = 1; k <= 7; ++k) {
      SCOPED_TRACE(std::to_string(i) + "," + std::to_string(k));
      // The first grid point of each sum theta1 + theta3 stays: theta1 = 0, or theta3 = 180.
      const bool first = (i == 1 || k == 7) && !(i == 7 && k == 7);
      EXPECT_EQ(p1_line.at(i, 1, k) != kNoValueMark, first);
      EXPECT_NE(p1_line.at(i, 2, k), kNoValueMark);
    }

  FullRun locked(kSelfP212121 +
                 "SYMR T\nLOCS 45 90 180\nRCUT -10000\nSLIM 1 0 0 0\nSLIM 2 0 0 0\nSLIM 3 0 0 0\n");
  ASSERT_EQ(locked.status, 0) << locked.log.str();
  EXPECT_NE(locked.log.str().find(
                " SYMRED> *Warning* SYMR is not done with local symmetry or a translation search"),
            std::string::npos)
      << locked.log.str();

  FullRun identity(kSelfP212121 + "SYMR T\nSLIM 1 0 0 0\nSLIM 2 0 0 0\nSLIM 3 0 0 0\n");
  ASSERT_EQ(identity.status, 0) << identity.log.str();
  EXPECT_NEAR(identity.at(1, 1, 1), 1000.0f, 0.01f);

  FullRun full(kSelfP212121 + grid);
  FullRun reduced(kSelfP212121 + "SYMR T\n" + grid);
  ASSERT_EQ(full.status, 0) << full.log.str();
  ASSERT_EQ(reduced.status, 0) << reduced.log.str();
  EXPECT_NE(reduced.log.str().find("SYMRED>"), std::string::npos);
  const Slimtz& s = reduced.run.slimtz;
  const OrthoSymmetry sym = ortho_symmetry(reduced.run);
  struct Point {
    Mat3 r;
    float full;
    bool kept;
  };
  std::vector<Point> points;
  for (int i = 1; i <= s.ngrid[0]; ++i)
    for (int j = 1; j <= s.ngrid[1]; ++j)
      for (int k = 1; k <= s.ngrid[2]; ++k) {
        Point p{};
        build_rotation('E', "ZYZ", full.angle(0, i), full.angle(1, j), full.angle(2, k), p.r);
        p.full = full.at(i, j, k);
        p.kept = reduced.at(i, j, k) != kNoValueMark;
        points.push_back(p);
      }
  auto same = [](const Mat3& a, const Mat3& b) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        if (std::fabs(a[i][j] - b[i][j]) > 1.0e-3f) return false;
    return true;
  };
  int removed = 0;
  for (const Point& x : points) {
    if (x.kept) continue;
    ++removed;
    bool mate = false;
    for (int ia = 1; ia <= 4 && !mate; ++ia)
      for (int ib = 1; ib <= 4 && !mate; ++ib) {
        Mat3 rp;
        sym.related(ia, ib, x.r, rp);
        for (const Point& y : points)
          if (y.kept && same(rp, y.r) && std::fabs(y.full - x.full) < 25.0f) mate = true;
      }
    EXPECT_TRUE(mate) << x.full;
  }
  EXPECT_GT(removed, static_cast<int>(points.size()) / 3);
  EXPECT_LT(removed, static_cast<int>(points.size()));
}

// Three cross solutions R_1 = 1, R_2 = K, R_3: the first block relates R_2 to R_1 by
// the self rotation K itself, whose polar angles come from its axis and angle.
TEST(Xscorr, SelfRotationBetweenTwoSolutions) {
  FullRun r("ACEL 30 35 40\nBCEL 30 35 40\nXCOR T\nANGL 0 0 0\nANGL 10 20 30\nANGL 50 60 70\n");
  ASSERT_EQ(r.status, 0) << r.log.str();
  EXPECT_NE(r.log.str().find(" XSCORR> Correlating XRF and SRF for  3 angles"), std::string::npos);
  const std::string prt = r.prt.str();
  int blocks = 0;
  for (std::size_t at = prt.find("Relating to angle #"); at != std::string::npos;
       at = prt.find("Relating to angle #", at + 1))
    ++blocks;
  EXPECT_EQ(blocks, 3);

  // K = Rz(10) Ry(20) Rz(30), formed here by hand; its axis l and angle kappa.
  const double d = std::acos(-1.0) / 180.0;
  auto rz = [&](double t) {
    return std::vector<double>{
        std::cos(t * d), -std::sin(t * d), 0, std::sin(t * d), std::cos(t * d), 0, 0, 0, 1};
  };
  auto ry = [&](double t) {
    return std::vector<double>{std::cos(t * d),  0, std::sin(t * d), 0, 1, 0,
                               -std::sin(t * d), 0, std::cos(t * d)};
  };
  auto mul = [](const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> c(9, 0.0);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) c[i * 3 + j] += a[i * 3 + k] * b[k * 3 + j];
    return c;
  };
  const std::vector<double> k = mul(mul(rz(10), ry(20)), rz(30));
  const double kappa = std::acos((k[0] + k[4] + k[8] - 1.0) / 2.0);
  const double s = 2.0 * std::sin(kappa);
  const double l[3] = {(k[7] - k[5]) / s, (k[2] - k[6]) / s, (k[3] - k[1]) / s};
  double phi = std::atan2(l[1], l[0]) / d;
  if (phi < 0.0) phi += 360.0;
  const double psi = std::acos(l[2]) / d;

  const std::vector<std::string> rows = block_after(r.listing(), "Relating to angle # 2", 1);
  ASSERT_EQ(rows.size(), 1u);  // P1: one symmetry pair
  const std::vector<float> n = numbers(rows[0]);
  ASSERT_EQ(n.size(), 9u);
  EXPECT_NEAR(n[2], 10.0f, 1e-3f);  // the cross rotation R_2 itself
  EXPECT_NEAR(n[5], static_cast<float>(phi), 0.01f);
  EXPECT_NEAR(n[6], static_cast<float>(psi), 0.01f);
  EXPECT_NEAR(n[7], static_cast<float>(kappa / d), 0.01f);
  EXPECT_EQ(n[8], 0.0f);  // no data for crystal B
}

// Crystal B's self-rotation function leaves the run's own data, tables and flags as
// they were: what follows in the same run sees the cross-rotation data unchanged.
// Every reason for not correlating is one warning line.
TEST(Xscorr, ARunThatCannotCorrelateSaysWhy) {
  struct Case {
    const char* why;
    int lself, nlocal, nangl;
    const char* warning;
  };
  const Case kCases[] = {
      {"self search", 1, 0, 2, "XCOR compares the solutions of a cross-rotation search (CROS)"},
      {"local symmetry", 0, 2, 2, "XCOR is not done with crystal C, a real-space or translation"},
      {"one solution", 0, 0, 1, "XCOR needs at least two solutions (peaks or ANGL sets)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    TestRun t;
    t.run.cntrol.lself = c.lself;
    t.run.loksym.nlocal = c.nlocal;
    t.run.shouit.anglls.n = c.nangl;
    xscorr(t.run);
    const std::string said = t.messages();
    EXPECT_EQ(said.rfind(std::string(" XSCORR> *Warning* ") + c.warning, 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_TRUE(t.prt.str().empty());
  }
}

TEST(Xscorr, LeavesTheRunStateAsItFoundIt) {
  const std::string hkl = kData + "reflections/p212121.hkl";
  TestRun t;
  t("ACEL 30 35 40\nASYM P212121\nAOBS " + hkl + "\nBCEL 30 35 40\nBSYM P212121\nBOBS " + hkl +
    "\nCROS\nRESO 10 4\nRADI 15\nXCOR T\nANGL 10 20 30\nANGL 40 50 60\n");
  RunContext& run = t.run;
  chekin(run, 1);
  gtdgrd(run);
  fobsin(run, 1);
  bobsin(run);
  chekin(run, 2);

  const float probe[3] = {10.0f, 20.0f, 30.0f};
  const float before = value_at(run, probe);
  const Cntrol c0 = run.cntrol;
  const Slimtz s0 = run.slimtz;
  const Acryst a0 = run.acryst;
  const Bcryst b0 = run.bcryst;
  const Dshell d0 = run.dshell;
  const int igeval = run.geegee.igeval;
  const std::vector<float> ggrid = run.geegee.ggrid;
  const std::vector<float> fexp = run.xxpand.fexp;
  // The run's kernel input: XCOR builds its own for crystal B and leaves the run's be.
  const KernelInput* kernels = run.kernels.get();
  const std::vector<float> lut = run_kernels(run).lut;
  const std::vector<int> ipak = run.memory.ipak;
  const std::vector<float> fa = run.memory.fa;
  std::vector<float> bigb;
  for (const BigTerm& b : run.memory.bigb)
    bigb.insert(bigb.end(), {float(b.h), float(b.k), float(b.l), b.f});

  xscorr(run);
  EXPECT_NE(t.prt.str().find("Reflection data have been supplied"), std::string::npos);

  EXPECT_EQ(std::memcmp(&c0, &run.cntrol, sizeof c0), 0);
  EXPECT_EQ(std::memcmp(&s0, &run.slimtz, sizeof s0), 0);
  EXPECT_EQ(std::memcmp(&a0, &run.acryst, sizeof a0), 0);
  EXPECT_EQ(std::memcmp(&b0, &run.bcryst, sizeof b0), 0);
  EXPECT_EQ(std::memcmp(&d0, &run.dshell, sizeof d0), 0);
  EXPECT_EQ(run.geegee.igeval, igeval);
  EXPECT_EQ(run.geegee.ggrid, ggrid);
  EXPECT_EQ(run.xxpand.fexp, fexp);
  EXPECT_EQ(run.kernels.get(), kernels);
  EXPECT_EQ(run_kernels(run).lut, lut);
  EXPECT_EQ(run.memory.ipak, ipak);
  EXPECT_EQ(run.memory.fa, fa);
  std::vector<float> after;
  for (const BigTerm& b : run.memory.bigb)
    after.insert(after.end(), {float(b.h), float(b.k), float(b.l), b.f});
  EXPECT_EQ(after, bigb);
  EXPECT_EQ(value_at(run, probe), before);
}

// MATR: the identity of a self search scores 1000 and a symmetry mate what the
// original does. LOCR: with a twofold, the locked value is the second operator's; the
// first row is the identity at 1000.
TEST(Showit, GivenRotations) {
  FullRun matr(kSelfP212121 + "MATR 0 0 0\nMATR 30 40 50\nMATR 210 40 50\n");
  ASSERT_EQ(matr.status, 0) << matr.log.str();
  std::vector<float> totals;
  for (const std::string& l : matr.listing())
    if (l.size() == 35 && l.find_first_not_of(' ') >= 25) totals.push_back(numbers(l)[0]);
  ASSERT_EQ(totals.size(), 3u);
  EXPECT_NEAR(totals[0], 1000.0f, 0.01f);
  EXPECT_NEAR(totals[1], totals[2], 0.01f);
  EXPECT_EQ(matr.run.cntrol.lself, 0);

  InTempDir tmp("zent_locr_");  // the stereo plot goes to the folder of the run
  FullRun locr("ACEL 60 70 80\nASYM P212121\nAOBS " + kData +
               "ncs/ncs2.hkl\nRESO 10 4\nRADI 20\nLOCS 45 90 180\nLOCR 10 20 30\n");
  ASSERT_EQ(locr.status, 0) << locr.log.str();
  const std::vector<std::string> rows = block_after(locr.listing(), "New matrix for the", 2);
  ASSERT_EQ(rows.size(), 3u);
  const std::vector<float> id = numbers(rows[0]);
  const std::vector<float> second = numbers(rows[1]);
  const std::vector<float> average = numbers(rows[2]);
  ASSERT_EQ(id.size(), 14u);
  ASSERT_EQ(second.size(), 14u);
  ASSERT_EQ(average.size(), 1u);
  EXPECT_NEAR(id[13], 1000.0f, 0.01f);
  EXPECT_EQ(average[0], second[13]);
  EXPECT_TRUE(fs::exists(tmp.dir / "stereo.ps"));

  // Without local symmetry LOCR has nothing to average: a warning, not a silent run.
  FullRun alone(kSelfP212121 + "LOCR 10 20 30\n");
  ASSERT_EQ(alone.status, 0) << alone.log.str();
  EXPECT_NE(alone.log.str().find(" SHOWIT> *Warning* LOCR needs local symmetry operators (LOCS): "
                                 "no locked rotation function values are computed"),
            std::string::npos)
      << alone.log.str();
}

// The given rotations on one thread and on four: their values are taken together and
// listed in order, with the products of crystals B and C (MATR) and the plain averages
// over the operators (LOCR, self and cross) summed as one thread sums them.
TEST(Showit, SameOnOneThreadAndOnFour) {
  const std::string p212121 = kData + "reflections/p212121.hkl";
  auto three = [&](const std::string& keyword) {
    return keyword + " 30 40 50\n" + keyword + " 100 50 25\n" + keyword + " 170 20 300\n";
  };
  const std::string k222 = "LOCS 0 0 180\nLOCS 0 90 180\nLOCE T\n";
  const std::string kCases[] = {
      "CROS\nACEL 30 35 40\nASYM P212121\nAOBS " + p212121 +
          "\nBCEL 30 35 40\nBSYM P212121\nBOBS " + p212121 +
          "\nCXTA CELL 30 35 40\nCXTA SYMM P212121\nCXTA FOBS " + p212121 +
          "\nCXTA BTOC 0 0 0\nCXTA BTOC 90 0 0\nRESO 10 4\nRADI 15\n" + three("MATR"),
      kSelfP212121 + k222 + three("LOCR"),
      "CROS\nACEL 30 35 40\nASYM P212121\nAOBS " + p212121 +
          "\nBCEL 30 35 40\nBSYM P212121\nBOBS " + p212121 + "\nRESO 10 4\nRADI 15\n" + k222 +
          "LOCO 10 20 30\n" + three("LOCR"),
  };
  InTempDir tmp("zent_showit_threads_");  // the stereo plot of LOCR
  for (const std::string& commands : kCases) {
    SCOPED_TRACE(commands);
    ThreadsRun one(commands, 1), four(commands, 4);
    ASSERT_EQ(one.status, 0) << one.log.str();
    ASSERT_EQ(four.status, 0) << four.log.str();
    EXPECT_NE(four.log.str().find(" ZENT  > Threads used:  4"), std::string::npos);
    EXPECT_EQ(log_without_threads(one.log.str()), log_without_threads(four.log.str()));
    EXPECT_EQ(one.prt.str(), four.prt.str());
    EXPECT_GT(one.listing().size(), 100u);
  }
}

}  // namespace
}  // namespace zent

namespace zent {
namespace {

// A cross search that asks for the cross/self correlation of its top two peaks and then
// P1PC refinement of the first: the refinement, which follows in the same run, gives
// the same listing and the same model as without the correlation.
TEST(Xscorr, RefinementAfterItIsUnchanged) {
  const fs::path cases = fs::path(ZENT_SOURCE_DIR) / "tests/e2e/cases/p1pc_cross";
  const std::string commands =
      "ACEL 40 45 50 90 90 90\nASYM P1\nAOBS a.hkl\nBCEL 44 42 48 90 90 90\nBSYM P1\nBOBS b.hkl\n"
      "CROS T\nRESO 10 4\nRADI 15\nSLIM 1 0 330 30\nSLIM 2 0 180 30\nSLIM 3 0 330 30\n"
      "PEAK 0.5 5\nP1PC 1 6 1.0\nCOOR IN model.pdb\nCOOR OU rigid.pdb\n";
  const fs::path root =
      fs::path(::testing::TempDir()) / ("zent_xcor_p1pc_" + std::to_string(getpid()));
  std::string listing[2], model[2];
  for (int x = 0; x < 2; ++x) {
    const fs::path dir = root / std::to_string(x);
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* f : {"a.hkl", "b.hkl", "model.pdb"}) fs::copy_file(cases / f, dir / f);
    std::ofstream(dir / "input.cmd") << commands << (x ? "XCOR T 2\n" : "");
    ASSERT_EQ(testing::run_zent(dir), 0) << testing::read_file(dir / "zent.log");
    const std::string log = testing::read_file(dir / "zent.log");
    EXPECT_EQ(log.find(" XSCORR> Correlating XRF and SRF for  2 angles") != std::string::npos,
              x == 1);
    ASSERT_NE(log.find(" P1POPC> Working on rotation function peak  1"), std::string::npos);
    // The listing from the refinement on, without page headers (dates) and commands.
    const std::string prt = testing::read_file(dir / "zent.prt");
    const std::size_t from = prt.find("Inputting model coordinates");
    const std::size_t to = prt.find("Listing of input commands");
    ASSERT_NE(from, std::string::npos);
    for (const std::string& l : testing::lines_of(prt.substr(from, to - from)))
      if (l.find("ZENT - V4.4") == std::string::npos) listing[x] += l + "\n";
    model[x] = testing::read_file(dir / "rigid.pdb");
  }
  EXPECT_FALSE(model[0].empty());
  EXPECT_EQ(model[1], model[0]);
  EXPECT_EQ(listing[1], listing[0]);
  fs::remove_all(root);
}

}  // namespace
}  // namespace zent

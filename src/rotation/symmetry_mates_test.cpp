// Symmetry mates of a rotation have the same self-rotation function: every form
// B_b R A_a^-1 of a grid rotation R that is again a grid point holds R's value, on
// Eulerian and polar grids of 30 and 3 degrees, in monoclinic, orthorhombic, trigonal
// and hexagonal crystals (synthetic data).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <tuple>

#include "driver/test_support.h"
#include "localsym/locsym.h"
#include "reflections/readers.h"
#include "reflections/shells.h"
#include "results/symrot.h"
#include "rotation/chekin.h"
#include "rotation/kernels.h"
#include "rotation/test_prepared.h"

namespace zent {
namespace {

const std::string kData = std::string(ZENT_SOURCE_DIR) + "/tests/data/reflections/";

using testing::Prepared;

// The map value of the grid point at angles (a1, a2, a3), computed as the search does.
float grid_value(RunContext& run, char type, const char* conv, float a1, float a2, float a3) {
  Mat3 r, m;
  build_rotation(type, conv, a1, a2, a3, r);
  kernel_matrix(run, r, m);
  return rotfun(run, m);
}

// The grid point that a rotation is, if it is one: its angles rounded to the grid, kept
// when the rotation they build is the given one (the angles of a rotation about the
// pole are not unique, and extraction near there is rough, so the matrix decides).
bool on_grid(char type, const char* conv, float step, const Mat3& r, float g[3]) {
  float a[3];
  angles_of(type, conv, r, a);
  for (int q = 0; q < 3; ++q) {
    g[q] = std::round(a[q] / step) * step;
    if (g[q] >= 360.0f) g[q] -= 360.0f;
  }
  Mat3 t;
  build_rotation(type, conv, g[0], g[1], g[2], t);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (std::fabs(t[i][j] - r[i][j]) > 1.0e-5f) return false;
  return true;
}

struct Grid {
  const char* what;
  char type;
  const char* conv;
  float step;
  int n[3];        // points of the sample along each angle
  float first[3];  // its first point
};

// Eulerian ZYZ and polar XZK: the whole of the 30-degree grids, and on 3 degrees the
// section theta2 = 90 (the rotations that bring c into the ab plane) and the section
// kappa = 180 (the twofolds), which hold many special orientations.
const Grid kGrids[] = {
    {"ZYZ 30", 'E', "ZYZ", 30.0f, {12, 7, 12}, {0, 0, 0}},
    {"XZK 30", 'P', "XZK", 30.0f, {12, 7, 7}, {0, 0, 0}},
    {"ZYZ 3, theta2 = 90", 'E', "ZYZ", 3.0f, {30, 1, 30}, {0, 90, 0}},
    {"XZK 3, kappa = 180", 'P', "XZK", 3.0f, {40, 31, 1}, {0, 0, 180}},
};

struct Crystal {
  const char* group;
  std::string commands;
};

const Crystal kCrystals[] = {
    {"P21", "ACEL 35 30 40 90 105 90\nASYM P21\nAOBS " + kData + "p21.hkl\n"},
    {"P212121", "ACEL 30 35 40\nASYM P212121\nAOBS " + kData + "p212121.hkl\n"},
    {"P3121", "ACEL 40 40 60 90 90 120\nASYM P3121\nAOBS " + kData + "p3121.hkl\n"},
    {"P61", "ACEL 40 40 60 90 90 120\nASYM P61\nAOBS " + kData + "p61.hkl\n"},
};

// Within 0.05 % of the scale, on which the identity scores 1000.
constexpr float kTolerance = 0.5f;

// Every pair of a sampled grid point and a symmetry mate on the grid agrees, in the
// rotation function's own scale, through every operator of crystal A and of crystal B.
// In the hexagonal cells that includes A's operators that mix h and k (the threefolds
// and the twofolds that go with them), which the index box around the nearest point
// does not commute with: the kernels sum a region defined by A's metric there.
TEST(SymmetryMates, SelfRotationMapsAgreeAtEveryMate) {
  for (const Crystal& x : kCrystals) {
    Prepared p(x.commands + "RESO 10 4\nRADI 15\n");
    RunContext& run = p.run;
    const OrthoSymmetry sym = ortho_symmetry(run);
    for (const Grid& g : kGrids) {
      SCOPED_TRACE(::testing::Message() << x.group << ", " << g.what);
      std::map<std::tuple<long, long, long>, float> values;
      auto value = [&](const float a[3]) {
        const auto key = std::make_tuple(std::lround(a[0] * 8.0f), std::lround(a[1] * 8.0f),
                                         std::lround(a[2] * 8.0f));
        auto it = values.find(key);
        if (it == values.end())
          it = values.emplace(key, grid_value(run, g.type, g.conv, a[0], a[1], a[2])).first;
        return it->second;
      };
      int pairs = 0;
      float worst = 0.0f;
      std::array<float, 6> where{};
      for (int i = 0; i < g.n[0]; ++i)
        for (int j = 0; j < g.n[1]; ++j)
          for (int k = 0; k < g.n[2]; ++k) {
            const float a[3] = {g.first[0] + g.step * static_cast<float>(i),
                                g.first[1] + g.step * static_cast<float>(j),
                                g.first[2] + g.step * static_cast<float>(k)};
            const float v = value(a);
            Mat3 r;
            build_rotation(g.type, g.conv, a[0], a[1], a[2], r);
            for (int ia = 1; ia <= static_cast<int>(sym.a_inverse.size()); ++ia) {
              for (int ib = 1; ib <= static_cast<int>(sym.b.size()); ++ib) {
                Mat3 mate;
                sym.related(ia, ib, r, mate);
                float b[3];
                if (!on_grid(g.type, g.conv, g.step, mate, b)) continue;
                ++pairs;
                const float d = std::fabs(value(b) - v);
                if (d > worst) {
                  worst = d;
                  where = {a[0], a[1], a[2], b[0], b[1], b[2]};
                }
              }
            }
          }
      EXPECT_GT(pairs, 500);
      EXPECT_LE(worst, kTolerance)
          << "at " << where[0] << " " << where[1] << " " << where[2] << " and its mate " << where[3]
          << " " << where[4] << " " << where[5];
    }
  }
}

// Every kernel commutes with crystal A's Laue operators: a term's rotated index h' and
// its image h' S (A's data being the same at p and p S) give the same value, whichever
// way G is obtained, with the term listing too, at general orientations and at rotations
// about c and the ab diagonal, where many h' fall on the edges of the hexagonal cells of
// their planes (ties between nearest points, and points on the rim of the region).
TEST(SymmetryMates, EveryKernelCommutesWithTheLaueOperatorsOfA) {
  struct Case {
    const char* group;
    const char* cell;
    const char* file;
  };
  const Case kCases[] = {
      {"P3121", "40 40 60 90 90 120", "p3121.hkl"},
      {"P61", "40 40 60 90 90 120", "p61.hkl"},
      {"P212121", "30 35 40", "p212121.hkl"},
  };
  const std::array<float, 3> kAngles[] = {{17, 33, 251}, {123.4f, 77.7f, 5.5f}, {30, 0, 0},
                                          {0, 90, 30},   {45, 90, 0},           {60, 90, 90}};
  for (const Case& c : kCases) {
    for (int geva = 1; geva <= 4; ++geva) {
      SCOPED_TRACE(::testing::Message() << c.group << ", GEVA " << geva);
      Prepared p("ACEL " + std::string(c.cell) + "\nASYM " + c.group + "\nAOBS " + kData + c.file +
                 "\nRESO 10 4\nRADI 15\nGEVA " + std::to_string(geva) + "\n");
      RunContext& run = p.run;
      for (const auto& a : kAngles) {
        SCOPED_TRACE(::testing::Message() << a[0] << " " << a[1] << " " << a[2]);
        Mat3 r, m;
        build_rotation('E', "ZYZ", a[0], a[1], a[2], r);
        kernel_matrix(run, r, m);
        const float v = rotfun(run, m);
        const float listed = geva == 2 ? rotfn2(run, m) : 0.0f;
        for (int op = 0; op < run.spgcym.nsym(1); ++op) {
          Mat3 ms = {};
          for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
              for (int k = 0; k < 3; ++k)
                ms[i][j] += m[i][k] * static_cast<float>(run.spgcym.symr[0][op][k][j]);
          EXPECT_NEAR(rotfun(run, ms), v, 0.05f) << "operator " << op + 1;
          if (geva == 2) {
            EXPECT_NEAR(rotfn2(run, ms), listed, 0.05f) << "operator " << op + 1;
          }
        }
      }
    }
  }
}

// The rotations by 90 degrees about b and the same followed by the twofold about c are
// mates in P212121; on a cell of 30 x 35 x 40 A many of their rotated indices lie
// half-way between two nodes of the fine grid (30/40 = 3/4, 35/40 = 7/8). Both now get
// the value of the midpoints, close to that of G evaluated directly; taking either
// node alone gave 43 and 21.
TEST(SymmetryMates, QuarterTurnAboutBInAnOrthorhombicCell) {
  const std::string crystal =
      "ACEL 30 35 40\nASYM P212121\nAOBS " + kData + "p212121.hkl\nRESO 10 4\nRADI 15\n";
  Prepared fine(crystal);
  Prepared direct(crystal + "GEVA 4\n");
  const float v0 = grid_value(fine.run, 'E', "ZYZ", 0, 90, 0);
  const float v180 = grid_value(fine.run, 'E', "ZYZ", 0, 90, 180);
  const float g0 = grid_value(direct.run, 'E', "ZYZ", 0, 90, 0);
  EXPECT_NEAR(v0, v180, 1.0e-4f);
  EXPECT_NEAR(grid_value(direct.run, 'E', "ZYZ", 0, 90, 180), g0, 1.0e-4f);
  EXPECT_NEAR(g0, 31.68f, 0.01f);
  EXPECT_NEAR(v0, g0, 1.0f);
}

}  // namespace
}  // namespace zent

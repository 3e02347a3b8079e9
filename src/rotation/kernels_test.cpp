// The rotation-function kernels against worked single-point values, the self-rotation
// value at the identity, and a direct summation of the fine-grid sum.
#include "rotation/kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "driver/test_support.h"
#include "localsym/locsym.h"
#include "reflections/expand.h"
#include "reflections/exptab.h"
#include "reflections/packing.h"
#include "reflections/readers.h"
#include "reflections/shells.h"
#include "rotation/chekin.h"
#include "rotation/fine_grid.h"
#include "rotation/gfunc.h"
#include "rotation/test_prepared.h"

namespace zent {
namespace {

const std::string kNcs = std::string(ZENT_SOURCE_DIR) + "/tests/data/ncs/";

using testing::Prepared;

TEST(Kernels, SinglePointExamples) {
  // One large term (1, 0, 0) of intensity 1; crystal A's table from the P1 reflection
  // (1, 0, 0) of intensity 2, so that (1, 0, 0) and (-1, 0, 0) hold 2.
  testing::TestRun s;
  s("ACEL 20 20 20\nRADI 20");
  chekin(s.run, 1);
  s.run.acryst.nrefa = 1;
  s.run.memory.ipak = {pack_hkl(1, 0, 0)};
  s.run.memory.fa = {2.0f};
  expand(s.run, 1);
  s.run.bcryst.nbig = 1;
  s.run.memory.bigb = {BigTerm{1, 0, 0, 1.0f, 0.0f}};
  filbox(s.run);
  gtggrd(s.run);
  build_kernel_input(s.run);
  Mat3 one = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  EXPECT_FLOAT_EQ(rotfu4(run_kernels(s.run), one), 2.0f);
  EXPECT_FLOAT_EQ(rotfu3(run_kernels(s.run), one), 2.0f * s.run.geegee.gbox[1][1][1]);
  EXPECT_FLOAT_EQ(rotfu2(run_kernels(s.run), one), 2.0f);
  // A rotated index half-way between lattice points rounds away from zero: h' = -0.5
  // goes to -1, where A has data.
  Mat3 half = {{0.5f, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  EXPECT_GT(rotfu4(run_kernels(s.run), half), 0.0f);
  EXPECT_GT(rotfu2(run_kernels(s.run), half), 0.0f);
  // At the edge of the storable indices the box is looked up point by point: l up to
  // 150 reads empty cells, 151 stops the run.
  s.run.memory.bigb = {BigTerm{0, 0, -149, 1.0f, 0.0f}};
  EXPECT_EQ(rotfu2(run_kernels(s.run), one), 0.0f);
  s.run.memory.bigb = {BigTerm{0, 0, -150, 1.0f, 0.0f}};
  EXPECT_THROW(kernel_call(s.run, [&] { return rotfu2(run_kernels(s.run), one); }), RunEnd);
  EXPECT_NE(s.log.str().find("CKBHKL> *Fatal* MAXL too small"), std::string::npos);
}

// On hexagonal axes the lattice points summed are those within 1.5 a* of h' in the hk
// plane (a box of 3), the box's three layers in l. Crystal A in P3 holds the six mates of
// (1, 0, 0) with intensity 2, the first shell of the hexagonal net, a* from the origin;
// the term (1, 0, 0) at the identity lands on (-1, 0, 0): the region holds it and the two
// mates a* away from it, not the other three, at sqrt(3) a* and 2 a* (the index box held
// one of those at sqrt(3) a*, and not its mate). So every kernel gives 2 (1 + 2 G(a*)).
TEST(Kernels, HexagonalRegionIsTheDiscAroundTheRotatedIndex) {
  const double astar = 1.0 / (40.0 * std::sin(120.0 * std::acos(-1.0) / 180.0));
  const double x = 2.0 * std::acos(-1.0) * 20.0 * astar;
  const double g = 3.0 * (std::sin(x) - x * std::cos(x)) / (x * x * x);
  const double want = 2.0 * (1.0 + 2.0 * g);
  struct Case {
    const char* what;
    float (*kernel)(const KernelInput&, const Mat3&);
    double tol;
  };
  // The table in |h|^2 is read without interpolation: within one step of G.
  const Case kCases[] = {{"rotfu1", rotfu1, 2e-2},
                         {"rotfu2", rotfu2, 1e-4},
                         {"rotfu3", rotfu3, 1e-5},
                         {"rotfu4", rotfu4, 1e-5}};
  testing::TestRun s;
  s("ACEL 40 40 60 90 90 120\nASYM P3\nRADI 20");
  chekin(s.run, 1);
  s.run.acryst.nrefa = 1;
  s.run.memory.ipak = {pack_hkl(1, 0, 0)};
  s.run.memory.fa = {2.0f};
  expand(s.run, 1);
  s.run.bcryst.nbig = 1;
  s.run.memory.bigb = {BigTerm{1, 0, 0, 1.0f, 0.0f}};
  gtgfun(s.run);
  gtggrd(s.run);
  filbox(s.run);
  build_kernel_input(s.run);
  ASSERT_TRUE(integration_region(s.run).metric);
  EXPECT_NEAR(integration_region(s.run).radius, 1.5 * astar, 1e-6);
  Mat3 one = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(c.kernel(run_kernels(s.run), one), want, c.tol);
  }
}

// The index box stays where A's operators permute the indices: the monoclinic,
// orthorhombic, tetragonal and cubic groups; on hexagonal axes the trigonal, rhombohedral
// and hexagonal groups sum the disc.
TEST(Kernels, MetricRegionOnlyWhereAnOperatorMixesHAndK) {
  struct Case {
    const char* cell;
    const char* group;
    bool metric;
  };
  const Case kCases[] = {
      {"40 40 60 90 90 90", "P1", false},      {"35 30 40 90 105 90", "P21", false},
      {"30 35 40 90 90 90", "P212121", false}, {"40 40 60 90 90 90", "P41212", false},
      {"50 50 50 90 90 90", "P213", false},    {"40 40 60 90 90 120", "P3", true},
      {"40 40 60 90 90 120", "P3121", true},   {"40 40 60 90 90 120", "P6522", true},
      {"80 80 60 90 90 120", "R3", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.group);
    testing::TestRun s;
    s(std::string("ACEL ") + c.cell + "\nASYM " + c.group);
    chekin(s.run, 1);
    EXPECT_EQ(integration_region(s.run).metric, c.metric);
  }
}

// Over the hexagonal region the fine-grid kernel takes G from its table against the
// squared distance, linearly interpolated: it agrees with G computed directly (GEVA 4)
// to well within the map's rounding, for odd and even boxes, up to five layers in l, and
// both are 1000 at the identity.
TEST(Kernels, HexagonalFineGridAgreesWithDirectG) {
  const std::string data = std::string(ZENT_SOURCE_DIR) + "/tests/data/reflections/p61.hkl";
  for (const char* box : {"3 3 3", "4 4 4", "5 5 5", "3 3 5", "5 4 3"}) {
    SCOPED_TRACE(box);
    const std::string crystal = "ACEL 40 40 60 90 90 120\nASYM P61\nAOBS " + data +
                                "\nRESO 10 4\nRADI 15\nBOXS " + box + "\n";
    Prepared fine(crystal);
    Prepared direct(crystal + "GEVA 4\n");
    for (const auto& a : {std::array<float, 3>{0, 0, 0},
                          {17, 33, 251},
                          {123.4f, 77.7f, 5.5f},
                          {30, 0, 0},
                          {0, 90, 30},
                          {45, 90, 0}}) {
      SCOPED_TRACE(::testing::Message() << a[0] << " " << a[1] << " " << a[2]);
      Mat3 r, mf, md;
      float t1 = a[0], t2 = a[1], t3 = a[2];
      euler1(Rot::kBuild, t1, t2, t3, r);
      kernel_matrix(fine.run, r, mf);
      kernel_matrix(direct.run, r, md);
      const float vf = rotfu2(run_kernels(fine.run), mf), vd = rotfu4(run_kernels(direct.run), md);
      EXPECT_NEAR(vf, vd, 0.005f);
      if (a[0] == 0 && a[1] == 0 && a[2] == 0) {
        EXPECT_NEAR(vf, 1000.0f, 0.05f);
      }
    }
  }
}

// The fast sum over the hexagonal region (fixed candidate offsets around the nearest
// point, tested as a mask) gives the same floats as the walk of the disc row by row:
// the same points, the same operations in the same order. At general orientations and
// at the special ones of the hexagonal axes (about c by multiples of 30 degrees, the
// twofolds in the plane), where many rotated indices lie on the rim or half-way between
// lattice points; with three layers in l and with one.
TEST(Kernels, HexagonalFastSumIsTheRowWalkToTheBit) {
  const std::string data = std::string(ZENT_SOURCE_DIR) + "/tests/data/reflections/p61.hkl";
  for (const char* box : {"3 3 3", "2 2 2", "3 3 1"}) {
    SCOPED_TRACE(box);
    Prepared p("ACEL 40 40 60 90 90 120\nASYM P61\nAOBS " + data + "\nRESO 10 3\nRADI 15\nBOXS " +
               box + "\n");
    std::vector<std::array<float, 3>> angles = {{0, 0, 0},     {30, 0, 0},           {0, 90, 30},
                                                {45, 90, 0},   {60, 180, 0},         {90, 90, 90},
                                                {17, 33, 251}, {123.4f, 77.7f, 5.5f}};
    for (int i = 0; i < 40; ++i)
      angles.push_back({std::fmod(37.3f * i, 360.0f), std::fmod(11.9f * i, 180.0f),
                        std::fmod(71.1f * i + 3.0f, 360.0f)});
    for (const auto& a : angles) {
      SCOPED_TRACE(::testing::Message() << a[0] << " " << a[1] << " " << a[2]);
      Mat3 r, m;
      float t1 = a[0], t2 = a[1], t3 = a[2];
      euler1(Rot::kBuild, t1, t2, t3, r);
      kernel_matrix(p.run, r, m);
      EXPECT_EQ(rotfu2(run_kernels(p.run), m), rotfu2_rows(run_kernels(p.run), m));
    }
  }
}

// A rotated index a quarter of the way between two lattice points lies half-way between
// two nodes of the fine grid (0.2 and 0.3 from the point): G is the mean of the two,
// the same for the index and its mirror image, inside the data (the grouped sum) and at
// the edge of the storable indices (point by point).
TEST(Kernels, HalfWayBetweenTwoNodesAveragesTheirG) {
  testing::TestRun s;
  s("ACEL 20 20 20\nRADI 20");
  chekin(s.run, 1);
  s.run.acryst.nrefa = 2;
  s.run.memory.ipak = {pack_hkl(1, 0, 0), pack_hkl(0, 0, 149)};
  s.run.memory.fa = {2.0f, 2.0f};
  expand(s.run, 1);
  gtggrd(s.run);
  build_kernel_input(s.run);
  const Geegee& g = s.run.geegee;
  // Offsets of 0.2 and 0.3 along one axis are the nodes 16 + 2 and 16 + 3.
  const float mean = 0.5f * (g.ggrid_at(18, 16, 16) + g.ggrid_at(19, 16, 16));
  ASSERT_NE(g.ggrid_at(18, 16, 16), g.ggrid_at(19, 16, 16));
  struct Case {
    const char* what;
    BigTerm term;
    Mat3 m;
  };
  const Case kCases[] = {
      {"h' = -0.75", BigTerm{1, 0, 0, 1.0f, 0.0f}, {{0.75f, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
      {"h' = +0.75", BigTerm{1, 0, 0, 1.0f, 0.0f}, {{-0.75f, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
      {"l' = 148.75, at the edge",
       BigTerm{0, 0, -119, 1.0f, 0.0f},
       {{1, 0, 0}, {0, 1, 0}, {0, 0, 1.25f}}},
      {"l' = -148.75, at the edge",
       BigTerm{0, 0, 119, 1.0f, 0.0f},
       {{1, 0, 0}, {0, 1, 0}, {0, 0, 1.25f}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    s.run.bcryst.nbig = 1;
    s.run.memory.bigb = {c.term};
    build_kernel_input(s.run);
    EXPECT_EQ(rotfu2(run_kernels(s.run), c.m), 2.0f * mean);
  }
}

// The self-rotation function is 1000 at the identity whatever the evaluation of G and
// the box.
TEST(Kernels, SelfRotationIsOneThousandAtTheIdentity) {
  for (int geva = 1; geva <= 4; ++geva) {
    for (int box : {3, 4, 5}) {
      SCOPED_TRACE(::testing::Message() << "GEVA " << geva << " BOXS " << box);
      Prepared p("ACEL 60 70 80\nASYM P212121\nAOBS " + kNcs +
                 "ncs2.hkl\nRESO 10 4.5\nRADI 20\nGEVA " + std::to_string(geva) + "\nBOXS " +
                 std::to_string(box) + " " + std::to_string(box) + " " + std::to_string(box));
      Mat3 one = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, m;
      kernel_matrix(p.run, one, m);
      EXPECT_NEAR(rotfun(p.run, m), 1000.0f, 0.05f);
    }
  }
}

// The fine-grid kernel's sum, term by term and box point by box point as stated:
// table look-up, skip an empty cell, the nearest fine-grid node, nothing off the grid.
// A fraction within rounding of one half (1E-6 of |h'1| + |h'2| + |h'3|, plus one) lies
// on the half: between two lattice points it goes away from zero, between two nodes of
// the fine grid both nodes count, their box sums averaged.
double fine_grid_reference(RunContext& run, const Mat3& m) {
  const Geegee& g = run.geegee;
  const int* box = run.slimtz.boxsiz;
  double sum = 0.0;
  for (int i = 0; i < run.bcryst.nbig; ++i) {
    const BigTerm& t = run.memory.bigb[static_cast<std::size_t>(i)];
    float hp[3];
    for (int c = 0; c < 3; ++c)
      hp[c] = -(static_cast<float>(t.h) * m[0][c] + static_cast<float>(t.k) * m[1][c] +
                static_cast<float>(t.l) * m[2][c]);
    const double tol = 1.0e-6 * (std::fabs(double{hp[0]}) + std::fabs(double{hp[1]}) +
                                 std::fabs(double{hp[2]}) + 1.0);
    int n[3], node_lo[3], node_hi[3];
    for (int c = 0; c < 3; ++c) {
      const double x = hp[c], r = x - std::trunc(x);
      n[c] = static_cast<int>(std::trunc(x)) + (r >= 0.5 - tol) - (r <= -(0.5 - tol));
      // The nearest node, int(x) with x = (n - h' - gorign)/0.1 + 1.5, or the two nodes
      // around u = (n - h')/0.1 when that lies half-way between two.
      const float f = static_cast<float>(n[c]) - hp[c];
      const float xn = (f - g.gorign[c]) / 0.1f + 1.5f;
      const double u = static_cast<double>(f / 0.1f);
      node_lo[c] = node_hi[c] = static_cast<int>(xn);
      if (std::fabs(std::fabs(u - std::trunc(u)) - 0.5) <= 10.0 * tol) {
        node_lo[c] = 5 * box[c] + 1 + static_cast<int>(std::floor(u));
        node_hi[c] = node_lo[c] + 1;
      }
    }
    const int count = (node_hi[0] - node_lo[0] + 1) * (node_hi[1] - node_lo[1] + 1) *
                      (node_hi[2] - node_lo[2] + 1);
    for (int d1 = -box[0] / 2; d1 <= box[0] / 2; ++d1)
      for (int d2 = -box[1] / 2; d2 <= box[1] / 2; ++d2)
        for (int d3 = -box[2] / 2; d3 <= box[2] / 2; ++d3) {
          float ia = ckbhkl(run, n[0] + d1, n[1] + d2, n[2] + d3);
          if (ia == 0.0f) continue;
          for (int b1 = node_lo[0]; b1 <= node_hi[0]; ++b1)
            for (int b2 = node_lo[1]; b2 <= node_hi[1]; ++b2)
              for (int b3 = node_lo[2]; b3 <= node_hi[2]; ++b3) {
                const int node[3] = {b1 + 10 * d1, b2 + 10 * d2, b3 + 10 * d3};
                bool on_grid = true;
                for (int c = 0; c < 3; ++c)
                  on_grid = on_grid && node[c] >= 1 && node[c] <= 10 * box[c] + 1;
                if (on_grid)
                  sum += static_cast<double>(t.f) * static_cast<double>(ia) *
                         static_cast<double>(g.ggrid_at(node[0], node[1], node[2])) / count;
              }
        }
  }
  return sum;
}

// The fast fine-grid kernel (grouped look-ups against the regrouped G table) agrees
// with the stated sum for odd, even and unequal boxes at general orientations, and at
// rotations about the cell axes, where the edges' ratios of 6:7:8 put many rotated
// indices half-way between two nodes or two lattice points.
TEST(Kernels, FineGridKernelAgreesWithThePointByPointSum) {
  for (const char* box : {"3 3 3", "4 4 4", "5 5 5", "3 4 5", "5 3 4"}) {
    SCOPED_TRACE(box);
    Prepared p("ACEL 60 70 80\nASYM P212121\nAOBS " + kNcs +
               "ncs2.hkl\nRESO 10 4.5\nRADI 20\nBOXS " + box);
    for (const auto& a : {std::array<float, 3>{0, 0, 0},
                          {17, 33, 251},
                          {123.4f, 77.7f, 5.5f},
                          {300, 150, 90},
                          {0, 90, 0},
                          {90, 90, 90},
                          {30, 90, 0},
                          {0, 90, 60},
                          {45, 90, 135}}) {
      SCOPED_TRACE(::testing::Message() << a[0] << " " << a[1] << " " << a[2]);
      Mat3 r, m;
      float t1 = a[0], t2 = a[1], t3 = a[2];
      euler1(Rot::kBuild, t1, t2, t3, r);
      kernel_matrix(p.run, r, m);
      const double want = fine_grid_reference(p.run, m);
      EXPECT_NEAR(rotfu2(run_kernels(p.run), m), want,
                  1e-5 * std::max(1.0, std::fabs(want)) + 1e-3);
    }
  }
}

// The value of a kernel, or the limit that a look-up beyond the storable indices met.
struct Outcome {
  std::uint32_t bits = 0;  // the float's bits: the same value to the last bit
  std::string beyond;
  bool operator==(const Outcome&) const = default;
};
template <class Fn>
Outcome outcome(Fn&& kernel) {
  try {
    return Outcome{std::bit_cast<std::uint32_t>(kernel()), ""};
  } catch (const IndexBeyondTable& e) {
    return Outcome{0, e.name};
  }
}
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << (o.beyond.empty() ? std::to_string(std::bit_cast<float>(o.bits)) : o.beyond);
}

// The fine-grid kernel term by term, the reference; and the outcome of each way across
// the terms (rotfu2 takes one of them) held to it.
Outcome expect_fine_geometry_alike(const KernelInput& in, const Mat3& m) {
  const Outcome want = outcome([&] { return rotfu2_geometry(in, m, FineGeometry::kByTerm); });
  EXPECT_EQ(outcome([&] { return rotfu2_geometry(in, m, FineGeometry::kFour); }), want);
  EXPECT_EQ(outcome([&] { return rotfu2_geometry(in, m, FineGeometry::kEight); }), want);
  return want;
}

// A matrix held by value.
struct Matrix {
  Mat3 m;
};

// Rotations about the cell axes by multiples of 30 and 45 degrees, where many rotated
// indices lie half-way between two lattice points or two nodes of the fine grid; and
// random ones.
std::vector<std::array<float, 3>> test_orientations() {
  std::vector<std::array<float, 3>> out;
  for (float a : {0.0f, 30.0f, 90.0f})
    for (float b : {0.0f, 45.0f, 90.0f, 120.0f})
      for (float c : {0.0f, 45.0f, 90.0f, 135.0f}) out.push_back({a, b, c});
  std::mt19937 gen(17);
  std::uniform_real_distribution<float> u(0.0f, 360.0f), v(0.0f, 180.0f);
  for (int i = 0; i < 16; ++i) out.push_back({u(gen), v(gen), u(gen)});
  return out;
}

// The fine-grid kernel finds the geometry of the terms (rotated index, nearest point,
// node, whether a term is near a tie or an edge) across a block of terms before it sums
// their boxes; it gives the same float, to the last bit, as the kernel that takes the
// terms one at a time: orthorhombic, monoclinic and triclinic crystals, odd, even and
// unequal boxes (each of the kernel's ways through the box's rows), at the special
// orientations and at random ones, and for term counts about the ends of the vectors and
// of the blocks.
TEST(Kernels, FineGridSumAcrossTermsIsTheTermByTermSumToTheBit) {
  struct Case {
    const char* what;
    std::string commands;
  };
  const std::string ortho = "ACEL 60 70 80\nASYM P212121\nAOBS " + kNcs + "ncs2.hkl\nRESO 10 4\n";
  const Case kCases[] = {
      {"P212121 box 3", ortho},
      {"P212121 box 5", ortho + "BOXS 5 5 5\n"},
      {"P212121 box 3 4 5", ortho + "BOXS 3 4 5\n"},
      {"P212121 box 5 3 4", ortho + "BOXS 5 3 4\n"},
      {"P21", "ACEL 70 60 80 90 100 90\nASYM P21\nAOBS " + kNcs + "ncs3.hkl\nRESO 10 4\n"},
      {"P1", "ACEL 50 55 60 80 95 105\nASYM P1\nAOBS " + kNcs + "p1dimer.hkl\nRESO 10 4\n"},
  };
  const auto orientations = test_orientations();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Prepared p(c.commands);
    KernelInput in = run_kernels(p.run);
    ASSERT_GT(in.nbig, 300u);
    ASSERT_FALSE(in.region.metric);
    const std::size_t all = in.nbig;
    for (std::size_t i = 0; i < orientations.size(); ++i) {
      const auto& a = orientations[i];
      SCOPED_TRACE(::testing::Message() << a[0] << " " << a[1] << " " << a[2]);
      Mat3 r, m;
      float t1 = a[0], t2 = a[1], t3 = a[2];
      euler1(Rot::kBuild, t1, t2, t3, r);
      kernel_matrix(p.run, r, m);
      expect_fine_geometry_alike(in, m);
      if (i % 16 != 5) continue;
      // Fewer terms: none, part of a vector, about the end of a block, one short.
      for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{5}, std::size_t{255},
                            std::size_t{256}, std::size_t{257}, all - 1}) {
        SCOPED_TRACE(::testing::Message() << n << " terms");
        in.nbig = n;
        expect_fine_geometry_alike(in, m);
      }
      in.nbig = all;
    }
  }
}

// The same near the edges of the storable indices (|h| + box/2 beyond 149, read point by
// point, a look-up beyond 150 stopping the run), at the edges of crystal A's data, and on
// ties, over a crystal A whose data reach 149 along h and l: each term alone, every term
// whose look-ups stay within the table together, and all of them (which meets the limit).
TEST(Kernels, FineGridSumAcrossTermsAtTheEdgesIsTheTermByTermSum) {
  testing::TestRun s;
  s("ACEL 20 20 20\nRADI 20");
  chekin(s.run, 1);
  const int a_terms[][3] = {{1, 0, 0}, {0, 0, 149}, {149, 0, 0}, {148, 1, 2}, {2, 1, 147}};
  for (const auto& hkl : a_terms) {
    s.run.memory.ipak.push_back(pack_hkl(hkl[0], hkl[1], hkl[2]));
    s.run.memory.fa.push_back(2.0f);
  }
  s.run.acryst.nrefa = static_cast<int>(s.run.memory.fa.size());
  expand(s.run, 1);
  gtggrd(s.run);
  build_kernel_input(s.run);
  KernelInput in = run_kernels(s.run);
  std::vector<BigTerm> terms;
  const int edge[] = {-151, -150, -149, -148, -147, -146, -3, -1, 0, 1, 2, 146, 147, 148, 149, 150};
  for (int h : edge)
    for (int k : {-2, 0, 1})
      for (int l : edge) terms.push_back(BigTerm{h, k, l, 1.0f + 0.01f * h, 0.0f});
  std::mt19937 gen(5);
  std::uniform_int_distribution<int> idx(-150, 150);
  for (int i = 0; i < 300; ++i)
    terms.push_back(BigTerm{idx(gen), idx(gen) / 50, idx(gen), 1.0f, 0.0f});
  // Matrices that put h' on lattice points, half-way between two (0.5), half-way between
  // two nodes of the fine grid (0.75 and 1.25: fractions of 0.25), just off those, and
  // small and large turns about b that mix h and l.
  std::vector<Matrix> ms = {{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
                            {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}},
                            {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1.25f}}},
                            {{{0.75f, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
                            {{{1.005f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.995f}}},
                            {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1.0025f}}},
                            {{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}}};
  for (float deg : {0.3f, 2.0f, 30.0f, 45.0f}) {
    const float t = deg * std::acos(-1.0f) / 180.0f;
    ms.push_back({{{std::cos(t), 0, -std::sin(t)}, {0, 1, 0}, {std::sin(t), 0, std::cos(t)}}});
  }
  for (std::size_t q = 0; q < ms.size(); ++q) {
    SCOPED_TRACE(::testing::Message() << "matrix " << q);
    const Mat3& m = ms[q].m;
    std::vector<BigTerm> within;
    int nonzero = 0, stopped = 0;
    for (std::size_t i = 0; i < terms.size(); ++i) {
      std::vector<BigTerm> one = {terms[i]};
      in.bigb = &one;
      in.nbig = 1;
      SCOPED_TRACE(::testing::Message() << terms[i].h << " " << terms[i].k << " " << terms[i].l);
      const Outcome want = expect_fine_geometry_alike(in, m);
      if (want.beyond.empty())
        within.push_back(terms[i]);
      else
        ++stopped;
      nonzero += want.beyond.empty() && want.bits != 0;
    }
    EXPECT_GT(nonzero, 0);
    EXPECT_GT(stopped, 0);
    for (const std::vector<BigTerm>* l : {&within, &terms}) {
      in.bigb = l;
      in.nbig = l->size();
      expect_fine_geometry_alike(in, m);
    }
  }
}

}  // namespace
}  // namespace zent

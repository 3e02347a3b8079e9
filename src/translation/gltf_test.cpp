#include "translation/gltf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/cell.h"
#include "driver/test_support.h"
#include "fft/fft.h"
#include "geometry/matrix.h"
#include "reflections/packing.h"
#include "rotation/search.h"
#include "translation/ltfpak.h"
#include "translation/model.h"
#include "translation/ridge.h"
#include "translation/test_model.h"

namespace zent {
namespace {

using testing::set_cell_b;
using testing::TestRun;

void set_operators(RunContext& run, const std::vector<std::array<float, 9>>& ops) {
  run.loksym.nlocal = static_cast<int>(ops.size());
  for (std::size_t n = 0; n < ops.size(); ++n)
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k)
        run.loksym.rotmat[n][i][k] = ops[n][static_cast<std::size_t>(3 * i + k)];
}

constexpr std::array<float, 9> kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
constexpr std::array<float, 9> kTwofoldZ = {-1, 0, 0, 0, -1, 0, 0, 0, 1};
constexpr std::array<float, 9> kTwofoldX = {1, 0, 0, 0, -1, 0, 0, 0, -1};
constexpr std::array<float, 9> kTwofoldY = {-1, 0, 0, 0, 1, 0, 0, 0, -1};

// A small model without symmetry of its own: 40 atoms scattered through an ellipsoid
// of 8 x 6 x 5 A, every fourth a Ca.
std::string model_pdb() {
  std::string out;
  const char* names[] = {"N", "CA", "C", "O"};
  unsigned seed = 2024;
  auto rnd = [&] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<double>((seed >> 8) % 20001) / 10000.0 - 1.0;
  };
  for (int i = 0; i < 40;) {
    const double u[3] = {rnd(), rnd(), rnd()};
    if (u[0] * u[0] + u[1] * u[1] + u[2] * u[2] > 1.0) continue;
    char line[100];
    std::snprintf(line, sizeof line, "ATOM  %5d  %-3s ALA A%4d    %8.3f%8.3f%8.3f  1.00 20.00\n",
                  i + 1, names[i % 4], i / 4 + 1, 8.0 * u[0] + 3.0, 6.0 * u[1], 5.0 * u[2]);
    out += line;
    ++i;
  }
  return out;
}

// Crystal B in P1 holding two copies of the model related by a twofold (along z unless
// another is given) through the origin, the first placed at the planted translation;
// intensities to 5 A (from `dmax`) by direct summation of the form factors, and the GLTF
// set-up of the model against them.
struct Dimer {
  static constexpr double kEdge = 64.0;
  static constexpr int kMax = 12;
  TestRun t;
  float planted[3] = {9.0f, -7.5f, 0.0f};
  std::vector<std::complex<float>> fc;
  Mat3 r = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

  explicit Dimer(const std::array<float, 9>& two = kTwofoldZ, double dmax = 1000.0) {
    RunContext& run = t.run;
    const float cell[6] = {kEdge, kEdge, kEdge, 90, 90, 90};
    set_cell_b(run, cell);
    set_operators(run, {kIdentity, two});
    std::stringstream in(model_pdb());
    read_pdb(run, in, "dimer.pdb");
    atmfff(run);
    const Atmdat& m = run.atmdat;
    run.acryst.reshig = 5.0f;
    run.cntrol.lgltf = 1;
    std::vector<BigTerm>& big = run.memory.bigb;
    double sum = 0.0;
    for (int h = 0; h <= kMax; ++h)
      for (int k = -kMax; k <= kMax; ++k)
        for (int l = -kMax; l <= kMax; ++l) {
          if (h == 0 && (k < 0 || (k == 0 && l <= 0))) continue;
          const double s2 = (h * h + k * k + l * l) / (kEdge * kEdge);
          if (s2 > 1.0 / 25.0 || s2 < 1.0 / (dmax * dmax)) continue;
          std::complex<double> f = 0.0;
          for (int n = 0; n < 2; ++n)
            for (int a = 0; a < m.natom; ++a) {
              const auto& p = m.atxyzb[static_cast<std::size_t>(a)];
              const double u[3] = {p[0] + planted[0], p[1] + planted[1], p[2] + planted[2]};
              double x[3];
              for (int i = 0; i < 3; ++i) {
                const auto row = static_cast<std::size_t>(3 * i);
                const double a0 = two[row], a1 = two[row + 1], a2 = two[row + 2];
                x[i] = (n == 0 ? u[i] : a0 * u[0] + a1 * u[1] + a2 * u[2]) / kEdge;
              }
              const double ff =
                  static_cast<double>(form_factor(m.attyp[static_cast<std::size_t>(a)],
                                                  static_cast<float>(std::sqrt(s2 / 4.0)))) *
                  std::exp(-20.0 * s2 / 4.0);
              const double ph = 2.0 * std::numbers::pi * (h * x[0] + k * x[1] + l * x[2]);
              f += ff * std::complex<double>(std::cos(ph), std::sin(ph));
            }
          const auto i = static_cast<float>(std::norm(f));
          big.push_back({h, k, l, i, 0.0f});
          sum += std::norm(f);
        }
    run.bcryst.nbig = static_cast<int>(big.size());
    run.bcryst.avgint = static_cast<float>(sum / static_cast<double>(big.size()));
    for (int a = 0; a < 3; ++a) {
      run.acryst.hklmin[a] = -kMax;
      run.acryst.hklmax[a] = kMax;
    }
    inifft(run);
    for (BigTerm& b : big) b.f = b.f * 1.0e-6f / run.bcryst.avgint;
    // x and y from -15 to 15 A, z a single point.
    grid({{-15, 15, 1.5f}, {-15, 15, 1.5f}, {0, 0, 0.1f}});
    ltf_structure_factors(run, r, fc);
    // The Ca atoms for the packing check.
    Atmdat& ma = run.atmdat;
    for (int i = 0; i < ma.natom; ++i) {
      const auto& p = ma.atxyzb[static_cast<std::size_t>(i)];
      if (ma.atname[static_cast<std::size_t>(i)][0] == "CA  ")
        ma.capxyz.push_back({p[0], p[1], p[2]});
    }
    ma.ncap = static_cast<int>(ma.capxyz.size());
  }
  // The translation grid: start, end and step along x, y and z.
  void grid(const float (&lim)[3][3]) {
    Glpctf& g = t.run.glpctf;
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) g.ltflim[c][k] = lim[c][k];
    ltf_grid(t.run);
  }
  std::size_t points() const {
    const int* n = t.run.glpctf.ltfnpt;
    return static_cast<std::size_t>(n[0] * n[1] * n[2]);
  }
};

std::size_t argmax(const std::vector<float>& v) {
  return static_cast<std::size_t>(std::max_element(v.begin(), v.end()) - v.begin());
}

// Both routes find the planted translation; the fast map is twice the direct one within
// the interpolation error; the direct map in its linear form equals the literal pair sum.
TEST(Gltf, BothRoutesFindThePlantedTranslation) {
  Dimer d;
  RunContext& run = d.t.run;
  const Glpctf& g = run.glpctf;
  EXPECT_EQ(g.ltfnpt[0], 21);
  EXPECT_EQ(g.ltfnpt[2], 1);
  std::vector<float> fast(d.points()), direct(d.points(), 1.0e20f);
  ltffft(run, d.r, d.fc, fast);
  gltfun(run, d.r, d.fc, direct);
  for (const auto* map : {&fast, &direct}) {
    const std::size_t top = argmax(*map);
    const float t[2] = {ltf_coord(g, 0, static_cast<int>(top % 21) + 1),
                        ltf_coord(g, 1, static_cast<int>(top / 21) + 1)};
    EXPECT_NEAR(t[0], d.planted[0], 1.5f);
    EXPECT_NEAR(t[1], d.planted[1], 1.5f);
  }
  const float top = direct[argmax(direct)];
  float worst = 0.0f;
  int open = 0;
  for (std::size_t p = 0; p < d.points(); ++p) {
    if (direct[p] < -1.0e9f) {
      EXPECT_EQ(fast[p], direct[p]);  // the same shell marks
      continue;
    }
    ++open;
    worst = std::max(worst, std::fabs(fast[p] - 2.0f * direct[p]));
  }
  EXPECT_GT(open, 200);
  EXPECT_LT(worst, 0.05f * 2.0f * top);
  // Literal pair sum at a few points, the shell's corner points among them.
  for (std::size_t p : {std::size_t{0}, std::size_t{17}, argmax(direct), std::size_t{300}}) {
    if (direct[p] < -1.0e9f) continue;
    const float t[3] = {ltf_coord(g, 0, static_cast<int>(p % 21) + 1),
                        ltf_coord(g, 1, static_cast<int>(p / 21) + 1), 0.0f};
    EXPECT_NEAR(direct[p], ltfsum(run, t, d.fc), 1e-3f * top);
  }
  // The listed top peak, after the rescaling and the packing checks of the peaks.
  gltfpk(run, d.r, fast);
  ASSERT_GE(g.npkltf, 1);
  EXPECT_EQ(g.pkltfg[0][0], 17);  // (9 + 15) / 1.5 + 1
  EXPECT_EQ(g.pkltfg[0][1], 6);   // (-7.5 + 15) / 1.5 + 1
  EXPECT_FLOAT_EQ(g.pkltfh[0], 1000.0f);
}

// The pair-map route as one pair after another would make it: every pair map transformed
// whole, read at each open point of `map` (the marks that ltffft put there) and added in
// pair order.
std::vector<float> pair_maps_one_by_one(RunContext& run, const std::vector<std::complex<float>>& fc,
                                        const std::vector<float>& map) {
  const Glpctf& g = run.glpctf;
  const Fft3do& fg = run.fft3do;
  const Memory& mem = run.memory;
  const std::size_t nbig = mem.ixhalf.size();
  const int n[3] = {fg.nxfft, fg.nyfft, fg.nzfft};
  std::vector<float> out(map.size(), 0.0f), grid(static_cast<std::size_t>(n[0] * n[1] * n[2]));
  for (int i = 0; i < run.loksym.nlocal; ++i)
    for (int j = i + 1; j < run.loksym.nlocal; ++j) {
      std::fill(grid.begin(), grid.end(), 0.0f);
      for (std::size_t k = 0; k < nbig; ++k) {
        const std::complex<float> c = mem.bigb[k].f * fc[static_cast<std::size_t>(i) * nbig + k] *
                                      std::conj(fc[static_cast<std::size_t>(j) * nbig + k]);
        const auto at = static_cast<std::size_t>(mem.ixhalf[k] - 1);
        grid[at] += c.real();
        grid[at + 1] += c.imag();
        if (mem.ixmate[k] > 0) {
          const auto mt = static_cast<std::size_t>(mem.ixmate[k] - 1);
          grid[mt] += c.real();
          grid[mt + 1] -= c.imag();
        }
      }
      EXPECT_TRUE(fft3dd(fg, grid).ok());
      Mat3 dt, d;
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
          dt[a][b] = run.loksym.rotmat[j][a][b] - run.loksym.rotmat[i][a][b];
      matmpy(run.miscel.bdeort, dt, d);
      std::size_t p = 0;
      for (int iz = 1; iz <= g.ltfnpt[2]; ++iz)
        for (int iy = 1; iy <= g.ltfnpt[1]; ++iy)
          for (int ix = 1; ix <= g.ltfnpt[0]; ++ix, ++p) {
            if (map[p] < -1.0e9f) continue;
            const float t[3] = {ltf_coord(g, 0, ix), ltf_coord(g, 1, iy), ltf_coord(g, 2, iz)};
            int lo[3], hi[3];
            float f[3];
            for (int a = 0; a < 3; ++a) {
              float u = d[a][0] * t[0] + d[a][1] * t[1] + d[a][2] * t[2];
              u -= std::floor(u);
              const float x = u * static_cast<float>(n[a]);
              int k = static_cast<int>(x);
              f[a] = x - static_cast<float>(k);
              if (k >= n[a]) k -= n[a];
              if (k < 0) k = 0;
              lo[a] = k;
              hi[a] = k + 1 < n[a] ? k + 1 : 0;
            }
            auto at = [&](int x, int y, int z) {
              return grid[static_cast<std::size_t>(x + n[0] * (y + n[1] * z))];
            };
            const float v[8] = {at(lo[0], lo[1], lo[2]), at(hi[0], lo[1], lo[2]),
                                at(lo[0], hi[1], lo[2]), at(lo[0], lo[1], hi[2]),
                                at(hi[0], hi[1], lo[2]), at(hi[0], lo[1], hi[2]),
                                at(lo[0], hi[1], hi[2]), at(hi[0], hi[1], hi[2])};
            out[p] += inter8(f, v);
          }
    }
  return out;
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// The pair maps are made side by side, each finished only on the rows that its points
// read, and added in pair order: the map of the literal route, one pair map after
// another, to the bit. Both routes give the same map on one thread and on several. The
// cases: a twofold about z (its pair map is read on two planes), and a threefold about
// an oblique axis (read all through), each with the packing check.
TEST(Gltf, BothRoutesTheSameOnAnyThreadsAndThePairMapsAsOneByOne) {
  const float third = 1.0f / std::sqrt(3.0f);
  std::vector<std::array<float, 9>> threefold{kIdentity};
  for (int k = 1; k <= 2; ++k) {
    const float a = static_cast<float>(2.0 * std::numbers::pi * k / 3.0);
    const float c = std::cos(a), sn = std::sin(a), u[3] = {third, third, third};
    std::array<float, 9> m{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        const float cross = i == j ? 0.0f : ((j - i + 3) % 3 == 1 ? -1.0f : 1.0f) * u[3 - i - j];
        m[static_cast<std::size_t>(3 * i + j)] =
            (i == j ? c : 0.0f) + (1.0f - c) * u[i] * u[j] + sn * cross;
      }
    threefold.push_back(m);
  }
  struct Case {
    const char* name;
    bool three;
  };
  for (const Case c : {Case{"twofold about z", false}, Case{"threefold, oblique axis", true}}) {
    SCOPED_TRACE(c.name);
    Dimer d;
    RunContext& run = d.t.run;
    if (c.three) {
      set_operators(run, threefold);
      ltf_structure_factors(run, d.r, d.fc);
    }
    d.grid({{-15, 15, 1.5f}, {-15, 15, 1.5f}, {-6, 6, 3.0f}});
    run.cntrol.lpack = 1;
    run.glpctf.dcont = 6.0f;
    run.glpctf.mxcont = 0;
    std::vector<float> fast1(d.points()), fast4(d.points());
    run.threads_option = 1;
    ltffft(run, d.r, d.fc, fast1);
    run.threads_option = 4;
    ltffft(run, d.r, d.fc, fast4);
    EXPECT_TRUE(same_bits(fast1, fast4));
    const std::vector<float> literal = pair_maps_one_by_one(run, d.fc, fast1);
    int open = 0, rejected = 0;
    for (std::size_t p = 0; p < d.points(); ++p) {
      if (fast1[p] < -1.0e9f) {
        rejected += fast1[p] > -1.0e15f;
        continue;
      }
      ++open;
      EXPECT_TRUE(same_bits({fast1[p]}, {literal[p]})) << "point " << p;
    }
    EXPECT_GT(open, 300);
    EXPECT_GT(rejected, 0);  // the packing check took some out

    std::vector<float> direct1(d.points(), 1.0e20f), direct4(d.points(), 1.0e20f);
    run.threads_option = 1;
    gltfun(run, d.r, d.fc, direct1);
    run.threads_option = 4;
    gltfun(run, d.r, d.fc, direct4);
    EXPECT_TRUE(same_bits(direct1, direct4));
  }
}

// With two operators only (I - T) t matters: for a twofold along z, a shift along z
// leaves the value unchanged. The default grid is 41 points a side from -30 to 30 A,
// without the points within 5 A of the origin or at 30 A and beyond.
TEST(Gltf, TwoOperatorsSeeOnlyTheCrossVectorAndDefaultGrid) {
  Dimer d;
  RunContext& run = d.t.run;
  for (const float z : {0.0f, 3.7f, -11.0f}) {
    const float t[3] = {4.0f, 2.5f, z};
    const float t0[3] = {4.0f, 2.5f, 0.0f};
    EXPECT_NEAR(ltfsum(run, t, d.fc), ltfsum(run, t0, d.fc),
                1e-4f * std::fabs(ltfsum(run, t0, d.fc)));
  }
  Glpctf& g = run.glpctf;
  for (auto& l : g.ltflim) l[2] = -9999.0f;
  ltf_grid(run);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(g.ltfnpt[c], 41);
    EXPECT_FLOAT_EQ(g.ltflim[c][0], -30.0f);
    EXPECT_FLOAT_EQ(g.ltflim[c][1], 30.0f);
  }
  // A step of 0.4 or less: a single point on that axis.
  g.ltflim[1][0] = 2.0f;
  g.ltflim[1][1] = 8.0f;
  g.ltflim[1][2] = 0.4f;
  ltf_grid(run);
  EXPECT_EQ(g.ltfnpt[1], 1);
  EXPECT_FLOAT_EQ(g.ltflim[1][1], 2.0f);
}

// The contact count of the literal rule: every pair of atoms of copies n < m, each of
// the 26 lattice neighbours for the lattice count.
void literal_counts(RunContext& run, const float t[3], const Mat3& r, int& copies, int& lattice) {
  const Atmdat& m = run.atmdat;
  const int nop = run.loksym.nlocal;
  std::vector<std::array<float, 3>> p;
  for (int n = 0; n < nop; ++n)
    for (int s = 0; s < m.ncap; ++s) {
      const auto& x = m.capxyz[static_cast<std::size_t>(s)];
      float u[3];
      for (int i = 0; i < 3; ++i) u[i] = t[i] + r[i][0] * x[0] + r[i][1] * x[1] + r[i][2] * x[2];
      const auto& o = run.loksym.rotmat[n];
      p.push_back({o[0][0] * u[0] + o[0][1] * u[1] + o[0][2] * u[2],
                   o[1][0] * u[0] + o[1][1] * u[1] + o[1][2] * u[2],
                   o[2][0] * u[0] + o[2][1] * u[1] + o[2][2] * u[2]});
    }
  Mat3 cellm;
  matinv(run, run.miscel.bdeort, cellm);
  const float d = run.glpctf.dcont;
  auto contact = [&](const std::array<float, 3>& a, const float b[3]) {
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::fabs(dx) <= d && std::fabs(dy) <= d && std::fabs(dz) <= d &&
           dx * dx + dy * dy <= d * d && dx * dx + dy * dy + dz * dz <= d * d;
  };
  copies = lattice = 0;
  const auto& md = run.miscel.bdeort;
  for (int n = 0; n < nop; ++n)
    for (int mm = n + 1; mm < nop; ++mm)
      for (int a = 0; a < m.ncap; ++a)
        for (int b = 0; b < m.ncap; ++b) {
          const auto& pa = p[static_cast<std::size_t>(n * m.ncap + a)];
          const auto& pb = p[static_cast<std::size_t>(mm * m.ncap + b)];
          if (contact(pa, pb.data())) ++copies;
          float f[3];
          for (int i = 0; i < 3; ++i) f[i] = md[i][0] * pb[0] + md[i][1] * pb[1] + md[i][2] * pb[2];
          for (int l3 = -1; l3 <= 1; ++l3)
            for (int l2 = -1; l2 <= 1; ++l2)
              for (int l1 = -1; l1 <= 1; ++l1) {
                if (l1 == 0 && l2 == 0 && l3 == 0) continue;
                const float gq[3] = {f[0] + static_cast<float>(l1), f[1] + static_cast<float>(l2),
                                     f[2] + static_cast<float>(l3)};
                float q[3];
                for (int i = 0; i < 3; ++i)
                  q[i] = cellm[i][0] * gq[0] + cellm[i][1] * gq[1] + cellm[i][2] * gq[2];
                if (contact(pa, q)) ++lattice;
              }
        }
}

TEST(Packing, ContactRuleLimitAndCellListAgainstAllPairs) {
  TestRun t;
  RunContext& run = t.run;
  const float cell[6] = {40, 40, 40, 90, 90, 90};
  set_cell_b(run, cell);
  set_operators(run, {kIdentity, kTwofoldZ});
  Atmdat& m = run.atmdat;
  const Mat3 r = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // One Ca at the origin: its copies lie 2 |t_xy| apart, exactly dcont for t = 1.5.
  m.ncap = 1;
  m.capxyz = {{0.0f, 0.0f, 0.0f}};
  struct Case {
    float tx;
    int contacts;
  };
  for (const Case& c : {Case{1.5f, 1}, Case{1.5005f, 0}}) {
    SCOPED_TRACE(c.tx);
    const float tr[3] = {c.tx, 0.0f, 0.0f};
    int result = 0, mode = 2;
    ltfpak(run, tr, r, result, mode);
    EXPECT_EQ(result, c.contacts);
  }
  // Atoms on the twofold axis 10 A apart meet only their own copy: n atoms, n contacts;
  // 20 pass and 21 fail.
  for (const int n : {20, 21}) {
    SCOPED_TRACE(n);
    m.capxyz.clear();
    for (int i = 0; i < n; ++i) m.capxyz.push_back({0.0f, 0.0f, 10.0f * static_cast<float>(i)});
    m.ncap = n;
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    int result = 0, mode = 1;
    ltfpak(run, zero, r, result, mode);
    EXPECT_EQ(result, n > 20 ? 1 : 0);
  }
  // Random atoms in three copies in an oblique cell: the counts of the cell list are
  // those of all pairs.
  const float oblique[6] = {30, 34, 38, 80, 100, 110};
  set_cell_b(run, oblique);
  const std::array<float, 9> k3 = {0, 0, 1, 1, 0, 0, 0, 1, 0};  // threefold along (1,1,1)
  const std::array<float, 9> k3b = {0, 1, 0, 0, 0, 1, 1, 0, 0};
  set_operators(run, {kIdentity, k3, k3b});
  m.capxyz.clear();
  unsigned seed = 12345;
  auto rnd = [&] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<float>((seed >> 8) % 10000) / 10000.0f;
  };
  for (int i = 0; i < 80; ++i)
    m.capxyz.push_back({12.0f * rnd() - 6.0f, 12.0f * rnd() - 6.0f, 12.0f * rnd() - 6.0f});
  m.ncap = 80;
  const Mat3 rr = {{0.36f, 0.48f, -0.8f}, {-0.8f, 0.6f, 0.0f}, {0.48f, 0.64f, 0.6f}};
  int checked = 0;
  for (const auto& tv :
       {std::array<float, 3>{2.0f, 1.0f, -3.0f}, std::array<float, 3>{9.0f, -4.0f, 6.0f},
        std::array<float, 3>{15.0f, 12.0f, 0.5f}}) {
    int want_c = 0, want_l = 0;
    literal_counts(run, tv.data(), rr, want_c, want_l);
    int result = 0, mode = 2;
    ltfpak(run, tv.data(), rr, result, mode);
    EXPECT_EQ(result, want_c);
    EXPECT_EQ(mode, want_l);
    checked += want_c + want_l;
  }
  EXPECT_GT(checked, 0);
}

// One twofold, along z or along (1, 2, 2)/3, the planted copies 11.7 A from its axis, on
// a full 3-D grid (1.5 and 0.75 A steps) and with terms from 20 A or from the lowest
// resolution there is: the map is constant along the axis, and each line of
// translations along it (with its images through the lattice) is listed once. The top
// peak is the planted line within 0.6 A, the copies there make no close contact, and no
// two listed peaks are one placement. (Before, every listed peak was the same line at
// ten points along the axis.) The shell is tested on the distance from the axis: a
// point 1.5 A from it is outside however far along it.
TEST(Gltf, OneTwofoldListsEachLineOnceAndThePlantedLineFirst) {
  const float third = 1.0f / 3.0f;
  const float oblique_axis[3] = {third, 2.0f * third, 2.0f * third};
  std::array<float, 9> oblique{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      oblique[static_cast<std::size_t>(3 * i + j)] =
          2.0f * oblique_axis[i] * oblique_axis[j] - (i == j ? 1.0f : 0.0f);
  struct Case {
    const char* what;
    bool along_z;
    double dmax;
    float step;
  };
  const Case kCases[] = {{"z, from 20 A", true, 20.0, 1.5f},
                         {"z, all terms", true, 1000.0, 1.5f},
                         {"z, all terms, fine grid", true, 1000.0, 0.75f},
                         {"oblique, from 20 A", false, 20.0, 1.5f},
                         {"oblique, all terms, fine grid", false, 1000.0, 0.75f}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Dimer d(c.along_z ? kTwofoldZ : oblique, c.dmax);
    RunContext& run = d.t.run;
    d.grid({{-15, 15, c.step}, {-15, 15, c.step}, {-15, 15, c.step}});
    std::vector<float> map(d.points());
    ltffft(run, d.r, d.fc, map);
    const Glpctf& g = run.glpctf;
    if (c.along_z) {
      // 1.5 A from the axis and 12 A along it: outside the shell, the copies overlap.
      const auto at = [&](float x, float y, float z) {
        const auto i = static_cast<std::size_t>(std::lround((x + 15.0f) / c.step));
        const auto j = static_cast<std::size_t>(std::lround((y + 15.0f) / c.step));
        const auto k = static_cast<std::size_t>(std::lround((z + 15.0f) / c.step));
        const auto n = static_cast<std::size_t>(g.ltfnpt[0]);
        return map[i + n * (j + n * k)];
      };
      EXPECT_EQ(at(0.0f, 1.5f, 12.0f), -1.0e20f);
      EXPECT_GT(at(6.0f, 0.0f, 12.0f), -1.0e9f);
    }
    gltfpk(run, d.r, map);
    ASSERT_GE(g.npkltf, 1);
    const double a[3] = {c.along_z ? 0.0 : static_cast<double>(oblique_axis[0]),
                         c.along_z ? 0.0 : static_cast<double>(oblique_axis[1]),
                         c.along_z ? 1.0 : static_cast<double>(oblique_axis[2])};
    // The distance between the lines through two translations as the copies see them:
    // half the shortest 2 (t - t') normal to the axis, less a lattice vector.
    auto apart = [&](const float* t, const float* u) {
      const double dd[3] = {static_cast<double>(t[0] - u[0]), static_cast<double>(t[1] - u[1]),
                            static_cast<double>(t[2] - u[2])};
      const double along = dd[0] * a[0] + dd[1] * a[1] + dd[2] * a[2];
      double best = 1e30;
      for (int l1 = -2; l1 <= 2; ++l1)
        for (int l2 = -2; l2 <= 2; ++l2)
          for (int l3 = -2; l3 <= 2; ++l3) {
            const int l[3] = {l1, l2, l3};
            double e2 = 0.0;
            for (int i = 0; i < 3; ++i) {
              const double v = 2.0 * (dd[i] - along * a[i]) - Dimer::kEdge * l[i];
              e2 += v * v;
            }
            best = std::min(best, std::sqrt(e2) / 2.0);
          }
      return best;
    };
    std::vector<std::array<float, 3>> listed(static_cast<std::size_t>(g.npkltf));
    for (int p = 0; p < g.npkltf; ++p)
      ltf_peak_translation(run, p, listed[static_cast<std::size_t>(p)].data());
    EXPECT_LT(apart(listed[0].data(), d.planted), 0.6);
    // The listed translation is the point of its line nearest the origin.
    EXPECT_NEAR(static_cast<double>(listed[0][0]) * a[0] +
                    static_cast<double>(listed[0][1]) * a[1] +
                    static_cast<double>(listed[0][2]) * a[2],
                0.0, 1e-4);
    for (int p = 1; p < g.npkltf; ++p)
      for (int q = 0; q < p; ++q)
        EXPECT_GE(apart(listed[static_cast<std::size_t>(p)].data(),
                        listed[static_cast<std::size_t>(q)].data()),
                  1.0)
            << "peaks " << q + 1 << " and " << p + 1;
    int copies = 0, lattice = 0;
    literal_counts(run, listed[0].data(), d.r, copies, lattice);
    EXPECT_EQ(copies + lattice, 0);
  }
}

// One Ca at the origin and a twofold along z: the copies of translation (x, 0, 0) lie 2x
// apart, in contact (within 3 A) for x up to 1.5. A placement in contact is listed after
// every placement without one, however high; with no contact allowed it is not listed
// at all, and it does not hide its neighbour at x = 2 either: the list is the one that
// PACK gives, which leaves such points out of the map.
TEST(Gltf, CopiesInContactFollowAndRejectedPlacementsHideNothing) {
  TestRun t;
  RunContext& run = t.run;
  const float cell[6] = {100, 100, 100, 90, 90, 90};
  set_cell_b(run, cell);
  set_operators(run, {kIdentity, kTwofoldZ});
  Atmdat& m = run.atmdat;
  m.ncap = 1;
  m.capxyz = {{0.0f, 0.0f, 0.0f}};
  Glpctf& g = run.glpctf;
  g.ltfnpt[0] = 30;
  g.ltfnpt[1] = 1;
  g.ltfnpt[2] = 1;
  const float lim[3] = {0.0f, 29.0f, 1.0f};
  for (int k = 0; k < 3; ++k) g.ltflim[0][k] = lim[k];
  const Mat3 r = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  auto listed = [&](std::vector<float> map) {
    gltfpk(run, r, map);
    std::vector<int> x;
    for (int p = 0; p < g.npkltf; ++p) x.push_back(g.pkltfg[p][0] - 1);
    return x;
  };
  std::vector<float> map(30, 0.0f);
  map[1] = 250.0f;  // in contact
  map[2] = 240.0f;
  map[10] = 200.0f;
  map[20] = 150.0f;
  EXPECT_EQ(listed(map), (std::vector<int>{10, 20, 1}));
  g.mxcont = 0;
  const std::vector<int> without = listed(map);
  EXPECT_EQ(without, (std::vector<int>{2, 10, 20}));
  map[1] = -1.0e10f;  // as PACK marks it
  EXPECT_EQ(listed(map), without);
}

// Rescaling to a maximum of 1000 keeps the marks; at most 10 peaks, highest first. (The
// operators of D2 turn about three axes: every maximum is a placement of its own.)
TEST(Gltf, RescalingMarksAndPeakList) {
  TestRun t;
  RunContext& run = t.run;
  const float cell[6] = {40, 40, 40, 90, 90, 90};
  set_cell_b(run, cell);
  set_operators(run, {kIdentity, kTwofoldZ, kTwofoldX, kTwofoldY});
  Glpctf& g = run.glpctf;
  g.ltfnpt[0] = 30;
  g.ltfnpt[1] = 1;
  g.ltfnpt[2] = 1;
  const float lim[3] = {0.0f, 29.0f, 1.0f};
  for (int k = 0; k < 3; ++k) g.ltflim[0][k] = lim[k];
  std::vector<float> map(30, 0.0f);
  // Twelve isolated maxima of 150..250 (every second point), two marks.
  for (int i = 0; i < 12; ++i)
    map[static_cast<std::size_t>(2 * i + 1)] = 150.0f + 100.0f * i / 11.0f;
  map[26] = -1.0e10f;
  map[28] = -1.0e20f;
  const Mat3 r = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  gltfpk(run, r, map);
  EXPECT_FLOAT_EQ(map[23], 1000.0f);  // 250 scaled by 4
  EXPECT_FLOAT_EQ(map[1], 600.0f);
  EXPECT_EQ(map[26], -1.0e10f);
  EXPECT_EQ(map[28], -1.0e20f);
  ASSERT_EQ(g.npkltf, 10);
  EXPECT_EQ(g.pkltfg[0][0], 24);
  for (int p = 1; p < 10; ++p) EXPECT_GT(g.pkltfh[p - 1], g.pkltfh[p]);
  EXPECT_NE(t.prt.str().find("skipped due to    packing              1 (  3.3%)"),
            std::string::npos);

  // No positive value: a warning and no peaks, not a division by zero.
  std::vector<float> flat(30, -2.0f);
  gltfpk(run, r, flat);
  EXPECT_EQ(g.npkltf, 0);
  EXPECT_NE(t.log.str().find("GLTFPK> *Warning* The maximum of the GLTF is not positive"),
            std::string::npos);
  EXPECT_FLOAT_EQ(flat[0], -2.0f);
}

// The placed model in fixed columns: chains relabelled per copy, serial numbers of the
// full model, wrapping in their five columns; read back by gemmi.
TEST(Gltf, WrittenModelColumnsChainsAndSerials) {
  TestRun t;
  RunContext& run = t.run;
  const float cell[6] = {40, 40, 40, 90, 90, 90};
  set_cell_b(run, cell);
  set_operators(run, {kIdentity, kTwofoldZ, kIdentity});
  std::stringstream in;
  in << "ATOM      1  CA  GLY 9  12       1.000   2.000   3.000  1.00 25.00\n"
     << "ATOM      2  CA  GLY    13A      2.000   2.000   3.000  1.00 35.00\n"
     << "ATOM      3  N   GLY a  14       3.000   2.000   3.000  1.00 45.00\n";
  read_pdb(run, in, "x");
  Glpctf& g = run.glpctf;
  g.npkltf = 1;
  g.ltfnpk = 1;
  g.pkltfg[0][0] = g.pkltfg[0][1] = g.pkltfg[0][2] = 1;
  for (auto& l : g.ltflim) l[0] = 0.0f;
  g.ltflim[0][0] = 10.0f;
  const Mat3 r = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  std::ostringstream out;
  ltfout(run, r, out);
  const auto lines = testing::lines_of(out.str());
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], "REMARK Coordinates for locked TF peak #      1");
  EXPECT_EQ(lines[1], "ATOM      1  CA  GLY 9  12       9.000   0.000   0.000  1.00 25.00");
  EXPECT_EQ(lines[2], "ATOM      2  CA  GLY    13A     10.000   0.000   0.000  1.00 35.00");
  EXPECT_EQ(lines[10], "TER");
  struct Case {
    int line;
    char chain;
    int serial;
  };
  const Case kCases[] = {
      {3, 'a', 3},  // copy 1 keeps a chain outside the table
      {4, ' ', 4},  // "9" -> blank in copy 2
      {5, 'A', 5},  // blank -> A in copy 2
      {6, 'A', 6},  // not in the table -> A in copy 2
      {7, 'A', 7},  // "9" -> A in copy 3
      {8, 'B', 8},  // blank -> B in copy 3
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(lines[static_cast<std::size_t>(c.line)]);
    const std::string& l = lines[static_cast<std::size_t>(c.line)];
    EXPECT_EQ(l[21], c.chain);
    EXPECT_EQ(std::stoi(l.substr(6, 5)), c.serial);
  }
  EXPECT_EQ(lines[4].substr(30, 24), "  -9.000   0.000   0.000");  // the twofold about z

  // Ca/P atoms only keep the serial numbers of the full model; above 99999 they wrap.
  Atmdat& m = run.atmdat;
  m.natom = 12000;
  m.atxyzb.resize(12000, {0.0f, 0.0f, 0.0f, 20.0f});
  m.atname.resize(12000, {Text<4>("N   "), Text<4>("ALA "), Text<4>("1   ")});
  m.atchn.resize(12000, 'A');
  m.aticod.resize(12000, ' ');
  m.atname[11999][0] = "CA  ";
  set_operators(run, std::vector<std::array<float, 9>>(9, kIdentity));
  g.ltfsel = 2;
  std::ostringstream sel;
  ltfout(run, r, sel);
  std::vector<int> serials;
  for (const std::string& l : testing::lines_of(sel.str()))
    if (l.rfind("ATOM", 0) == 0) serials.push_back(std::stoi(l.substr(6, 5)));
  ASSERT_EQ(serials.size(), 9u * 3u);
  EXPECT_EQ(serials[2], 12000);
  EXPECT_EQ(serials.back(), (8 * 12000 + 12000) % 100000);

  // gemmi reads the file: three copies of three atoms.
  if (std::system("/usr/bin/python3 -c 'import gemmi' 2>/dev/null") != 0)
    GTEST_SKIP() << "python3-gemmi missing: sudo apt-get install python3-gemmi";
  const auto path = testing::scratch_path("zent_ltfout.pdb");
  std::ofstream(path) << out.str();
  const std::string cmd = "/usr/bin/python3 -c \"import gemmi,sys; s=gemmi.read_structure('" +
                          path.string() +
                          "'); sys.exit(0 if s[0].count_atom_sites()==9 and "
                          "abs(next(iter(s[0].all())).atom.pos.x-9)<1e-3 else 1)\"";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace zent

namespace zent {
namespace {

// Threshold mode never takes points without value, even below a negative threshold; a
// run that cannot calculate (one local operator, a self search...) says why, before the
// model is read.
TEST(Gltf, ThresholdSelectionAndSingleOperator) {
  TestRun t;
  RunContext& run = t.run;
  Slimtz& s = run.slimtz;
  s.ngrid[0] = 4;
  s.ngrid[1] = 2;
  s.ngrid[2] = 1;
  std::vector<float>& map = run.memory.map;
  map = {-999.0f, 1000.0f, 200.0f, -999.0f, 600.0f, -998.0f, 600.0f, -999.0f};
  run.miscel.mapmax = 1000.0f;
  struct Case {
    float v;
    int count;
  };
  for (const Case& c : {Case{0.5f, 3}, Case{-1.0f, 5}}) {
    SCOPED_TRACE(c.v);
    select_by_threshold(run, c.v);
    ASSERT_EQ(run.svpeak.npeak, c.count);
    int i = 0, j = 0, k = 0, packed = run.svpeak.ipeak(1);
    pakind(run, i, j, k, packed);
    EXPECT_EQ(i, 2);  // the highest first
    EXPECT_EQ(j, 1);
  }

  // Every reason for not calculating is one warning, given before the model is read.
  struct Skip {
    const char* why;
    int lcros, nlocal, npeak, lmapin;
    const char* warning;
  };
  const Skip kSkips[] = {
      {"self search", 0, 2, 1, 0, "The locked TF takes the peaks of a cross-rotation search"},
      {"map read", 1, 2, 1, 1, "The locked TF is not calculated after a real-space"},
      {"no local symmetry", 1, 0, 1, 0, "The locked TF needs at least two local"},
      {"one operator", 1, 1, 1, 0, "The locked TF needs at least two local"},
      {"no peak", 1, 2, 0, 0, "No rotation function peak for the locked TF"},
  };
  for (const Skip& k : kSkips) {
    SCOPED_TRACE(k.why);
    TestRun one;
    one.run.cntrol.lcros = k.lcros;
    one.run.cntrol.lmapin = k.lmapin;
    one.run.loksym.nlocal = k.nlocal;
    one.run.svpeak.npeak = k.npeak;
    one.run.pcrefi.modfil = "/nonexistent/model.pdb";
    pcgltf(one.run);
    const std::string said = one.messages();
    EXPECT_EQ(said.rfind(std::string(" PCGLTF> *Warning* ") + k.warning, 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(one.log.str().find("ATMINP"), std::string::npos);
  }
}

}  // namespace
}  // namespace zent

// The symmetry reduction of a rotation map (SYMR) against orbits found from the rotation
// matrices alone: one point is kept per orbit, and the reduced map has the full map's
// peaks, each once, and no others.
#include "results/symred.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numeric>
#include <span>
#include <string>
#include <vector>

#include "driver/test_support.h"
#include "geometry/rotation.h"
#include "results/pksear.h"
#include "results/symrot.h"
#include "rotation/limits.h"
#include "rotation/search_map.h"

namespace zent {
namespace {

using testing::FullRun;

const std::string kData = std::string(ZENT_SOURCE_DIR) + "/tests/data/";

// The orbit of every grid point under the symmetry of the two crystals: two points are
// one orbit when a form B_b R A_a^-1 of the one is the matrix of the other, element by
// element to 1e-3. Points are looked up by their diagonal in bins of 0.02.
std::vector<int> grid_orbits(RunContext& run) {
  const Slimtz& s = run.slimtz;
  const char type = run.angtyp.santyp[0];
  const std::string_view conv = search_convention(run.angtyp).view();
  const std::size_t n = current_map(run).size();
  std::vector<Mat3> r(n);
  for (int k = 1; k <= s.ngrid[2]; ++k)
    for (int j = 1; j <= s.ngrid[1]; ++j)
      for (int i = 1; i <= s.ngrid[0]; ++i)
        build_rotation(type, conv, grid_angle(s, 0, i), grid_angle(s, 1, j), grid_angle(s, 2, k),
                       r[grid_offset(s, i, j, k)]);
  // The points sorted by the bin of their diagonal (counting sort): cell c holds the
  // points first[c] .. first[c + 1] - 1 of `order`.
  constexpr int kBins = 103;  // floor(50 x) + 51 for x in [-1, 1], with a bin either side
  auto bin = [](float x) { return static_cast<int>(std::floor(x * 50.0f)) + 51; };
  auto cell = [](int a, int b, int c) {
    return static_cast<std::size_t>((a * kBins + b) * kBins + c);
  };
  std::vector<std::size_t> first(static_cast<std::size_t>(kBins) * kBins * kBins + 1, 0);
  std::vector<std::size_t> order(n);
  for (std::size_t o = 0; o < n; ++o)
    ++first[cell(bin(r[o][0][0]), bin(r[o][1][1]), bin(r[o][2][2])) + 1];
  for (std::size_t c = 1; c < first.size(); ++c) first[c] += first[c - 1];
  {
    std::vector<std::size_t> next(first.begin(), first.end() - 1);
    for (std::size_t o = 0; o < n; ++o)
      order[next[cell(bin(r[o][0][0]), bin(r[o][1][1]), bin(r[o][2][2]))]++] = o;
  }

  std::vector<std::size_t> parent(n);
  std::iota(parent.begin(), parent.end(), std::size_t{0});
  auto find = [&](std::size_t x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  };
  auto same = [](const Mat3& a, const Mat3& b) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        if (std::fabs(a[i][j] - b[i][j]) > 1.0e-3f) return false;
    return true;
  };
  const OrthoSymmetry sym = ortho_symmetry(run);
  const int na = static_cast<int>(sym.a_inverse.size());
  const int nb = static_cast<int>(sym.b.size());
  for (std::size_t o = 0; o < n; ++o)
    for (int a = 1; a <= na; ++a)
      for (int b = 1; b <= nb; ++b) {
        Mat3 m;
        sym.related(a, b, r[o], m);
        // The bins of the diagonal, and the next bin where an element lies by its edge.
        int near[3][2];
        int count[3];
        for (int d = 0; d < 3; ++d) {
          const float x = m[d][d] * 50.0f;
          const float f = x - std::floor(x);
          near[d][0] = bin(m[d][d]);
          count[d] = 1;
          if (f < 0.05f) near[d][count[d]++] = near[d][0] - 1;
          if (f > 0.95f) near[d][count[d]++] = near[d][0] + 1;
        }
        for (int u = 0; u < count[0]; ++u)
          for (int v = 0; v < count[1]; ++v)
            for (int w = 0; w < count[2]; ++w) {
              const std::size_t c = cell(near[0][u], near[1][v], near[2][w]);
              for (std::size_t at = first[c]; at < first[c + 1]; ++at)
                if (same(m, r[order[at]])) parent[find(order[at])] = find(o);
            }
      }
  std::vector<int> label(n);
  for (std::size_t o = 0; o < n; ++o) label[o] = static_cast<int>(find(o));
  return label;
}

std::vector<std::size_t> peak_offsets(const RunContext& run) {
  std::vector<std::size_t> out;
  for (int p = 1; p <= run.svpeak.npeak; ++p)
    out.push_back(static_cast<std::size_t>(run.svpeak.ipeak(p) - 1));
  return out;
}

// A search without SYMR, whose scaled map is then reduced by symred. The values of mates
// agree to a fraction of a per cent, not exactly (the integration box about a rotated
// index is not the same for a point and its mate), so the map is first made exactly
// symmetric, each point taking the mean of its orbit: what is compared is then the
// reduction, not that rounding. The reduced map keeps one point of every orbit, with
// its value. A point that the peak search finds to be a local maximum of the reduced
// map (which reads a removed neighbour's value at its orbit's kept point) is one of the
// full map: removing mates makes no new maximum. And searched with the same average and
// s.d., its peaks above 3 s.d. are the full map's, orbit by orbit, each orbit once, in
// the same order and at the same height. (Lower down in the noise the lists part: a
// maximum of the full map at the edge of the grid, such as theta_2 = 90, may be one only
// because the grid ends, where its kept mate inside the grid is not; and the merging of
// near-equal rotations into one peak goes by the order of the search, which the mates
// of a point do not share.)
void check_reduction(const std::string& commands) {
  FullRun t(commands);
  ASSERT_EQ(t.status, 0) << t.log.str();
  RunContext& run = t.run;
  const Slimtz& s = run.slimtz;
  std::span<float> map = current_map(run);
  const std::vector<int> orbit = grid_orbits(run);
  std::map<int, std::pair<double, int>> sum;
  for (std::size_t o = 0; o < map.size(); ++o) {
    sum[orbit[o]].first += static_cast<double>(map[o]);
    ++sum[orbit[o]].second;
  }
  for (std::size_t o = 0; o < map.size(); ++o) {
    const auto& [total, count] = sum[orbit[o]];
    map[o] = static_cast<float>(total / count);
  }
  const std::vector<float> full(map.begin(), map.end());
  const float avg = run.miscel.mapavg, sd = run.miscel.mapsd;

  symred(run);
  const std::vector<float> reduced(map.begin(), map.end());
  const std::vector<int> held = run.memory.symkept;
  ASSERT_EQ(held.size(), map.size());
  std::map<int, int> kept;
  for (int o : orbit) kept[o] += 0;
  for (std::size_t o = 0; o < map.size(); ++o) {
    if (reduced[o] == kRemoved) continue;
    ++kept[orbit[o]];
    EXPECT_EQ(reduced[o], full[o]);
  }
  int wrong = 0;
  for (const auto& [o, count] : kept) wrong += count != 1;
  EXPECT_EQ(wrong, 0) << "of " << kept.size() << " orbits";
  EXPECT_LT(kept.size(), map.size());

  Neighbourhood whole, cut;
  for (int a = 0; a < 3; ++a) whole.n[a] = cut.n[a] = s.ngrid[a];
  grid_periods(run, whole.period);
  grid_periods(run, cut.period);
  cut.kept = held;
  int maxima = 0, fresh = 0;
  for (int k = 1; k <= s.ngrid[2]; ++k)
    for (int j = 1; j <= s.ngrid[1]; ++j)
      for (int i = 1; i <= s.ngrid[0]; ++i) {
        if (reduced[grid_offset(s, i, j, k)] == kRemoved) continue;
        if (!is_local_max(reduced, cut, i, j, k)) continue;
        ++maxima;
        if (!is_local_max(full, whole, i, j, k)) ++fresh;
      }
  EXPECT_EQ(fresh, 0) << "of " << maxima << " maxima";

  run.slimtz.pkcut = 3.0f;
  std::copy(full.begin(), full.end(), map.begin());
  run.memory.symkept.clear();
  pksear(run, avg, sd);
  const std::vector<std::size_t> before = peak_offsets(run);
  std::copy(reduced.begin(), reduced.end(), map.begin());
  run.memory.symkept = held;
  pksear(run, avg, sd);
  const std::vector<std::size_t> after = peak_offsets(run);

  // The full map's orbits in the order of its list, each at its first peak.
  std::vector<int> want;
  std::map<int, float> height;
  for (std::size_t p : before)
    if (height.emplace(orbit[p], full[p]).second) want.push_back(orbit[p]);
  std::vector<int> got;
  for (std::size_t p : after) {
    got.push_back(orbit[p]);
    const auto h = height.find(orbit[p]);
    if (h != height.end()) {
      EXPECT_EQ(reduced[p], h->second);
    }
  }
  EXPECT_EQ(got, want);
  EXPECT_GE(got.size(), 2u);
  EXPECT_LT(got.size(), before.size());
}

// Self-rotation maps of the NCS dimer in P212121 and of the NCS trimer in P21.
TEST(Symred, OnePointPerOrbitAndTheFullMapsPeaks) {
  const std::string dimer = "ACEL 60 70 80\nASYM P212121\nAOBS " + kData +
                            "ncs/ncs2.hkl\nRESO 10 6\nRADI 20\nRCUT -9999\nPEAK 3 40\n";
  const std::string trimer = "ACEL 70 60 80 90 100 90\nASYM P21\nAOBS " + kData +
                             "ncs/ncs3.hkl\nRESO 10 6\nRADI 20\nRCUT -9999\nPEAK 3 40\n";
  struct Case {
    const char* what;
    std::string commands;
  };
  const Case kCases[] = {
      // The line theta_2 = 0, where the identity, the z twofold and the z fourfolds each
      // have many grid points, and the lines theta_1 = 0 and 180 joined by the z twofold.
      {"Eulerian ZYZ, P212121", dimer + "SLIM 1 0 180 3\nSLIM 2 0 90 3\nSLIM 3 0 180 3\n"},
      // (phi, psi, 180) and (phi + 180, 180 - psi, 180) are one rotation; at psi = 0 and
      // 180 phi is free.
      {"polar twofolds, P212121",
       dimer + "SANG P\nSLIM 1 0 357 3\nSLIM 2 0 180 3\nSLIM 3 180 180 0\n"},
      // Steps of 30 degrees in kappa: the forms B_b R A_a^-1 with a != b fall between
      // the kappa planes, within half a step of one, and are no grid point. The plane
      // kappa = 0 is the identity.
      {"polar XYK, coarse kappa, P212121",
       dimer + "SANG P\nPOLA XYK\nSLIM 1 0 357 9\nSLIM 2 0 180 9\nSLIM 3 0 180 30\n"},
      // A twofold along y; whole turns of theta_1 and theta_3 and both ends of theta_2:
      // orbits reach across the wrap and onto theta_2 = 180.
      {"Eulerian ZYZ, P21", trimer + "SLIM 1 0 348 12\nSLIM 2 0 180 12\nSLIM 3 0 348 12\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    check_reduction(c.commands);
  }
}

}  // namespace
}  // namespace zent

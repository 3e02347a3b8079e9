#include "translation/tserch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/test_support.h"
#include "fft/fft.h"
#include "translation/chkfft.h"
#include "translation/refsum.h"

namespace zent {
namespace {

using testing::log_without_threads;

namespace fs = std::filesystem;

// Phased P1 data of a dimer (tools/make_phased.py): a twofold along z through the
// fractional point (0.15, 0.1), a translation of 0.2 c along it, the first copy centred
// at (0.3, 0.3, 0.25) and so the second at (0.0, 0.9, 0.45).
const std::string kData = std::string(ZENT_SOURCE_DIR) + "/tests/data/phased/dimer.hkl";
const std::string kCrystal =
    "ACEL 40 45 50\nASYM P1\nAOBS " + kData + "\nRESO 10 4\nRADI 15\nSANG P\nPEAK 3 10\n";

// A whole run in a folder of its own, where the coefficient files are written; on
// `threads` threads when given (as --threads sets them).
struct FolderRun : testing::TestRun {
  fs::path old;
  fs::path dir;
  int status = -1;
  explicit FolderRun(const std::string& commands, const std::string& setup = "", int threads = 0)
      : TestRun(commands) {
    run.threads_option = threads;
    old = fs::current_path();
    dir = fs::path(::testing::TempDir()) /
          ("zent_tserch_" + std::to_string(getpid()) + "_" + std::to_string(++count()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);
    if (!setup.empty()) fs::create_directory(setup);  // a folder in the way of a file
    status = run_program(run);
  }
  ~FolderRun() {
    fs::current_path(old);
    fs::remove_all(dir);
  }
  static int& count() {
    static int n = 0;
    return n;
  }
  float at(int i, int j, int k) const {
    const int* n = run.slimtz.ngrid;
    return run.memory.map[static_cast<std::size_t>((i - 1) + n[0] * ((j - 1) + n[1] * (k - 1)))];
  }
};

struct Coefficient {
  int h, k, l;
  double f, phi;
};

std::vector<Coefficient> read_coefficients(const fs::path& p) {
  std::vector<Coefficient> out;
  std::ifstream in(p);
  for (std::string line; std::getline(in, line);) {
    // (3I4, 2F8.2)
    Coefficient c{std::stoi(line.substr(0, 4)), std::stoi(line.substr(4, 4)),
                  std::stoi(line.substr(8, 4)), std::stod(line.substr(12, 8)),
                  std::stod(line.substr(20, 8))};
    out.push_back(c);
  }
  return out;
}

// The file of each type: indices in the Friedel half and never (0, 0, 0), the largest
// amplitude at its mark, type-1 phases 0 or 180; and the program's map, before its
// scaling to 1000, is the Fourier synthesis of the file, summed here point by point.
TEST(Tserch, CoefficientFilesAndTheirMap) {
  struct Case {
    std::string command;
    int type;
    double top;
  };
  const Case kCases[] = {
      {"TFUN 1 0 0 180\n", 1, 1400.0},
      {"TFUN 2 0 0 180 10\n", 2, 1400.0},
      {"TFUN 3 0 0 180 0.3 0.3 0.25\n", 3, 1500.0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.command);
    FolderRun r(kCrystal + c.command + "STOP\n");
    ASSERT_EQ(r.status, 0) << r.log.str();
    const std::vector<Coefficient> file = read_coefficients(r.dir / tfun_file(c.type));
    ASSERT_GT(file.size(), 100u);
    EXPECT_EQ(static_cast<int>(file.size()), r.run.tfuncn.ntfref);
    double top = 0.0;
    for (const Coefficient& k : file) {
      const bool upper = k.l > 0 || (k.l == 0 && (k.k > 0 || (k.k == 0 && k.h > 0)));
      EXPECT_TRUE(upper) << k.h << " " << k.k << " " << k.l;
      EXPECT_GT(k.f, 0.0);
      if (c.type == 1) {
        EXPECT_TRUE(k.phi == 0.0 || k.phi == 180.0) << k.phi;
      }
      EXPECT_GE(k.phi, 0.0);
      EXPECT_LE(k.phi, 360.0);
      top = std::max(top, k.f);
    }
    EXPECT_NEAR(top, c.top, 0.005);

    // The map: each point against the direct sum over the file and the Friedel mates.
    const int* n = r.run.slimtz.ngrid;
    const double scale = r.run.plotss.scalef;
    ASSERT_GT(scale, 0.0);
    const double twopi = 2.0 * std::acos(-1.0);
    double worst = 0.0;
    int compared = 0;
    for (int k = 1; k <= n[2]; k += 3)
      for (int j = 1; j <= n[1]; j += 5)
        for (int i = 1; i <= n[0]; i += 2) {
          const float v = r.at(i, j, k);
          if (v <= -998.0f) continue;  // raised to the low mark
          const double x[3] = {double(i - 1) / n[0], double(j - 1) / n[1], double(k - 1) / n[2]};
          double sum = 0.0;
          for (const Coefficient& q : file)
            sum += 2.0 * q.f *
                   std::cos(q.phi * twopi / 360.0 - twopi * (q.h * x[0] + q.k * x[1] + q.l * x[2]));
          worst = std::max(worst, std::fabs(sum * scale - static_cast<double>(v)));
          ++compared;
        }
    EXPECT_GT(compared, 40);
    // The file rounds F and phi to two decimals.
    EXPECT_LT(worst, 0.05) << "largest difference on the scale of 1000";
  }
}

// The maps locate the planted elements: type 1 the translation element 0.2 c along the
// axis (besides the origin), type 2 the axis through (0.15, 0.1), type 3 the second
// copy at (0.0, 0.9, 0.45).
TEST(Tserch, MapsFindThePlantedElements) {
  {
    FolderRun r(kCrystal + "TFUN 1 0 0 180\nSTOP\n");
    ASSERT_EQ(r.status, 0) << r.log.str();
    const int* n = r.run.slimtz.ngrid;
    float best = -1e30f;
    double z = 0.0;
    for (int k = 1; k <= n[2]; ++k) {
      const double zk = double(k - 1) / n[2];
      if (zk < 0.1 || zk > 0.9) continue;  // the origin peak
      for (int j = 1; j <= n[1]; ++j)
        for (int i = 1; i <= n[0]; ++i)
          if (r.at(i, j, k) > best) {
            best = r.at(i, j, k);
            z = zk;
          }
    }
    EXPECT_NEAR(std::min(z, 1.0 - z), 0.2, 1.5 / n[2]);
  }
  struct Case {
    std::string command;
    double x[3];
    bool z;  // whether z is located
  };
  const Case kCases[] = {
      {"TFUN 2 0 0 180 10\n", {0.15, 0.1, 0.0}, false},
      {"TFUN 3 0 0 180 0.3 0.3 0.25\n", {0.0, 0.9, 0.45}, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.command);
    FolderRun r(kCrystal + c.command + "STOP\n");
    ASSERT_EQ(r.status, 0) << r.log.str();
    ASSERT_GE(r.run.svpeak.npeak, 1);
    const int* n = r.run.slimtz.ngrid;
    const int p = r.run.svpeak.ipeak(1) - 1;
    const int g[3] = {p % n[0], (p / n[0]) % n[1], p / (n[0] * n[1])};
    for (int a = 0; a < (c.z ? 3 : 2); ++a) {
      double d = double(g[a]) / n[a] - c.x[a];
      d -= std::round(d);
      EXPECT_LE(std::fabs(d), 1.01 / n[a]) << "axis " << a;
    }
  }
}

// Type 1 on a planted twofold screw, its axis along c or along (1, 2, 2)/3, with a
// translation element tau of 7 or 12 A: every coefficient is positive and the map is
// highest on the plane through the origin normal to the axis (the self-vector ridge,
// the translation element came 8th and 9th below the ridge's edges and images); the
// peaks within one resolution element (4 A) of that plane and of its images through the
// lattice points are left out, and the top listed peak is the translation element,
// |x_par| = tau within 0.5 A, x_par measured along the axis from the nearest lattice
// point. The map itself keeps the ridge (its maximum at the origin).
TEST(Tserch, TranslationElementHeadsTheListOffTheSelfVectorRidge) {
  struct Case {
    const char* file;
    double phi, psi, tau;
  };
  const Case kCases[] = {{"screw_c7.hkl", 0.0, 0.0, 7.0},
                         {"screw_c12.hkl", 0.0, 0.0, 12.0},
                         {"screw_o7.hkl", 63.43495, 48.18969, 7.0},
                         {"screw_o12.hkl", 63.43495, 48.18969, 12.0}};
  const double cell[3] = {40.0, 45.0, 50.0};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    const std::string data = std::string(ZENT_SOURCE_DIR) + "/tests/data/phased/" + c.file;
    char tfun[80];
    std::snprintf(tfun, sizeof tfun, "TFUN 1 %.5f %.5f 180\n", c.phi, c.psi);
    FolderRun r("ACEL 40 45 50\nASYM P1\nAOBS " + data +
                "\nAFOR (3I4,F7.1,F6.1)\nRESO 10 4\nRADI 15\nSANG P\nPEAK 2 12\n" + tfun +
                "STOP\n");
    ASSERT_EQ(r.status, 0) << r.log.str();
    const double rad = std::acos(-1.0) / 180.0;
    const double l[3] = {std::sin(c.psi * rad) * std::cos(c.phi * rad),
                         std::sin(c.psi * rad) * std::sin(c.phi * rad), std::cos(c.psi * rad)};
    const int* n = r.run.slimtz.ngrid;
    // Along the axis from the nearest lattice point, in A.
    auto along = [&](int packed) {
      const int p = packed - 1;
      const double u[3] = {double(p % n[0]) / n[0], double((p / n[0]) % n[1]) / n[1],
                           double(p / (n[0] * n[1])) / n[2]};
      double best = 1e30, x_par = 0.0;
      for (int a = -1; a <= 1; ++a)
        for (int b = -1; b <= 1; ++b)
          for (int g = -1; g <= 1; ++g) {
            const double x[3] = {(u[0] - a) * cell[0], (u[1] - b) * cell[1], (u[2] - g) * cell[2]};
            const double d2 = x[0] * x[0] + x[1] * x[1] + x[2] * x[2];
            if (d2 < best) {
              best = d2;
              x_par = l[0] * x[0] + l[1] * x[1] + l[2] * x[2];
            }
          }
      return std::fabs(x_par);
    };
    const Svpeak& pk = r.run.svpeak;
    ASSERT_GE(pk.npeak, 1);
    EXPECT_NEAR(along(pk.ipeak(1)), c.tau, 0.5);
    for (int p = 1; p <= pk.npeak; ++p) EXPECT_GE(along(pk.ipeak(p)), 4.0) << "peak " << p;
    EXPECT_FLOAT_EQ(r.at(1, 1, 1), 1000.0f);
    EXPECT_NE(r.prt.str().find("lie on the self-vector ridge and are not listed:     1 such peaks"),
              std::string::npos);
  }
}

// With several local operators the translation element along each axis is taken as 0;
// the run says so and still makes its coefficients and map.
TEST(Tserch, SeveralLocalOperatorsTakeNoTranslation) {
  FolderRun r(kCrystal + "LOCS 0 0 1 2 V\nTFUN 2 0 0 180 10\nSTOP\n");
  ASSERT_EQ(r.status, 0) << r.log.str();
  EXPECT_NE(r.log.str().find(" TSERCH> More than one local operator: the translation element is "
                             "taken as 0 (a closed point group)"),
            std::string::npos)
      << r.log.str();
  EXPECT_TRUE(fs::exists(r.dir / "tfun2.dat"));
}

// A type outside 1-3 selects the job but no search: a fatal, not a quiet success.
TEST(Tserch, TypeOutsideOneToThreeIsFatal) {
  for (const char* type : {"0", "4", "-2"}) {
    SCOPED_TRACE(type);
    FolderRun r(kCrystal + "TFUN " + type + " 0 0 180 10\nSTOP\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.log.str().find(" TSERCH> *Fatal* TFUN needs a search type of 1, 2 or 3"),
              std::string::npos)
        << r.log.str();
  }
}

TEST(Tserch, AFileThatCannotBeWrittenIsFatal) {
  FolderRun r(kCrystal + "TFUN 1 0 0 180\nSTOP\n", "tfun1.dat");
  EXPECT_EQ(r.status, 1);
  // A folder in its place is refused before any file is written.
  EXPECT_NE(r.log.str().find(" ZENT  > *Fatal* File tfun1.dat named by TFUN is not a plain file "
                             "(a folder)"),
            std::string::npos)
      << r.log.str();
}

// Every output of a search is the same on one thread and on four, the map to the last
// bit: the pairs of reflections are summed in the order of the terms, which fixes each
// sum and the count of saved coefficients (with box 5 and the three operators of 222
// the pairs outnumber the list, merged whenever it is full, and the count follows the
// order of first appearance), and the self-vector ridge about an oblique axis, a whole
// 3-D map, is found section by section with its peaks counted in the order of one
// thread.
TEST(Tserch, SameOnOneThreadAndOnFour) {
  struct Case {
    std::string commands;
    int type;
  };
  const Case kCases[] = {
      {"TFUN 1 0 0 180\n", 1},
      {"TFUN 1 63.43495 48.18969 180\n", 1},
      {"LOCS 0 0 180\nLOCS 0 90 180\nLOCE T\nBOXS 5 5 5\nTFUN 2 0 0 180 10\n", 2},
      {"TFUN 3 0 0 180 0.3 0.3 0.25\n", 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.commands);
    const std::string commands = kCrystal + "CUTO 0.1\n" + c.commands;
    FolderRun one(commands + "STOP\n", "", 1);
    FolderRun four(commands + "STOP\n", "", 4);
    ASSERT_EQ(one.status, 0) << one.log.str();
    ASSERT_EQ(four.status, 0) << four.log.str();
    EXPECT_NE(four.log.str().find(" ZENT  > Threads used:  4"), std::string::npos);
    EXPECT_EQ(log_without_threads(one.log.str()), log_without_threads(four.log.str()));
    EXPECT_EQ(one.prt.str(), four.prt.str());
    const std::string file = testing::read_file(one.dir / tfun_file(c.type));
    EXPECT_GT(file.size(), 1000u);
    EXPECT_EQ(file, testing::read_file(four.dir / tfun_file(c.type)));
    ASSERT_TRUE(one.run.results.tfun && four.run.results.tfun);
    EXPECT_EQ(one.run.results.tfun->saved, four.run.results.tfun->saved);
    EXPECT_EQ(one.run.results.tfun->written, four.run.results.tfun->written);
    EXPECT_EQ(one.run.results.tfun->scale, four.run.results.tfun->scale);
    const int* n = one.run.slimtz.ngrid;
    ASSERT_EQ(std::vector<int>(n, n + 3),
              std::vector<int>(four.run.slimtz.ngrid, four.run.slimtz.ngrid + 3));
    const std::size_t points = static_cast<std::size_t>(n[0]) * n[1] * n[2];
    ASSERT_GE(one.run.memory.map.size(), points);
    ASSERT_GE(four.run.memory.map.size(), points);
    EXPECT_EQ(
        std::memcmp(one.run.memory.map.data(), four.run.memory.map.data(), points * sizeof(float)),
        0);
  }
}

// A pair whose index does not fit the packing (K = P - H = (-250, 1, 0) about a twofold
// along x, from reflections near h = 125 of a 400 A cell) stops the run with the
// packing's message, on one thread as on four: the threads leave the stop to the run's
// own thread, at the first such pair in the order of the terms.
TEST(Tserch, AnIndexBeyondThePackingStopsTheRun) {
  const fs::path data =
      fs::path(::testing::TempDir()) / ("zent_tserch_far_" + std::to_string(getpid()) + ".hkl");
  {
    std::ofstream f(data);
    char line[40];
    for (int h = 100; h <= 125; ++h)
      for (int k = 0; k <= 2; ++k) {
        std::snprintf(line, sizeof line, "%4d%4d%4d%8.2f%8.2f%8.2f\n", h, k, 0,
                      100.0 + h + 10.0 * k, 1.0, 0.0);
        f << line;
      }
  }
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    FolderRun r("ACEL 400 40 40\nASYM P1\nAOBS " + data.string() +
                    "\nRESO 10 3\nRADI 15\nSANG P\nCUTO 0.1\nTFUN 1 0 90 180\nSTOP\n",
                "", threads);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.log.str().find("\n PAKHKL> *Fatal* Can not pack this index -   250    1    0\n "
                               "PAKHKL> MAXH, K, and/or L may be too small\n"),
              std::string::npos)
        << r.log.str();
    EXPECT_FALSE(fs::exists(r.dir / "tfun1.dat"));
  }
  fs::remove(data);
}

TEST(Refsum, SortsAndSumsEqualIndices) {
  std::vector<TfCoef> list = {{7, 1, 0}, {3, 2, 1}, {7, 3, -1}, {1, 4, 0}, {3, -2, 5}, {9, 0, 0}};
  refsum(list);
  ASSERT_EQ(list.size(), 4u);
  const int index[] = {1, 3, 7, 9};
  const float re[] = {4, 0, 4, 0}, im[] = {0, 6, -1, 0};
  for (std::size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list[i].packed, index[i]);
    EXPECT_EQ(list[i].re, re[i]);
    EXPECT_EQ(list[i].im, im[i]);
  }
}

// The capacity counts distinct indices; the count reported is that of a list merged
// only when full.
TEST(Refsum, CapacityCountsDistinctIndices) {
  CoefficientSums sums(3);
  EXPECT_TRUE(sums.add(5, 1, 0));
  EXPECT_TRUE(sums.add(5, 1, 0));
  EXPECT_TRUE(sums.add(2, 1, 0));
  EXPECT_EQ(sums.saved(), 3);  // full: three entries, two of them one index
  EXPECT_TRUE(sums.add(5, 1, 0));
  EXPECT_EQ(sums.saved(), 3);  // merged to two, then one more
  EXPECT_TRUE(sums.add(8, 1, 0));
  EXPECT_EQ(sums.distinct(), 3u);
  EXPECT_FALSE(sums.add(9, 1, 0));
  EXPECT_TRUE(sums.add(2, 1, 0));
  const std::vector<TfCoef> m = sums.merged();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].packed, 2);
  EXPECT_EQ(m[0].re, 2.0f);
  EXPECT_EQ(m[1].re, 3.0f);
}

TEST(Chkfft, GridSizes) {
  struct Case {
    int m, p, n;
  };
  const Case kCases[] = {{10, 30, 30}, {7, 30, 24},  {11, 30, 36}, {0, 30, 2},
                         {1, 30, 4},   {10, 25, 30}, {10, 21, 24}, {24, 30, 72}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.m << " " << c.p);
    EXPECT_EQ(fft_grid_size(c.m, c.p), c.n);
  }
}

}  // namespace
}  // namespace zent

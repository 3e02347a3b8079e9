// XCOR: crystal B's self-rotation function at the rotations between cross solutions.
#include "results/xscorr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "driver/test_support.h"

namespace zent {
namespace {

using testing::FullRun;

// Two cross solutions related by B's twofold about z, and a third unrelated one. The
// rotation between the first two is crystallographic in every symmetry form: it scores
// 1000 exactly like the identity. The symmetry mates of one rotation (rows that differ
// only in B's operator) have one value. Both need the dense table of B with both
// Friedel mates of the l = 0 plane.
TEST(Xscorr, SelfRotationOfCrystallographicAndMateRotations) {
  FullRun r("ACEL 30 35 40\nASYM P212121\nBCEL 30 35 40\nBSYM P212121\nBOBS " +
            std::string(ZENT_SOURCE_DIR) +
            "/tests/data/reflections/p212121.hkl\nRESO 10 4\nRADI 15\nXCOR T\n"
            "ANGL 10 20 30\nANGL 190 20 30\nANGL 40 50 60\n");
  ASSERT_EQ(r.status, 0) << r.log.str();
  struct Row {
    int block, asym;
    float srf;
  };
  std::vector<Row> rows;
  int block = 0;
  for (const std::string& line : r.listing()) {
    if (line.find("Relating to angle #") != std::string::npos) {
      ++block;
      continue;
    }
    std::istringstream s(line);
    std::vector<float> v;
    for (float x; s >> x;) v.push_back(x);
    if (block > 0 && v.size() == 9u) rows.push_back({block, static_cast<int>(v[0]), v[8]});
  }
  ASSERT_EQ(rows.size(), 3u * 16u);
  for (const Row& a : rows) {
    SCOPED_TRACE("block " + std::to_string(a.block) + " Asym " + std::to_string(a.asym));
    if (a.block == 1 && a.asym == 1) {
      EXPECT_NEAR(a.srf, 1000.0f, 0.005f);
    }
    for (const Row& b : rows) {
      if (b.block == a.block && b.asym == a.asym) {
        EXPECT_NEAR(b.srf, a.srf, 0.005f);
      }
    }
  }
}

}  // namespace
}  // namespace zent

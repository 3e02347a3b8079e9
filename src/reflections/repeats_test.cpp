#include "reflections/repeats.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "crystal/spgtab.h"
#include "crystal/symtns.h"
#include "driver/test_support.h"
#include "reflections/readers.h"
#include "reflections/shells.h"
#include "rotation/chekin.h"

namespace zent {
namespace {

using testing::TestRun;

struct Refl {
  int h, k, l;
  float f, sig;
};

// Which readings count as repeats of a reflection read before, and which of those
// disagree with the first reading, for crystals of three Laue classes.
TEST(RepeatCounter, RepeatsUnderLaueSymmetryAndFriedel) {
  struct Case {
    const char* name;
    const char* sg;
    std::vector<Refl> file;
    int repeats, disagree;
  };
  const Case kCases[] = {
      {"distinct", "P1", {{1, 2, 3, 100, 2}, {1, 2, 4, 100, 2}, {2, 1, 3, 100, 2}}, 0, 0},
      {"Friedel mate in P1", "P1", {{1, 2, 3, 100, 2}, {-1, -2, -3, 101, 2}}, 1, 0},
      // (-1, 2, 3) is a mate in mmm, not in P1.
      {"mirror in P1", "P1", {{1, 2, 3, 100, 2}, {-1, 2, 3, 100, 2}}, 0, 0},
      {"mirror in P212121", "P212121", {{1, 2, 3, 100, 2}, {-1, 2, 3, 100, 2}}, 1, 0},
      // In 2/m (b unique) (h, k, l) ~ (-h, k, -l), not (-h, k, l).
      {"2/m", "P21", {{1, 2, 3, 100, 2}, {-1, 2, -3, 100, 2}, {-1, 2, 3, 100, 2}}, 1, 0},
      // 3 sigma of the pair is 3 * sqrt(3^2 + 4^2) = 15: 15 apart agree, 15.5 do not.
      {"three sigma", "P1", {{1, 0, 0, 100, 3}, {-1, 0, 0, 115, 4}, {1, 0, 0, 84.5f, 4}}, 2, 1},
      // Without sigmas any difference disagrees; a third reading is compared with the first.
      {"no sigma", "P1", {{0, 0, 2, 50, 0}, {0, 0, -2, 50, 0}, {0, 0, 2, 60, 0}}, 2, 1},
      {"sixfold", "P61", {{1, 0, 2, 100, 1}, {0, 1, 2, 100, 1}, {-1, 1, -2, 100, 1}}, 2, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TestRun t;
    inispg(t.run);
    symtns(t.run, c.sg, 1);
    spgsym(t.run, 1);
    ASSERT_GT(t.run.spgcym.nsym(1), 0);
    RepeatCounter r(t.run, 1);
    for (const Refl& x : c.file) r.add(x.h, x.k, x.l, x.f, x.sig);
    const RepeatCounter::Summary s = r.summary();
    EXPECT_EQ(s.repeats, c.repeats);
    EXPECT_EQ(s.disagree, c.disagree);
  }
}

// Through the reader: both readings are kept and the log says so, once for the repeats
// and once more for the one that disagrees; a file without repeats says nothing.
TEST(RepeatCounter, ReaderWarnsAndKeepsBoth) {
  const auto dir = testing::scratch_path("zent_repeats_test");
  std::filesystem::create_directories(dir);
  struct Case {
    const char* text;
    int kept;
    const char* log;
  };
  const Case kCases[] = {
      {"   1   2   3   100.0     1.0\n   2   2   3   100.0     1.0\n", 2, ""},
      {"   1   2   3   100.0     1.0\n  -1  -2  -3   100.0     1.0\n   2   2   3   100.0     1.0\n"
       "  -2  -2  -3   200.0     1.0\n",
       4,
       " FOBSIN> *Warning*        2 reflections repeat one read before (symmetry or Friedel mate)\n"
       " FOBSIN> *Warning*        1 of them differ from the first reading by more than 3 sigma\n"},
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(n);
    TestRun t;
    for (int i = 0; i < 6; ++i) t.run.celdim.cell[0][i] = i < 3 ? 30.0f : 90.0f;
    symtns(t.run, "P1", 1);
    symtns(t.run, "P1", 2);
    chekin(t.run, 1);
    std::string file = std::to_string(n++);  // appended: GCC 12 warns on "r" + string
    file.insert(0, 1, 'r');
    file += ".hkl";
    const std::string path = (dir / file).string();
    std::ofstream(path) << c.text;
    t.run.acryst.obsfil = path;
    t.run.acryst.obsfmt = "(3I4, 3F8.2)";
    gtdgrd(t.run);
    t.log.str("");
    fobsin(t.run, 1);
    EXPECT_EQ(t.run.acryst.nrefa, c.kept);
    const std::string log = t.log.str();
    const std::string after = log.substr(log.find("FOBSIN> Number of A crystal reflections"));
    EXPECT_EQ(after.substr(after.find('\n') + 1), c.log);
  }
}

}  // namespace
}  // namespace zent

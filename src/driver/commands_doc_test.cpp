// docs/commands.md against the program: every keyword of the table has its entry, the
// table of angle ranges is the one the program uses, and a cross rotation acts in the
// direction the page states.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/spgtab.h"
#include "crystal/symtns.h"
#include "driver/command_ids.h"
#include "driver/test_support.h"
#include "rotation/limits.h"

namespace zent {
namespace {

using testing::FullRun;
using testing::lines_of;
using testing::read_file;
using testing::TestRun;

std::string commands_md() {
  return read_file(std::filesystem::path(ZENT_SOURCE_DIR) / "docs/commands.md");
}

// The entries of the page: the headings "### KEYW".
std::vector<std::string> entries(const std::string& doc) {
  std::vector<std::string> keys;
  for (const std::string& l : lines_of(doc))
    if (l.rfind("### ", 0) == 0) keys.push_back(l.substr(4, l.find(' ', 4) - 4));
  return keys;
}

TEST(CommandsDoc, EveryKeywordOnceAndNothingElse) {
  const std::string doc = commands_md();
  ASSERT_FALSE(doc.empty()) << "docs/commands.md is missing";
  const std::vector<std::string> keys = entries(doc);
  const std::set<std::string> table(std::begin(kKeywords), std::end(kKeywords));
  for (const char* k : kKeywords) {
    SCOPED_TRACE(k);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), k), 1) << "no entry (or two) for " << k;
  }
  for (const std::string& k : keys) EXPECT_EQ(table.count(k), 1u) << "not a keyword: " << k;
}

// The unique regions of Eulerian angles that the program searches for a pair of Laue
// groups (SLIM 2 0 360 0), made from the program itself, as they stand on the page.
std::string angle_range_table() {
  struct Group {
    const char* name;
    std::vector<const char*> cards;
  };
  // One space group of each Laue group that the table distinguishes.
  const Group kGroups[] = {
      {"1 (bar)", {"P1"}}, {"2/m (b)", {"P2"}}, {"2/m (c)", {"-X,-Y,Z"}}, {"mmm", {"P222"}},
      {"4/m", {"P4"}},     {"4/mmm", {"P422"}}, {"3 (bar)", {"P3"}},      {"3 (bar) m", {"P321"}},
      {"6/m", {"P6"}},     {"6/mmm", {"P622"}},
  };
  std::ostringstream t;
  t << "| A \\ B |";
  for (const Group& b : kGroups) t << ' ' << b.name << " |";
  t << "\n|---|";
  for (std::size_t i = 0; i < std::size(kGroups); ++i) t << "---|";
  t << '\n';
  for (const Group& a : kGroups) {
    t << "| " << a.name << " |";
    for (const Group& b : kGroups) {
      TestRun s;
      s.run.cntrol.lself = 0;
      s.run.cntrol.lcros = 1;
      for (const char* c : a.cards) symtns(s.run, c, 1);
      for (const char* c : b.cards) symtns(s.run, c, 2);
      spgsym(s.run, 1);
      spgsym(s.run, 2);
      gtlmts(s.run);
      const float* e = s.run.slimtz.angend;
      t << ' ' << e[0] << ' ' << e[1] << ' ' << e[2] << " |";
    }
    t << '\n';
  }
  return t.str();
}

TEST(CommandsDoc, AngleRangesAreTheProgramsOwn) {
  const std::string doc = commands_md();
  const std::string begin = "<!-- angle ranges: begin -->\n", end = "<!-- angle ranges: end -->";
  const std::size_t b = doc.find(begin), e = doc.find(end);
  ASSERT_NE(b, std::string::npos);
  ASSERT_NE(e, std::string::npos);
  const std::string want = angle_range_table();
  EXPECT_EQ(doc.substr(b + begin.size(), e - b - begin.size()), want)
      << "the table the program gives, to stand between the markers:\n"
      << want;
}

// Crystal B's model is crystal A's turned by the ZYZ rotation (31.3, 47.6, 12.2), made
// with tools/make_reflections.py (tests/data/ncs/README.md): the cross-rotation function
// is high at that R (x_B = R x_A) and not at its inverse. The grid holds both, and the
// mixed corners, in one map.
TEST(CommandsDoc, CrossRotationCarriesCrystalAIntoCrystalB) {
  const std::string ncs = std::string(ZENT_SOURCE_DIR) + "/tests/data/ncs/";
  FullRun t("ACEL 60 70 80\nASYM P212121\nAOBS " + ncs +
            "general1.hkl\nBCEL 75 55 65\nBSYM P212121\nBOBS " + ncs +
            "general2.hkl\nCROS T\nRESO 10 4\nRADI 20\n"
            "SLIM 1 31.3 167.8 136.5\nSLIM 2 47.6 47.6 0\nSLIM 3 12.2 148.7 136.5\n"
            "PEAK 0.1 4\nSTOP\n");
  ASSERT_EQ(t.status, 0) << t.log.str();
  ASSERT_EQ(t.run.slimtz.ngrid[0], 2);
  ASSERT_EQ(t.run.slimtz.ngrid[2], 2);
  const float r = t.at(1, 1, 1);        // (31.3, 47.6, 12.2): R
  const float inverse = t.at(2, 1, 2);  // (167.8, 47.6, 148.7): R^T
  EXPECT_FLOAT_EQ(r, 1000.0f);
  EXPECT_LT(inverse, 0.6f * r);
}

}  // namespace
}  // namespace zent

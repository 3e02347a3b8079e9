/*
 * Checks how a range boundary matches a residue and how gtgrup turns GROU ranges into numbered
 * rigid groups. In the grouping tests the GROU lines fill the ranges in run.pcrefi, make_model
 * supplies the atoms, and gtgrup runs last because it reads both. Results are read back from
 * run.pcrefi and from the captured log and print text. gtgrup renumbers the ranges in place, so a
 * second scenario gets a TestRun of its own.
 */
#include "refine/groups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/test_support.h"

namespace zent {
namespace {

TEST(Ckresi, MatchesChainAndResidueWithWildcards) {
  struct Case {
    const char* token;
    char chain;
    const char* resnum;
    bool match;
  };
  // Matching goes character by character over four blank-padded positions, so "1?" accepts "1"
  // (the ? meets a blank) but not "100", whose third character meets a blank in the token. In
  // "B-7" the dash is no separator, so the token asks for the blank chain and fails on chain B.
  const Case kCases[] = {
      {"A:1?", 'A', "1", true},    {"A:1?", 'A', "10", true},   {"A:1?", 'A', "19", true},
      {"A:1?", 'A', "100", false}, {"A:1?", 'A', "2", false},   {"A:1?", 'B', "10", false},
      {"12", ' ', "12", true},     {"12", 'A', "12", false},    {"12", ' ', "120", false},
      {"?:12", 'A', "12", true},   {"?:12", ' ', "12", true},   {"?:12", 'B', "13", false},
      {"B/7", 'B', "7", true},     {"B|7", 'B', "7", true},     {"B:7", 'B', "7", true},
      {"B-7", 'B', "7", false},    {"A:12A", 'A', "12A", true}, {"A:????", 'A', "5", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.token) + " chain '" + c.chain + "' residue " + c.resnum);
    EXPECT_EQ(ckresi(c.token, c.chain, c.resnum), c.match);
  }
}

// A model of residues given as (chain, first, last), `per` atoms each, every atom at
// x = its residue number, y = 1 for chain B.
void make_model(RunContext& run, std::vector<std::tuple<char, int, int>> segments, int per) {
  Atmdat& m = run.atmdat;
  m = Atmdat{};
  for (auto [chain, first, last] : segments)
    for (int r = first; r <= last; ++r)
      for (int a = 0; a < per; ++a) {
        m.atxyzb.push_back({static_cast<float>(r), chain == 'B' ? 1.0f : 0.0f, 0.0f, 20.0f});
        // gtgrup reads the residue number from the third entry, left-justified as ckresi compares
        // it.
        m.atname.push_back({Text<4>("CA"), Text<4>("ALA"), Text<4>(std::to_string(r))});
        m.atchn.push_back(chain);
        m.aticod.push_back(' ');
        m.attyp.push_back(1);
      }
  // gtgrup sizes atgrp and bounds its loop by natom, not by the length of the vectors.
  m.natom = static_cast<int>(m.atxyzb.size());
}

std::vector<int> groups_of(const RunContext& run) { return run.pcrefi.atgrp; }

TEST(Gtgrup, TwoRangesMakeOneGroupRunningThroughTheirEndResidues) {
  testing::TestRun t;
  // Both lines name slot 1, so their atoms are counted together: 111 + 50 = 161 passes the limit
  // of 100, which the 50 of chain B alone would not.
  t("GROU 1 A:10 A:120\nGROU 1 B:1 B:50\n");
  make_model(t.run, {{'A', 1, 130}, {'B', 1, 60}}, 1);
  gtgrup(t.run);
  const Pcrefi& p = t.run.pcrefi;
  ASSERT_EQ(p.ngroup, 1);
  std::vector<int> expected;
  for (int r = 1; r <= 130; ++r) expected.push_back(r >= 10 && r <= 120 ? 1 : 0);
  for (int r = 1; r <= 60; ++r) expected.push_back(r <= 50 ? 1 : 0);
  EXPECT_EQ(groups_of(t.run), expected);
  // 111 atoms of A at x = 10..120, 50 of B at x = 1..50, y = 1.
  EXPECT_NEAR(p.grcent[0][0], (111.0f * 65.0f + 50.0f * 25.5f) / 161.0f, 1.0e-3f);
  EXPECT_NEAR(p.grcent[0][1], 50.0f / 161.0f, 1.0e-5f);
  const std::string log = t.messages();
  EXPECT_NE(log.find(" GTGRUP> Number of rigid groups  1"), std::string::npos) << log;
  EXPECT_NE(log.find(" GTGRUP> Number of atoms in each group  161"), std::string::npos) << log;
  // Left over are A 1..9, A 121..130 and B 51..60: 9 + 10 + 10 = 29.
  EXPECT_NE(log.find(" GTGRUP> Number of atoms not belonging to any group   29"), std::string::npos)
      << log;
  const std::string prt = t.prt.str();
  EXPECT_NE(prt.find("          Group # 1, with   161 atoms centered at"), std::string::npos);
  EXPECT_NE(prt.find("               Residue range A:10   - A:120 "), std::string::npos) << prt;
  EXPECT_NE(prt.find("               Residue range B:1    - B:50  "), std::string::npos);
}

// Slot 1 holds 100 atoms and is dropped with a warning; slot 2 holds 101 and becomes
// group 1 with its range; slot 3 matches nothing and is dropped silently.
TEST(Gtgrup, GroupsOfAHundredAtomsOrFewerAreDroppedAndTheRestRenumbered) {
  testing::TestRun t;
  t("GROU 1 1 10\nGROU 2 11 20\nGROU 2 30 30\nGROU 3 X:1 X:9\n");
  // Residues 1..10 of ten atoms, 11..20 of ten, 21..29 of one, 30 of one.
  make_model(t.run, {{' ', 1, 20}}, 10);
  Atmdat& m = t.run.atmdat;
  for (int r = 21; r <= 30; ++r) {
    m.atxyzb.push_back({0.0f, 0.0f, 0.0f, 20.0f});
    m.atname.push_back({Text<4>("O"), Text<4>("HOH"), Text<4>(std::to_string(r))});
    m.atchn.push_back(' ');
    m.aticod.push_back(' ');
    m.attyp.push_back(3);
  }
  // Without this update gtgrup would stop after 200 atoms, miss residue 30 and drop slot 2 at
  // exactly 100.
  m.natom = static_cast<int>(m.atxyzb.size());
  gtgrup(t.run);
  const Pcrefi& p = t.run.pcrefi;
  ASSERT_EQ(p.ngroup, 1);
  EXPECT_EQ(p.nrange[0], 2);
  EXPECT_EQ(p.rngbeg[0][0], "11");
  EXPECT_EQ(p.rngbeg[0][1], "30");
  // The ranges of slot 2 moved down to index 0, so their old place must be emptied.
  EXPECT_EQ(p.nrange[1], 0);
  std::vector<int> expected(100, 0);
  expected.insert(expected.end(), 100, 1);
  expected.insert(expected.end(), 9, 0);
  expected.push_back(1);  // residue 30: a range of one residue, one atom
  EXPECT_EQ(groups_of(t.run), expected);
  const std::string log = t.messages();
  EXPECT_NE(log.find(" GTGRUP> *Warning* Only 100 atoms found for group\n"
                     " GTGRUP> Group will be ignored\n"),
            std::string::npos)
      << log;
  // Slot 3 has no atoms, and the warning is only for slots with at least one.
  EXPECT_EQ(log.find("Only   0"), std::string::npos);
}

TEST(Gtgrup, ARangeWhoseEndNeverComesRunsToTheEndAndNoRangeMeansNoGroup) {
  testing::TestRun t;
  t("GROU 1 5 999\n");
  make_model(t.run, {{' ', 1, 120}}, 1);
  gtgrup(t.run);
  // Residues 5..120 give 116 atoms, enough to keep the group.
  EXPECT_EQ(t.run.pcrefi.ngroup, 1);
  EXPECT_EQ(t.run.pcrefi.atgrp.front(), 0);
  EXPECT_EQ(t.run.pcrefi.atgrp.back(), 1);

  testing::TestRun none;
  make_model(none.run, {{' ', 1, 120}}, 1);
  gtgrup(none.run);
  EXPECT_EQ(none.run.pcrefi.ngroup, 0);
  // Comparing the whole log also shows that nothing is reported after this message.
  EXPECT_EQ(none.messages(), " GTGRUP> No user-defined rigid groups found\n");
}

}  // namespace
}  // namespace zent

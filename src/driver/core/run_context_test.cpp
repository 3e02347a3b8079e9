#include "driver/core/run_context.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "driver/core/messages.h"
#include "driver/test_support.h"

namespace zent {
namespace {

// A borrowed context holds the run's records (not its search map), writes on the run's
// log and listing, and its fatal end only throws: the closing pages are the run's.
TEST(BorrowedRun, SharesTheStreamsAndLeavesTheEndToTheRun) {
  testing::TestRun t("");
  t.run.celdim.cell[1][0] = 61.5f;
  t.run.memory.map.assign(1000, 1.0f);
  t.run.memory.bigb.push_back(BigTerm{1, 2, 3, 4.0f, 0.0f});
  const auto b = borrow_run(t.run);
  EXPECT_TRUE(b->borrowed);
  EXPECT_EQ(b->celdim.cell[1][0], 61.5f);
  EXPECT_EQ(b->memory.bigb.size(), 1u);
  EXPECT_TRUE(b->memory.map.empty());
  EXPECT_EQ(t.run.memory.map.size(), 1000u);
  put(b->prt(), "(' a line of the borrowed work')");
  try {
    fatal(*b, "(/,' XSCORR> *Fatal* ','on borrowed data',/,' PROGRAM ABORT')");
    FAIL() << "no end";
  } catch (const RunEnd& e) {
    EXPECT_EQ(e.status, 1);
  }
  EXPECT_NE(t.log.str().find(" XSCORR> *Fatal* on borrowed data"), std::string::npos);
  EXPECT_NE(t.prt.str().find(" a line of the borrowed work"), std::string::npos);
  EXPECT_EQ(t.prt.str().find("Listing of input commands"), std::string::npos);
  EXPECT_FALSE(t.run.borrowed);
}

}  // namespace
}  // namespace zent

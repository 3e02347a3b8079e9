/*
 * Checks the number conversion by its values, its exact fatal texts and its powers of ten. Each
 * case gets a fresh TestRun, whose captured log and listing show what the conversion wrote. Good
 * texts must leave the log empty; bad ones must throw RunEnd with status 1 after a single message.
 */
#include "driver/core/numeric.h"

#include <gtest/gtest.h>

#include "driver/test_support.h"

namespace zent {
namespace {

using testing::TestRun;

TEST(Numeric, Integers) {
  struct Case {
    const char* text;
    int want;
  };
  // Signs hold a column as zero digits: "12-" is 120 made negative. The lowest int is written as a
  // difference because 2147483648 itself does not fit an int literal.
  const Case kCases[] = {
      {"42", 42},
      {"-7", -7},
      {"+5", 5},
      {"007", 7},
      {"2.5", 3},
      {"-2.5", -3},
      {"1E2", 100},
      {"1-2", -102},
      {"12-", -120},
      {"", 0},
      {"2.49", 2},
      {"-0.4", 0},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    TestRun t;
    EXPECT_EQ(iiread(t.run, c.text), c.want);
    EXPECT_EQ(t.log.str(), "");
  }
}

// Single-precision expectations: each positional term is formed and added in float,
// column by column, so long texts may differ from the correctly rounded value.
TEST(Numeric, RealsInSinglePrecision) {
  // volatile makes the compiler carry out and store each step as a float, so pi_like repeats the
  // additions that rrread makes for "3.14159", digit by digit.
  volatile float tenth = 0.1f;
  volatile float pi_like = 0.0f;
  pi_like = 3.0f;
  pi_like = pi_like + 1.0f / 10.0f;
  pi_like = pi_like + 4.0f / 100.0f;
  pi_like = pi_like + 1.0f / 1000.0f;
  pi_like = pi_like + 5.0f / 10000.0f;
  pi_like = pi_like + 9.0f / 100000.0f;
  struct Case {
    const char* text;
    float want;
  };
  // In "1.2.5" the last point counts, so the columns before it are 1, 0, 2 and the value is 102.5.
  const Case kCases[] = {
      {"3.5", 3.5f},        {"-.25", -0.25f},  {".5-", 0.5f},     {"1.5E-1", 1.5f * tenth},
      {"2E3", 2000.0f},     {"10", 10.0f},     {"1.2.5", 102.5f},  // the first "." is a zero digit
      {"3.14159", pi_like}, {"-1-.5", -10.5f}, {"0.1", 0.1f},     {"7E-2", 7.0f * (tenth * tenth)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    TestRun t;
    float v = rrread(t.run, c.text);
    EXPECT_EQ(v, c.want);  // bit for bit
  }
}

TEST(Numeric, FatalTextsStopAtOnce) {
  struct Case {
    const char* text;
    bool real;
    const char* log;
  };
  // 2147483648 fails only without a minus. "1E10" is a valid float, so the refusal comes from
  // iiread after rrread has returned.
  const Case kCases[] = {
      {"1,5", false, "\n IIREAD> *Fatal* Unrecognized character in number > 1,5\n PROGRAM ABORT\n"},
      {"1,5", true, "\n RRREAD> *Fatal* Unrecognized character in number  > 1,5\n PROGRAM ABORT\n"},
      {"1E2.0", true,
       "\n RRREAD> *Fatal* Decimal points not allowed in exponents  > 1E2.0\n PROGRAM ABORT\n"},
      {"99999999999", false,
       "\n IIREAD> *Fatal* Number out of range > 99999999999\n PROGRAM ABORT\n"},
      {"2147483648", false,
       "\n IIREAD> *Fatal* Number out of range > 2147483648\n PROGRAM ABORT\n"},
      {"1E10", false, "\n IIREAD> *Fatal* Number out of range > 1E10\n PROGRAM ABORT\n"},
      {"1E99", true, "\n RRREAD> *Fatal* Number out of range > 1E99\n PROGRAM ABORT\n"},
      {"3a", false, "\n IIREAD> *Fatal* Unrecognized character in number > 3a\n PROGRAM ABORT\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    TestRun t;
    try {
      if (c.real)
        rrread(t.run, c.text);
      else
        iiread(t.run, c.text);
      // Reached only when the conversion returned instead of throwing.
      ADD_FAILURE() << "no stop";
    } catch (const RunEnd& e) {
      EXPECT_EQ(e.status, 1);
    }
    EXPECT_EQ(t.log.str(), c.log);
    EXPECT_EQ(t.prt.str(), "");  // no shutdown listing
  }
}

TEST(Numeric, PowersOfTenBySquaring) {
  EXPECT_EQ(pow10_single(0), 1.0f);
  EXPECT_EQ(pow10_single(10), 1e10f);
  // The expected value is a product of two rounded tenths, not 0.01f, since that is how the
  // function builds it.
  EXPECT_EQ(pow10_single(-2), 0.1f * 0.1f);
  // 10^40 exceeds the float range and must come out as infinity, which rrread relies on to detect
  // overflow.
  EXPECT_TRUE(std::isinf(pow10_single(40)));
}

}  // namespace
}  // namespace zent

/*
 * Pins down the Fortran-style layout engine by its exact output and input. The first half writes:
 * a layout string and a list of values go through the formatter, and the finished text is compared
 * character by character. The middle checks how layouts are parsed, split and refused, and that a
 * layout with values left over still comes to an end. The second half reads: a RecordReader over a
 * string stream hands out records, and targets bound to local variables receive the fields. Reads
 * on one reader share its position, so their order within a test matters.
 */
#include "driver/core/layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

namespace zent {
namespace {

// Parses the layout and formats the values in one step; the result includes the newline that ends
// each record.
std::string write(std::string_view layout, std::vector<Value> v) {
  return format_records(layout_of(layout), v);
}

TEST(LayoutWrite, RecordsFromLayouts) {
  struct Case {
    const char* layout;
    std::vector<Value> values;
    const char* want;
  };
  // Twenty values, 0.5 to 10.0, are too many for 15F10.5. The layout has no inner group, so it
  // starts again from its beginning and 15X indents the second record too, which holds the
  // remaining five.
  std::vector<float> twenty(20);
  for (int i = 0; i < 20; ++i)
    twenty[static_cast<std::size_t>(i)] = static_cast<float>(i + 1) * 0.5f;
  std::vector<Value> tv(twenty.begin(), twenty.end());
  const std::string line15 =
      std::string(15, ' ') +
      "   0.50000   1.00000   1.50000   2.00000   2.50000   3.00000   3.50000   4.00000"
      "   4.50000   5.00000   5.50000   6.00000   6.50000   7.00000   7.50000\n";
  const std::string line5 =
      std::string(15, ' ') + "   8.00000   8.50000   9.00000   9.50000  10.00000\n";
  const std::string two_lines = line15 + line5;
  // In F7.2, -0.001 rounds to zero and loses its minus sign, while 10000.00 needs eight columns
  // and so fills its seven with asterisks. Text fields pad on the left and cut on the right: A5
  // turns "ab" into "   ab" and A2 turns "abcd" into "ab".
  const Case kCases[] = {
      {"(10X,'MAXH=',I3,', MAXK=',I3,', MAXL=',I3)",
       {150, 150, 150},
       "          MAXH=150, MAXK=150, MAXL=150\n"},
      {"(1X,F7.2)", {-0.001f}, "    0.00\n"},
      {"(1X,F7.2)", {10000.0f}, " *******\n"},
      {"(E10.4)", {12.5f}, "0.1250E+02\n"},
      {"(E10.4)", {-12.5f}, "-.1250E+02\n"},
      {"(I2)", {123}, "**\n"},
      {"(15X,15F10.5)", tv, two_lines.c_str()},
      {"(9X,I9,' reflections total were read in')",
       {1234},
       "              1234 reflections total were read in\n"},
      // Trailing moves write nothing; text after the last value stops at a data item.
      {"(I3,5X)", {7}, "  7\n"},
      {"(I3,' a',I3,' b')", {1}, "  1 a\n"},
      {"(I2,/,I2)", {1, 2}, " 1\n 2\n"},
      {"(/,' X> ',A,/,' PROGRAM ABORT')", {"oops"}, "\n X> oops\n PROGRAM ABORT\n"},
      {"(/,/,'1',/,A,/,/)", {"HDR"}, "\n\n1\nHDR\n\n\n"},
      // Reversion: back to the last top-level group, a new record each time.
      {"(1X,'H',2(I3))", {1, 2, 3, 4, 5}, " H  1  2\n  3  4\n  5\n"},
      {"(2I3)", {1, 2, 3}, "  1  2\n  3\n"},
      {"(A5,A2,A)", {"ab", "abcd", "x  "}, "   ababx  \n"},
      {"(5HHello,I2)", {3}, "Hello 3\n"},
      {"(I5.3,I4)", {7, -12}, "  007 -12\n"},
      {"('It''s',I2)", {1}, "It's 1\n"},
      {"(1x,3(i2,1x),f5.1)", {1, 2, 3, 4.25f}, "  1  2  3   4.3\n"},
      {"(A)", {}, "\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.layout);
    EXPECT_EQ(write(c.layout, c.values), c.want);
  }
}

TEST(LayoutWrite, FixedField) {
  struct Case {
    double v;
    int w, d;
    const char* want;
  };
  // The zero before the point is given up only when the width demands it: 0.5 is "0.50" in four
  // columns and ".50" in three. Ties round away from zero, so 0.125 gives 0.13 and 2.5 gives "3.".
  // A value that rounds to zero drops its sign, and NaN and infinity fill the field with
  // asterisks. The widened 0.1f shows the float's own error in the ninth decimal.
  const Case kCases[] = {
      {0.5, 4, 2, "0.50"},
      {0.5, 3, 2, ".50"},
      {-0.5, 4, 2, "-.50"},
      {-0.5, 5, 2, "-0.50"},
      {-0.004, 5, 2, " 0.00"},
      {-0.005, 5, 2, "-0.01"},
      {0.25, 4, 1, " 0.3"},
      {-0.25, 5, 1, " -0.3"},
      {0.125, 4, 2, "0.13"},
      {2.5, 3, 0, " 3."},
      {-2.5, 4, 0, " -3."},
      {0.4, 3, 0, " 0."},
      {123.456, 7, 2, " 123.46"},
      {123.456, 5, 2, "*****"},
      {-1.0, 2, 1, "**"},
      {1e30, 10, 2, "**********"},
      {static_cast<double>(0.1f), 12, 9, " 0.100000001"},
      {std::numeric_limits<double>::quiet_NaN(), 6, 2, "******"},
      {std::numeric_limits<double>::infinity(), 6, 2, "******"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(format_fixed(c.v, c.w, c.d), c.want);
  }
}

TEST(LayoutWrite, ExponentField) {
  struct Case {
    double v;
    int w, d;
    const char* want;
  };
  // The mantissa lies below one, so 12.5 is 0.1250E+02. Rounding can carry into the exponent:
  // 0.99996 to four digits becomes 0.1000E+01. A three-digit exponent takes the place of the
  // letter, as in 0.1500+101. With four decimals 12.5 needs at least nine columns and -12.5 ten;
  // anything narrower is asterisks.
  const Case kCases[] = {
      {12.5, 10, 4, "0.1250E+02"},
      {-12.5, 10, 4, "-.1250E+02"},
      {-12.5, 11, 4, "-0.1250E+02"},
      {0.99996, 10, 4, "0.1000E+01"},
      {0.0, 10, 4, "0.0000E+00"},
      {0.0, 9, 4, ".0000E+00"},
      {1.5e100, 12, 4, "  0.1500+101"},
      {1.5e-101, 12, 4, "  0.1500-100"},
      {0.125, 9, 2, " 0.13E+00"},
      {-0.125, 9, 2, "-0.13E+00"},
      {12.5, 8, 4, "********"},
      {-12.5, 9, 4, "*********"},
      {1.0, 15, 6, "   0.100000E+01"},
      {-3.0e-5, 12, 3, "  -0.300E-04"},
      {std::numeric_limits<double>::quiet_NaN(), 10, 4, "**********"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(format_exp(c.v, c.w, c.d), c.want);
  }
}

TEST(LayoutWrite, IntegerAndContainers) {
  EXPECT_EQ(format_int(-5, 2), "-5");
  EXPECT_EQ(format_int(-50, 2), "**");
  // Zero with a minimum of zero digits prints as blanks only.
  EXPECT_EQ(format_int(0, 3, 0), "   ");
  std::ostringstream os;
  int a[3] = {1, 2, 3};
  std::vector<float> f{1.5f, 2.5f};
  // Arrays and vectors are spread into single values, so three integers, two reals and a string
  // meet 3I2, 2F4.1 and A in turn.
  put(os, "(3I2,2F4.1,1X,A)", a, f, std::string("end"));
  EXPECT_EQ(os.str(), " 1 2 3 1.5 2.5 end\n");
}

TEST(LayoutParse, ErrorsAndSplitting) {
  for (const char* bad : {"3I4", "(3I4", "(I)", "(F8)", "(Q4)", "('abc)", "(0I3)", "(4H ab)"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(Layout{bad}, LayoutError);
  }
  // The cut falls where the outer parenthesis closes; the nested 10(I7,3X) does not end a layout.
  auto parts = split_layouts("(12X,'Shell No. ',10(I7,3X))(12X,'No. Refl. ',10(I7,3X))");
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[1], "(12X,'No. Refl. ',10(I7,3X))");
  // Repeat counts multiply and moves count nothing: 3 + 3 = 6, and 2 * 2 + 1 = 5.
  EXPECT_EQ(Layout("(3I4, 3F8.2)").data_items(), 6);
  EXPECT_EQ(Layout("(1X, 2(I2, F4.1), A)").data_items(), 5);
  // A field wider than any record is refused when the layout is read.
  EXPECT_THROW(Layout{"(3I4,F8.2,8X,F999999.2)"}, LayoutError);
  // So are more decimals or minimum digits than any number conversion holds (an E item
  // with thousands of digits once overran the conversion buffer).
  for (const char* huge : {"(E4000.2000)", "(D300.256)", "(F400.300)", "(I4000.3999)"}) {
    SCOPED_TRACE(huge);
    EXPECT_THROW(Layout{huge}, LayoutError);
  }
  // 255 decimals or minimum digits are still accepted, where 256 were refused above. The sizes are
  // 300 columns plus the newline, and 45 blanks + 254 zeros + one digit = 300.
  EXPECT_EQ(write("(E300.255)", {1.0}).size(), 301u);
  EXPECT_EQ(write("(I300.255)", {7}), std::string(45, ' ') + std::string(254, '0') + "7\n");
}

// Values left over when the group that the layout reverts to takes none: writing and
// reading stop instead of starting records without end.
TEST(LayoutReversion, GroupWithoutDataEnds) {
  // F9.3 and F7.2 take two values; the layout then reverts to the group 4(...), which holds only
  // moves and slashes.
  const Layout l("(F9.3,3X,F7.2,4((/9(10X)X)X))");
  EXPECT_EQ(l.reverted_data_items(), 0);
  std::ostringstream out;
  put(out, l, 1.0f, 2.0f, 3.0f, 4.0f);
  // The bound checks only that output ends, not what it looks like.
  EXPECT_LT(out.str().size(), 1000u);
  std::istringstream in("    1.000      2.00\n\n\n");
  RecordReader rr(in);
  float v[3] = {};
  std::vector<Target> t{v[0], v[1], v[2]};
  // The third target can never be filled, so the read must report something other than success.
  EXPECT_NE(read_records(rr, l, t), ReadStatus::kOk);
}

// ---------------------------------------------------------------------------

TEST(LayoutRead, ReflectionRecord) {
  std::istringstream in(
      "   1   2   3   12345\n"   // three blanks: F = 123.45
      "   1   2   3    12345\n"  // four blanks: F = 12.34, sigma from the 5 = 0.05
      "  -4  10   0  1.5E2  -3.25   1+2\r\n"
      "   1   2   x    1.00\n");
  RecordReader rr(in);
  Layout lay("(3I4, 3F8.2)");
  // Starting at 9 shows that fields beyond the end of a short record are really set to zero and
  // not just left alone.
  int h = 9, k = 9, l = 9;
  float f = 9, s = 9, p = 9;
  std::vector<Target> t{h, k, l, f, s, p};
  ASSERT_EQ(read_records(rr, lay, t), ReadStatus::kOk);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(k, 2);
  EXPECT_EQ(l, 3);
  EXPECT_EQ(f, 123.45f);
  EXPECT_EQ(s, 0.0f);
  EXPECT_EQ(p, 0.0f);
  ASSERT_EQ(read_records(rr, lay, t), ReadStatus::kOk);
  EXPECT_EQ(f, 12.34f);
  EXPECT_EQ(s, 0.05f);
  // The carriage return before the newline must not spoil the last field.
  ASSERT_EQ(read_records(rr, lay, t), ReadStatus::kOk);
  EXPECT_EQ(h, -4);
  EXPECT_EQ(f, 150.0f);
  EXPECT_EQ(s, -3.25f);
  EXPECT_EQ(p, 1.0f);  // no point: 0.01 times 10^2
  // The letter in the third I4 field fails the read, but the record is used up: the next read
  // finds the end of the input.
  EXPECT_EQ(read_records(rr, lay, t), ReadStatus::kError);
  EXPECT_EQ(read_records(rr, lay, t), ReadStatus::kEnd);
}

TEST(LayoutRead, RealFields) {
  struct Case {
    const char* field;
    int d;
    bool ok;
    double want;
  };
  // Blanks inside a field are skipped, a D works as an exponent letter, and a signed exponent
  // needs no letter: 1.5-2 is 0.015. The implied decimals apply only without a point, so 12345
  // with d = 2 is 123.45. A lone sign reads as zero, but an exponent letter without digits is
  // refused.
  const Case kCases[] = {
      {"        ", 2, true, 0.0},  {"  12345 ", 2, true, 123.45}, {" 1 2 3 ", 0, true, 123.0},
      {"  1.5D1", 2, true, 15.0},  {"  2.5e-1", 2, true, 0.25},   {"  -.5", 2, true, -0.5},
      {"  1.5-2", 2, true, 0.015}, {" 1.2.3", 2, false, 0},       {" abc", 2, false, 0},
      {" 1.5E", 2, false, 0},      {"+", 2, true, 0.0},           {" 1E99999", 2, false, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.field);
    // No case expects -1, so a value that was never stored shows up.
    double v = -1;
    ASSERT_EQ(read_real_field(c.field, c.d, v, false), c.ok);
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.want);
    }
  }
  int i = 0;
  // Integer fields skip blanks as well, and an all-blank field stores zero. A decimal point or a
  // value beyond int is refused, while the lowest int still passes.
  EXPECT_TRUE(read_int_field(" 1 2 ", i));
  EXPECT_EQ(i, 12);
  EXPECT_TRUE(read_int_field("    ", i));
  EXPECT_EQ(i, 0);
  EXPECT_FALSE(read_int_field(" 1.0", i));
  EXPECT_FALSE(read_int_field("99999999999", i));
  EXPECT_TRUE(read_int_field("-2147483648", i));
}

TEST(LayoutRead, TextSlashAndReversion) {
  std::istringstream in("abcd  12\nxy\n  1  2\n  3  4\n");
  RecordReader rr(in);
  std::string a, b, c;
  int n = 0;
  std::vector<Target> t1{Target(a, 2), Target(b, 6), n};
  ASSERT_EQ(read_records(rr, Layout("(A4,A2,I2)"), t1), ReadStatus::kOk);
  EXPECT_EQ(a, "cd");      // a wider field keeps its rightmost characters
  EXPECT_EQ(b, "      ");  // the blanks of columns 5-6, padded to six
  EXPECT_EQ(n, 12);
  std::vector<Target> t2{Target(c, 3)};
  ASSERT_EQ(read_records(rr, Layout("(A)"), t2), ReadStatus::kOk);
  EXPECT_EQ(c, "xy ");
  int v[4] = {};
  // 2I3 takes two values per record, so four targets read two records; with the two reads above
  // that makes four.
  std::vector<Target> t3{v[0], v[1], v[2], v[3]};
  ASSERT_EQ(read_records(rr, Layout("(2I3)"), t3), ReadStatus::kOk);
  EXPECT_EQ(v[3], 4);
  EXPECT_EQ(rr.records(), 4);
}

TEST(LayoutRead, ListDirected) {
  // 2*1.5 supplies both x and y, and the list runs on into the second line. Nothing between two
  // commas is a null value, which still uses up its target.
  std::istringstream in("  3, 2*1.5\n 7 , , 9 / 11\n");
  RecordReader rr(in);
  int n = 0, m = -1, k = -1, j = -1;
  float x = 0, y = 0;
  std::vector<Target> t{n, x, y, m, k, j};
  ASSERT_EQ(read_list(rr, t), ReadStatus::kOk);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(x, 1.5f);
  EXPECT_EQ(y, 1.5f);
  EXPECT_EQ(m, 7);
  EXPECT_EQ(k, -1);  // null value: unchanged
  EXPECT_EQ(j, 9);
  std::istringstream in2("1 2\n");
  RecordReader rr2(in2);
  // Two values for three targets: the reader looks for another record and meets the end of the
  // input.
  std::vector<Target> t2{n, m, k};
  EXPECT_EQ(read_list(rr2, t2), ReadStatus::kEnd);
}

}  // namespace
}  // namespace zent

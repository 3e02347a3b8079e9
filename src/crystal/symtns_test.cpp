/*
 * Checks how symmetry cards are sorted into names, numbers and operators, and what each kind
 * leaves in the space-group tables and the log. The table-driven tests give every card a fresh
 * TestRun, so counts start from zero and the log holds the messages of that card alone. Two
 * further tests reuse one run for several cards to check the numbering and the capacity limit.
 */
#include "crystal/symtns.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/test_support.h"

namespace zent {
namespace {

using testing::TestRun;

// Zero-based and plain, so that the tables below can write an operator as nested braces; t is in
// twelfths.
struct Op {
  int r[3][3];
  int t[3];
};

// Copies operator n of crystal c out of the run's tables, whose indices start at 1, hence the
// shift by one.
Op op_of(const RunContext& run, int n, int c) {
  Op o{};
  for (int i = 1; i <= 3; ++i) {
    o.t[i - 1] = run.spgcym.isymt(i, n, c);
    for (int k = 1; k <= 3; ++k) o.r[i - 1][k - 1] = run.spgcym.isymr(i, k, n, c);
  }
  return o;
}

// EXPECT rather than ASSERT lets one failure report every differing element; "element 12" means
// row 1, column 2.
void expect_op(const Op& got, const Op& want) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(got.t[i], want.t[i]) << "translation row " << i + 1;
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(got.r[i][k], want.r[i][k]) << "element " << i + 1 << k + 1;
  }
}

// Operator cards: the rotation, the translation in twelfths, the card as kept (blanks
// removed) and the log.
struct CardCase {
  const char* card;
  Op op;
  const char* kept;
  const char* log;
};

// clang-format off
const CardCase kCards[] = {
    {"X,Y,Z", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}}, "X,Y,Z", ""},
    {"-X,Y+1/2,-Z", {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {0, 6, 0}}, "-X,Y+1/2,-Z", ""},
    {"-Y,X-Y,Z+1/3", {{{0, -1, 0}, {1, -1, 0}, {0, 0, 1}}, {0, 0, 4}}, "-Y,X-Y,Z+1/3", ""},
    {"1/2+X, 1/2-Y, -Z", {{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {6, 6, 0}}, "1/2+X,1/2-Y,-Z", ""},
    // Fractions in twelfths; a sign in front of a translation is not applied.
    {"Y,X,-Z+2/3", {{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {0, 0, 8}}, "Y,X,-Z+2/3", ""},
    {"X,Y,Z-1/4", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 3}}, "X,Y,Z-1/4", ""},
    {"-1/2+X,Y+3/4,Z+5/6", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {6, 9, 10}}, "-1/2+X,Y+3/4,Z+5/6", ""},
    {"X+1/6,Y,Z+1/8", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {2, 0, 1}}, "X+1/6,Y,Z+1/8", ""},
    // A later letter without its own sign takes the sign of the one before.
    {"-XY,Y,-Z", {{{-1, -1, 0}, {0, 1, 0}, {0, 0, -1}}, {0, 0, 0}}, "-XY,Y,-Z", ""},
    // "0" is not in the alphabet: warned about, kept in the text, otherwise ignored.
    {"X,Y,Z+0", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}}, "X,Y,Z+0",
     " SYMTNS> *Warning* 0 is an invalid character -- IGNORED\n"},
    {"X,Y;,Z", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}}, "X,Y;,Z",
     " SYMTNS> *Warning* ; is an invalid character -- IGNORED\n"},
};
// clang-format on

TEST(Symtns, OperatorCards) {
  for (const CardCase& c : kCards) {
    SCOPED_TRACE(c.card);
    TestRun t;
    // The blanks make the string longer than n, so the card's end is given by n and not by the
    // string's size.
    std::string text = std::string(c.card) + "      ";
    int n = static_cast<int>(std::string(c.card).size());
    symtns(t.run, text, n, 2);
    EXPECT_EQ(t.run.spgcym.nsym(2), 1);
    // The cards go to crystal 2; a count for crystal 1 would mean that the crystal index was mixed
    // up.
    EXPECT_EQ(t.run.spgcym.nsym(1), 0);
    expect_op(op_of(t.run, 1, 2), c.op);
    EXPECT_EQ(text.substr(0, static_cast<std::size_t>(n)), c.kept);
    EXPECT_EQ(t.log.str(), c.log);
    EXPECT_TRUE(t.run.spgcym.spgnam(2).blank());
    EXPECT_EQ(t.run.spgcym.nspg(2), 0);
  }
}

TEST(Symtns, CardsAreAppendedInOrder) {
  TestRun t;
  symtns(t.run, "X,Y,Z", 3);
  symtns(t.run, "-X,-Y,Z+1/2", 3);
  // ASSERT stops here if the second operator was not stored, since reading it back would then mean
  // nothing.
  ASSERT_EQ(t.run.spgcym.nsym(3), 2);
  expect_op(op_of(t.run, 2, 3), {{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, {0, 0, 6}});
}

// Names and numbers: only the card's first token decides.
struct NameCase {
  const char* card;
  const char* name;
  int number;
};

// A blank ends the token, so "P 21 21 21" yields just "P", and an eight-character name loses its
// last character. For "0" the expected number equals the value of an unset one, so the flag is
// what shows that it was recognised.
const NameCase kNames[] = {
    {"P212121", "P212121", 0},
    {"P 21 21 21", "P", 0},
    {"R32", "R32", 0},
    {"I4132", "I4132", 0},
    {"C2221XYZ", "C2221XY", 0},
    {"19", "", 19},
    {"230", "", 230},
    {"2", "", 2},
    {"0", "", 0},
};

TEST(Symnam, NamesAndNumbersAreRecordedOnly) {
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(c.card);
    TestRun t;
    // Starting from -1 proves that symnam sets the flag itself.
    int flag = -1;
    symnam(t.run, c.card, static_cast<int>(std::string(c.card).size()), 1, flag);
    EXPECT_EQ(flag, 1);
    symtns(t.run, c.card, 1);
    EXPECT_EQ(t.run.spgcym.spgnam(1).str(), Text<8>(c.name).str());
    EXPECT_EQ(t.run.spgcym.nspg(1), c.number);
    EXPECT_EQ(t.run.spgcym.nsym(1), 0);
    EXPECT_EQ(t.log.str(), "");
  }
}

// "1/2+X" is a single token that is not all digits, and "1234" exceeds the three digits allowed
// for a number, so both fall through with flag 0.
TEST(Symnam, OperatorCardsAreNotNames) {
  for (const char* card : {"X,Y,Z", "-X,Y,-Z", "Y,X,-Z", "1/2+X,Y,Z", "1234"}) {
    SCOPED_TRACE(card);
    TestRun t;
    int flag = -1;
    symnam(t.run, card, static_cast<int>(std::string(card).size()), 1, flag);
    EXPECT_EQ(flag, 0);
    EXPECT_TRUE(t.run.spgcym.spgnam(1).blank());
  }
}

struct FatalCase {
  const char* card;
  const char* log;
};

// Blanks do not separate rows: "X Y Z" puts 1 into all three columns of row 1 and leaves the other
// rows zero, giving determinant 0. "X,Y" lacks its third row, and "Y,X,Z" swaps two axes, giving
// -1.
const FatalCase kFatal[] = {
    {"X Y Z",
     "\n SYMTNS> *Fatal* The determinant of the rotation matrix is not +1 :  0\n PROGRAM ABORT\n"},
    {"-X,-Y,-Z",
     "\n SYMTNS> *Fatal* The determinant of the rotation matrix is not +1 : -1\n PROGRAM ABORT\n"},
    {"X,Y",
     "\n SYMTNS> *Fatal* The determinant of the rotation matrix is not +1 :  0\n PROGRAM ABORT\n"},
    {"Y,X,Z",
     "\n SYMTNS> *Fatal* The determinant of the rotation matrix is not +1 : -1\n PROGRAM ABORT\n"},
    // A fourth row has no place in the matrix.
    {"X,Y,Z,X",
     "\n SYMTNS> *Fatal* Symmetry card has more than three rows > X,Y,Z,X\n PROGRAM ABORT\n"},
    {"X,Y,Z,",
     "\n SYMTNS> *Fatal* Symmetry card has more than three rows > X,Y,Z,\n PROGRAM ABORT\n"},
};

TEST(Symtns, FatalCards) {
  for (const FatalCase& c : kFatal) {
    SCOPED_TRACE(c.card);
    TestRun t;
    EXPECT_THROW(symtns(t.run, c.card, 1), RunEnd);
    EXPECT_EQ(t.log.str(), c.log);
    // Each of these cards is stopped before the append, so the count must still be 0.
    EXPECT_EQ(t.run.spgcym.nsym(1), 0);
  }
}

TEST(Symtns, TwentyFifthOperatorIsFatal) {
  TestRun t;
  // Repeating one operator is enough to fill the table, because duplicates are stored like any
  // other card.
  for (int i = 0; i < kMaxSym; ++i) symtns(t.run, "-X,Y,-Z", 2);
  EXPECT_EQ(t.run.spgcym.nsym(2), 24);
  EXPECT_THROW(symtns(t.run, "-X,Y,-Z", 2), RunEnd);
  EXPECT_EQ(t.log.str(),
            "\n SYMTNS> *Fatal* Too many space group symmetry operators\n PROGRAM ABORT\n");
  // The limit is tested before the count is raised, so the refused card leaves it at 24.
  EXPECT_EQ(t.run.spgcym.nsym(2), 24);
}

}  // namespace
}  // namespace zent

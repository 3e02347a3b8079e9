/*
 * Checks how a command line is split into tokens, and how the case and justification helpers edit
 * a string in place. The parser tests pass the same padded text twice, as the working line and as
 * the typed copy. They then compare the token count and token texts held in the run with what
 * reached the log and the scratch listing.
 */
#include "driver/core/tokenizer.h"

#include <gtest/gtest.h>

#include <vector>

#include "driver/test_support.h"

namespace zent {
namespace {

using testing::TestRun;

std::string pad80(std::string s) {
  s.resize(80, ' ');
  return s;
}

TEST(Parser, TokensColumnsAndEcho) {
  struct Case {
    std::string line;
    std::vector<std::string> tokens;  // from the upper-cased line
    std::string echo;                 // the log; empty for no echo
  };
  // 76 blanks and four characters end the token exactly in column 80, the last one scanned.
  std::string at80 = std::string(76, ' ') + "ab12";
  const Case kCases[] = {
      {"title My Run, 2", {"TITLE", "MY", "RUN", "2"}, " PARSER> title My Run, 2\n"},
      {"RESO=3.0,10.0", {"RESO", "3.0", "10.0"}, " PARSER> RESO=3.0,10.0\n"},
      {"AOBS data.hkl ! native", {"AOBS", "DATA.HKL"}, " PARSER> AOBS data.hkl\n"},
      {"   ! only a comment", {}, ""},
      {"", {}, ""},
      {at80, {"AB12"}, " PARSER> ab12\n"},
      {"a\tb c", {"A\tB", "C"}, " PARSER> a\tb c\n"},
      {"  x,,= y  ", {"X", "Y"}, " PARSER> x,,= y\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    TestRun t;
    std::string line = pad80(c.line), copy = line;
    parser(t.run, line, copy, 80);
    ASSERT_EQ(t.run.parsin.ntok, static_cast<int>(c.tokens.size()));
    // Tokens count from 1 and the vector from 0; the ASSERT above keeps k - 1 within the vector.
    for (int k = 1; k <= t.run.parsin.ntok; ++k)
      EXPECT_EQ(token_text(t.run, line, k), c.tokens[static_cast<std::size_t>(k - 1)]);
    EXPECT_EQ(t.log.str(), c.echo);
    // The prefix " PARSER> " is 9 characters long, so the scratch text is the echo without it.
    std::string scr = c.echo.empty() ? "" : c.echo.substr(9);
    EXPECT_EQ(t.run.scratch().str(), scr);
  }
}

TEST(Parser, TwentyFiveTokensKeepTheLastAsTwenty) {
  std::string many;
  // Makes 25 tokens for 20 slots: 1 to 19 keep a to s, and each later token overwrites slot 20,
  // which ends as Y.
  for (char c = 'a'; c <= 'y'; ++c) many += std::string(1, c) + " ";
  TestRun t;
  std::string line = pad80(many), copy = line;
  parser(t.run, line, copy, 80);
  ASSERT_EQ(t.run.parsin.ntok, 20);
  EXPECT_EQ(token_text(t.run, line, 19), "S");
  EXPECT_EQ(token_text(t.run, line, 20), "Y");
  EXPECT_EQ(t.log.str(), " PARSER> " + many.substr(0, many.size() - 1) + "\n");
}

TEST(Parser, NegativeLengthTokenizesWithoutEcho) {
  TestRun t;
  std::string line = pad80("stop now ! x"), copy = line;
  // The sign only suppresses the echo: the line is still upper-cased and its comment blanked,
  // while the copy stays as typed.
  parser(t.run, line, copy, -80);
  EXPECT_EQ(t.run.parsin.ntok, 2);
  EXPECT_EQ(line, pad80("STOP NOW"));
  EXPECT_EQ(copy, pad80("stop now ! x"));
  EXPECT_EQ(t.log.str(), "");
  EXPECT_EQ(t.run.scratch().str(), "");
}

TEST(TextHelpers, CaseAndJustification) {
  struct Case {
    void (*fn)(std::string&, int);
    std::string in;
    int n;
    std::string want;
  };
  // The characters next to a-z and the byte above 127 must stay unchanged, as must anything beyond
  // the first n characters.
  const Case kCases[] = {
      {upcase, "abz{`A\xe9", 7, "ABZ{`A\xe9"},
      {upcase, "abc", 2, "ABc"},
      {ljstfy, "  ab  ", 6, "ab    "},
      {ljstfy, "ab  ", 4, "ab  "},
      {ljstfy, "    ", 4, "    "},
      {ljstfy, "  ab|x", 4, "ab  |x"},
      {rjstfy, "ab    ", 6, "    ab"},
      {rjstfy, "  ab", 4, "  ab"},
      {rjstfy, "   ", 3, "   "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    std::string s = c.in;
    c.fn(s, c.n);
    EXPECT_EQ(s, c.want);
  }
}

}  // namespace
}  // namespace zent

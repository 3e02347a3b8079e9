/*
 * Splits a command line into tokens by recording 1-based column ranges in run.parsin instead of
 * copying text. parser() scans the upper-cased line but cuts the echo from the copy at the same
 * columns, so both strings must agree column for column. token_span() depends on the ranges left
 * by the latest parser() call on that run.
 */
#include "driver/core/tokenizer.h"

#include <algorithm>

#include "driver/core/layout.h"

namespace zent {

void upcase(std::string& text, int n) {
  int m = std::min<int>(n, static_cast<int>(text.size()));
  for (int i = 0; i < m; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 97 && c <= 122) text[i] = static_cast<char>(c - 32);
  }
}

void ljstfy(std::string& text, int n) {
  int m = std::min<int>(n, static_cast<int>(text.size()));
  int first = 0;
  while (first < m && text[first] == ' ') ++first;
  // Text already at the left edge, or all blank, needs no shift; otherwise "  AB" with n = 4
  // becomes "AB  ".
  if (first == 0 || first == m) return;
  std::string moved = text.substr(first, m - first) + std::string(first, ' ');
  text.replace(0, m, moved);
}

void rjstfy(std::string& text, int n) {
  int m = std::min<int>(n, static_cast<int>(text.size()));
  int last = m;
  while (last > 0 && text[last - 1] == ' ') --last;
  if (last == m || last == 0) return;
  std::string moved = std::string(m - last, ' ') + text.substr(0, last);
  text.replace(0, m, moved);
}

namespace {
bool separator(char c) { return c == ' ' || c == ',' || c == '='; }
}  // namespace

void parser(RunContext& run, std::string& line, const std::string& copy, int n) {
  int m = n < 0 ? -n : n;
  if (static_cast<int>(line.size()) < m) line.resize(m, ' ');
  upcase(line, m);
  // A "!" starts a comment that runs to the end of the line.
  auto bang = line.find('!');
  if (bang != std::string::npos && static_cast<int>(bang) < m)
    std::fill(line.begin() + static_cast<long>(bang), line.begin() + m, ' ');

  Parsin& p = run.parsin;
  p.ntok = 0;
  bool inside = false;
  for (int i = 1; i <= m; ++i) {
    bool sep = separator(line[i - 1]);
    if (!sep && !inside) {
      // From the 21st token on, the newest token overwrites token 20.
      if (p.ntok < kMaxTok) ++p.ntok;
      p.ibeg(p.ntok) = i;
      inside = true;
    } else if (sep && inside) {
      p.iend(p.ntok) = i - 1;
      inside = false;
    }
    // A token touching the last column has no separator to close it: in "A BCD" with m = 5, token
    // 2 begins at 3 and ends here at 5.
    if (i == m && !sep) p.iend(p.ntok) = m;
  }
  if (p.ntok == 0 || n < 0) return;
  std::string echo = token_span(run, copy, 1, p.ntok);
  put(run.log(), "(' PARSER> ',A)", echo);
  if (run.echoed++ < RunContext::kMaxEchoKept) put(run.scratch(), "(A)", echo);
}

std::string token_span(const RunContext& run, const std::string& copy, int first, int last) {
  int b = run.parsin.ibeg(first);
  int e = run.parsin.iend(last);
  std::string padded = copy;
  if (static_cast<int>(padded.size()) < e) padded.resize(e, ' ');
  // Separators between the tokens are kept: tokens 1 to 2 of "a, b" span columns 1 to 4 and return
  // all of it.
  return padded.substr(b - 1, e - b + 1);
}

}  // namespace zent

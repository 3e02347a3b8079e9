/*
 * Reads one symmetry card for a crystal and stores its content in run.spgcym. The card goes first
 * to symnam, which looks at the first token alone; when that is a space-group name or number, the
 * card is finished. Otherwise the characters are parsed as a coordinate triplet such as
 * -X,Y+1/2,-Z into a matrix r and a translation t. The operator is appended after the determinant
 * and capacity checks, so a refused card leaves the stored operators as they were.
 */
#include "crystal/symtns.h"

#include <algorithm>
#include <string_view>

#include "driver/core/messages.h"
#include "driver/core/numeric.h"

namespace zent {

namespace {

constexpr std::string_view kLatticeLetters = "PABCFIR";

bool is_separator(char ch) { return ch == ' ' || ch == ',' || ch == '='; }

void check_crystal(RunContext& run, int icrys) {
  if (icrys < 1 || icrys > 3) {
    fatal(run, "(/,' SYMTNS> *Fatal* ','Unknown Crystal Number ',I4,/,' PROGRAM ABORT')", icrys);
  }
}

}  // namespace

void symnam(RunContext& run, const std::string& text, int n, int icrys, int& iflag) {
  iflag = 0;
  const std::string_view card =
      std::string_view(text).substr(0, static_cast<std::size_t>(std::max(n, 0)));
  std::size_t b = 0;
  while (b < card.size() && is_separator(card[b])) ++b;
  std::size_t e = b;
  while (e < card.size() && !is_separator(card[e])) ++e;
  const std::string_view token = card.substr(b, e - b);
  if (token.empty()) return;

  Spgcym& sg = run.spgcym;
  // A triplet falls through both tests with iflag 0: X, Y, Z and the signs are not lattice
  // letters, and the "/" in a token such as 1/2 fails the digit test.
  if (kLatticeLetters.find(token[0]) != std::string_view::npos) {
    // A name is one token: its first seven characters are kept.
    sg.spgnam(icrys) = token.substr(0, 7);
    iflag = 1;
  } else if (token.size() <= 3 && std::all_of(token.begin(), token.end(),
                                              [](char ch) { return ch >= '0' && ch <= '9'; })) {
    sg.nspg(icrys) = iiread(run, token);
    iflag = 1;
  }
}

void symtns(RunContext& run, const std::string& card, int icrys) {
  std::string text = card;
  int n = static_cast<int>(text.size());
  symtns(run, text, n, icrys);
}

void symtns(RunContext& run, std::string& text, int& n, int icrys) {
  check_crystal(run, icrys);
  n = std::clamp(n, 0, static_cast<int>(text.size()));
  int iflag = 0;
  symnam(run, text, n, icrys, iflag);
  if (iflag != 0) return;

  // The coordinate triplet, row by row: a letter puts the current sign into its column,
  // a digit is a translation (the numerator) or, after "/", its denominator.
  int r[3][3] = {};
  int t[3] = {};
  int j = 0;
  // The sign holds until another sign, a numerator or a comma changes it: in -X,Y the comma sets
  // it back to 1 for Y.
  int s = 1;
  bool fraction = false;
  std::string kept;
  for (int i = 0; i < n; ++i) {
    const char ch = text[static_cast<std::size_t>(i)];
    if (ch == ' ') continue;
    kept += ch;
    if (ch == 'X' || ch == 'Y' || ch == 'Z') {
      r[j][ch - 'X'] = s;
    } else if (ch == '+') {
      s = 1;
    } else if (ch == '-') {
      s = -1;
    } else if (ch == ',') {
      if (j == 2) {
        fatal(
            run,
            "(/,' SYMTNS> *Fatal* ','Symmetry card has more than three rows > ',A,/,' PROGRAM ABORT')",
            std::string_view(text).substr(0, static_cast<std::size_t>(n)));
      }
      ++j;
      s = 1;
    } else if (ch == '/') {
      fraction = true;
    } else if (ch >= '1' && ch <= '9') {
      const int d = ch - '0';
      if (!fraction) {
        t[j] = d;
        s = 1;
      } else {
        // Multiplying first keeps the integer division from losing the fraction: 2/3 gives 2 * 12
        // / 3 = 8, where 2 / 3 * 12 would give 0. The divisor is 1 to 9 in this branch, so it
        // cannot be zero.
        t[j] = t[j] * 12 / d;  // twelfths
        fraction = false;
      }
    } else {
      put(run.log(), "(' SYMTNS> *Warning* ',A,' is an invalid character -- IGNORED')",
          std::string_view(&ch, 1));
    }
  }

  // Only proper rotations belong to the space groups of chiral crystals.
  const int det = r[0][0] * r[1][1] * r[2][2] + r[0][1] * r[1][2] * r[2][0] +
                  r[0][2] * r[1][0] * r[2][1] - r[0][2] * r[1][1] * r[2][0] -
                  r[0][0] * r[1][2] * r[2][1] - r[0][1] * r[1][0] * r[2][2];
  // A card with fewer than three rows stops here too, since its unset row of zeros makes the
  // determinant 0; a mirror such as X,Y,-Z gives -1.
  if (det != 1) {
    fatal(
        run,
        "(/,' SYMTNS> *Fatal* ','The determinant of the ','rotation matrix is not +1 :',I3,/,' PROGRAM ABORT')",
        det);
  }

  Spgcym& sg = run.spgcym;
  if (sg.nsym(icrys) >= kMaxSym) {
    fatal(
        run,
        "(/,' SYMTNS> *Fatal* ','Too many space group symmetry ','operators',/,' PROGRAM ABORT')");
  }
  const int op = ++sg.nsym(icrys);
  for (int i = 1; i <= 3; ++i) {
    sg.isymt(i, op, icrys) = t[i - 1];
    for (int k = 1; k <= 3; ++k) sg.isymr(i, k, op, icrys) = r[i - 1][k - 1];
  }

  // kept is at most n characters long, so text keeps its length and its old tail: "X, Y, Z" with n
  // = 7 becomes "X,Y,Z Z" with n = 5, and a caller must go by n.
  text.replace(0, kept.size(), kept);
  n = static_cast<int>(kept.size());
}

}  // namespace zent

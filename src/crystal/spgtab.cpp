/*
 * Loads the built-in space groups into the run's symspg record, turns a crystal's group name,
 * number or operator cards into its operator list in spgcym, and sorts such lists into Laue codes.
 * inispg has to run first, because spsymm looks groups up in symspg. spgsym calls spsymm and then
 * moves the identity to slot 1, which gtlaue skips without checking. The record accessors count
 * from 1, while the generated arrays count from 0. The SymOp24 functions at the end read the
 * generated arrays directly and compare groups as sorted sets of operations in 24ths of a cell
 * edge.
 */
#include "crystal/spgtab.h"

#include <algorithm>
#include <cstdlib>

#include "crystal/spgdata.h"
#include "driver/core/messages.h"

namespace zent {

namespace {

constexpr char kCrystalLetters[] = "ABC";

// icrys must be 1 to 3, which spgsym checks before it gets here; 2 gives B. The view points into
// the static array, so it stays valid after the return.
std::string_view crystal_letter(int icrys) { return {&kCrystalLetters[icrys - 1], 1}; }

// Compares the translation as stored, without reducing it by whole cells. X+1/2,Y,Z has the unit
// matrix but a translation of 6 twelfths, so it is not the identity.
bool is_identity(const Spgcym& sg, int n, int c) {
  for (int i = 1; i <= 3; ++i) {
    if (sg.isymt(i, n, c) != 0) return false;
    for (int k = 1; k <= 3; ++k) {
      if (sg.isymr(i, k, n, c) != (i == k ? 1 : 0)) return false;
    }
  }
  return true;
}

void set_identity(Spgcym& sg, int n, int c) {
  for (int i = 1; i <= 3; ++i) {
    sg.isymt(i, n, c) = 0;
    for (int k = 1; k <= 3; ++k) sg.isymr(i, k, n, c) = (i == k ? 1 : 0);
  }
}

void copy_operator(Spgcym& sg, int from, int to, int c) {
  for (int i = 1; i <= 3; ++i) {
    sg.isymt(i, to, c) = sg.isymt(i, from, c);
    for (int k = 1; k <= 3; ++k) sg.isymr(i, k, to, c) = sg.isymr(i, k, from, c);
  }
}

}  // namespace

void inispg(RunContext& run) {
  Symspg& t = run.symspg;
  // Clearing the record first leaves a number without an entry with a blank name and a count of 0,
  // and spsymm takes that 0 as unsupported.
  t = Symspg{};
  t.nrotab = kNumSpgRotations;
  t.ntrtab = kNumSpgTranslations;
  for (int r = 0; r < kNumSpgRotations; ++r) {
    for (int i = 0; i < 3; ++i) {
      for (int k = 0; k < 3; ++k) t.rotab[r][i][k] = kSpgRotations[r][i][k];
    }
  }
  for (int r = 0; r < kNumSpgTranslations; ++r) {
    for (int i = 0; i < 3; ++i) t.trntab[r][i] = kSpgTranslations[r][i];
  }
  for (int g = 0; g < kNumSpgEntries; ++g) {
    const SpgEntry& e = kSpgEntries[g];
    t.spgtab(e.number) = e.name;
    t.nspops(e.number) = e.nops;
    for (int j = 0; j < e.nops; ++j) {
      // Indices are stored counting from 1 and spsymm subtracts 1 again, so the pair {0, 0} is
      // kept as 1, 1. Both sides have to change together.
      t.irottb[e.number - 1][j] = e.op[j][0] + 1;
      t.itrntb[e.number - 1][j] = e.op[j][1] + 1;
    }
  }
}

void spsymm(RunContext& run, int icrys) {
  Spgcym& sg = run.spgcym;
  const Symspg& t = run.symspg;
  int num = 0;
  // A name wins over a number when both are set.
  if (!sg.spgnam(icrys).blank()) {
    for (int n = 1; n <= kMaxSpg; ++n) {
      // The whole name must match, inner spaces included: P 21 21 21 does not find P212121.
      if (t.spgtab(n) == sg.spgnam(icrys)) {
        num = n;
        break;
      }
    }
    if (num == 0) {
      fatal(run, "(' SPSYMM> *Fatal* ','Unrecognized space group name > ',A,/,' PROGRAM ABORT')",
            sg.spgnam(icrys));
    }
  } else {
    num = sg.nspg(icrys);
    // Numbers above 230 have no entry and are refused like the unsupported ones.
    if (num < 1 || num > kMaxSpg || t.nspops(num) == 0) {
      fatal(run, "(' SPSYMM> *Fatal* ','Unsupported space group number > ',I3,/,' PROGRAM ABORT')",
            num);
    }
  }
  const int nops = t.nspops(num);
  // Overwriting the count is what drops the operator cards: six cards followed by P21 leave a list
  // of two.
  sg.nsym(icrys) = nops;
  for (int j = 1; j <= nops; ++j) {
    const int(&r)[3][3] = t.rotab[t.irottb[num - 1][j - 1] - 1];
    const int(&v)[3] = t.trntab[t.itrntb[num - 1][j - 1] - 1];
    for (int i = 1; i <= 3; ++i) {
      sg.isymt(i, j, icrys) = v[i - 1];
      for (int k = 1; k <= 3; ++k) sg.isymr(i, k, j, icrys) = r[i - 1][k - 1];
    }
  }
}

void spgsym(RunContext& run, int icrys) {
  // This has to come before icrys is used as an index anywhere below.
  if (icrys < 1 || icrys > 3) {
    put(run.prt(), "(/,' SPGSYM> *Fatal* ','Unknown Crystal Name ',I4,/,' PROGRAM ABORT')", icrys);
    endgam(run, 1);
  }
  Spgcym& sg = run.spgcym;
  const bool named = !sg.spgnam(icrys).blank();
  const bool numbered = sg.nspg(icrys) > 0;
  if (named || numbered) spsymm(run, icrys);

  // The identity goes first: later steps take operator 1 as the identity.
  int id = 0;
  // Stops at the first identity; a second one further down stays in the list as it is.
  for (int n = 1; n <= sg.nsym(icrys); ++n) {
    if (is_identity(sg, n, icrys)) {
      id = n;
      break;
    }
  }
  if (id == 0) {
    // The list is full at kMaxSym, so the test must come before the count is raised.
    if (sg.nsym(icrys) >= kMaxSym) {
      fatal(
          run,
          "(/,' SPGSYM> *Fatal* ','Too many space group symmetry ','operators',/,' PROGRAM ABORT')");
    }
    id = ++sg.nsym(icrys);
    set_identity(sg, id, icrys);
    put(run.log(), "(' SPGSYM> ','No identity symmetry card found ',' -- one will be inserted')");
  }
  if (id != 1) {
    // Operator 1 moves into the identity's slot before slot 1 is overwritten, otherwise it would
    // be lost. With the identity third, operators a, b, 1, d become 1, b, a, d.
    copy_operator(sg, 1, id, icrys);
    set_identity(sg, 1, icrys);
  }

  const std::string_view letter = crystal_letter(icrys);
  if (named) {
    put(run.prt(),
        "(/,/,5X,'Space Group Symmetry Operations for Crystal ',A,'  (Space Group Symbol : ',A,' )',/,/,11X,'No.',13X,'R o t a t i o n',14X,'Translation (Base 12)',/)",
        letter, sg.spgnam(icrys));
  } else if (numbered) {
    put(run.prt(),
        "(/,/,5X,'Space Group Symmetry Operations for Crystal ',A,'  (Space Group Number : ',I3,' )',/,/,11X,'No.',13X,'R o t a t i o n',14X,'Translation (Base 12)',/)",
        letter, sg.nspg(icrys));
  } else {
    put(run.prt(),
        "(/,/,5X,'Space Group Symmetry Operations for Crystal ',A,/,/,11X,'No.',13X,'R o t a t i o n',14X,'Translation (Base 12)',/)",
        letter);
  }
  static const Layout row{"(10X,I4,3X,3I3,3X,3I3,3X,3I3,6X,3I3)"};
  for (int n = 1; n <= sg.nsym(icrys); ++n) {
    // The three rows of the rotation, then the translation.
    std::array<int, 12> v{};
    for (int i = 1; i <= 3; ++i) {
      for (int k = 1; k <= 3; ++k) {
        v[static_cast<std::size_t>(3 * (i - 1) + k - 1)] = sg.isymr(i, k, n, icrys);
      }
      v[static_cast<std::size_t>(8 + i)] = sg.isymt(i, n, icrys);
    }
    put(run.prt(), row, n, v);
  }
}

void gtlaue(RunContext& run, std::array<int, 2>& ilaue) {
  const Spgcym& sg = run.spgcym;
  for (int c = 1; c <= 2; ++c) {
    // A self-rotation search copies A's code without looking at B's list, whose count could
    // otherwise end in the fatal default below.
    if (c == 2 && run.cntrol.lself != 0) {
      ilaue[1] = ilaue[0];
      break;
    }
    const int n = sg.nsym(c);
    // The element (3,3) of each operator tells a rotation about c (+1) from a two-fold
    // perpendicular to it (-1) and from an axis inclined to it (0).
    int sum33 = 0;
    int abs33 = 0;
    // Starts at 2 to leave out the identity, so the sums cover n - 1 operators; that is why the
    // tests below compare with 3, 5 and 11.
    for (int j = 2; j <= n; ++j) {
      sum33 += sg.isymr(3, 3, j, c);
      abs33 += std::abs(sg.isymr(3, 3, j, c));
    }
    int code = 0;
    switch (n) {
      case 1:
        code = 1;
        break;
      case 2:
        // Two-fold along b gives 2, along c gives 3; one along a has -1 in both places and gives
        // 0.
        code = sg.isymr(2, 2, 2, c) == 1 ? 2 : (sg.isymr(3, 3, 2, c) == 1 ? 3 : 0);
        break;
      case 3:
        code = sg.isymr(3, 3, 2, c) == 1 ? 7 : 13;
        break;
      case 4:
        // P4 has three rotations about c, sum 3; P222 has one about c and two across it, sum -1.
        code = sum33 == 3 ? 5 : 4;
        break;
      case 6:
        // P6 sums to 5. P321 has two +1 and three -1, so only the absolute sum is 5. Group 32 on
        // rhombohedral axes has mostly zeros there, absolute sum 1.
        code = sum33 == 5 ? 9 : (abs33 == 5 ? 8 : 14);
        break;
      case 8:
        code = 6;
        break;
      case 12:
        // P622 has no zero among its 11 elements; P23 has only its three two-folds, absolute sum
        // 3.
        code = abs33 == 11 ? 10 : 11;
        break;
      case 24:
        code = 12;
        break;
      default:
        fatal(
            run,
            "(' GTLAUE> *Fatal* ','Impossible number of space group ','symmetry operators ',I4,/,' Program Abort')",
            n);
    }
    ilaue[static_cast<std::size_t>(c - 1)] = code;
  }
}

std::string_view laue_name(int code) {
  // clang-format off
  static constexpr std::string_view kNames[14] = {
      "1 (bar)", "2/m (b-unique)", "2/m (c-unique)", "mmm", "4/m", "4/mmm", "3 (bar)",
      "3 (bar) m", "6/m", "6/mmm", "m 3 (bar)", "m 3 (bar) m", "3 (bar) (rhombohedral)",
      "3 (bar) m (rhombohedral)"};
  // clang-format on
  if (code < 1 || code > 14) return "";
  return kNames[code - 1];
}

std::vector<std::array<int, 3>> centring_vectors(char lattice) {
  switch (lattice) {
    case 'A':
      return {{0, 0, 0}, {0, 12, 12}};
    case 'B':
      return {{0, 0, 0}, {12, 0, 12}};
    case 'C':
      return {{0, 0, 0}, {12, 12, 0}};
    case 'I':
      return {{0, 0, 0}, {12, 12, 12}};
    case 'F':
      return {{0, 0, 0}, {0, 12, 12}, {12, 0, 12}, {12, 12, 0}};
    case 'R':  // obverse setting on hexagonal axes
      // 16 of 24 is 2/3. The second vector is twice the first, reduced: 32, 16, 16 becomes 8, 16,
      // 16.
      return {{0, 0, 0}, {16, 8, 8}, {8, 16, 16}};
    default:
      return {{0, 0, 0}};
  }
}

std::vector<SymOp24> normalized_ops(std::vector<SymOp24> ops) {
  // The % of a negative number is negative or zero in C++, hence the added 24: -6 becomes 18, and
  // 24 becomes 0. Reducing must precede the sort, so that equal operations end up side by side for
  // unique.
  for (SymOp24& o : ops)
    for (std::size_t i = 9; i < 12; ++i) o[i] = ((o[i] % 24) + 24) % 24;
  std::sort(ops.begin(), ops.end());
  ops.erase(std::unique(ops.begin(), ops.end()), ops.end());
  return ops;
}

namespace {

// An operator (rotation, translation in twelfths) with each centring translation added.
void add_with_centring(std::vector<SymOp24>& out, const int (&r)[3][3], const int (&t12)[3],
                       const std::vector<std::array<int, 3>>& centring) {
  for (const std::array<int, 3>& c : centring) {
    SymOp24 o{};
    for (std::size_t i = 0; i < 3; ++i) {
      for (std::size_t k = 0; k < 3; ++k) o[3 * i + k] = r[i][k];
      // Twelfths are doubled to 24ths. A half (6) plus a centring half (12) gives 24, which the
      // callers' normalized_ops turns into 0.
      o[9 + i] = 2 * t12[i] + c[i];
    }
    out.push_back(o);
  }
}

}  // namespace

std::vector<SymOp24> table_group_ops(int number) {
  std::vector<SymOp24> out;
  for (int g = 0; g < kNumSpgEntries; ++g) {
    const SpgEntry& e = kSpgEntries[g];
    if (e.number != number) continue;
    // The first letter of the group name is the lattice letter; F432 gives 24 x 4 = 96 operations.
    const std::vector<std::array<int, 3>> cen = centring_vectors(e.name[0]);
    for (int j = 0; j < e.nops; ++j)
      add_with_centring(out, kSpgRotations[e.op[j][0]], kSpgTranslations[e.op[j][1]], cen);
  }
  return normalized_ops(std::move(out));
}

std::vector<SymOp24> crystal_ops(const RunContext& run, int icrys,
                                 const std::vector<std::array<int, 3>>& centring) {
  const Spgcym& sg = run.spgcym;
  std::vector<SymOp24> out;
  for (int n = 1; n <= sg.nsym(icrys); ++n) {
    int r[3][3];
    int t[3];
    for (int i = 1; i <= 3; ++i) {
      t[i - 1] = sg.isymt(i, n, icrys);
      for (int k = 1; k <= 3; ++k) r[i - 1][k - 1] = sg.isymr(i, k, n, icrys);
    }
    add_with_centring(out, r, t, centring);
  }
  return normalized_ops(std::move(out));
}

int table_group_of(std::vector<SymOp24> ops) {
  ops = normalized_ops(std::move(ops));
  for (int g = 0; g < kNumSpgEntries; ++g) {
    const int n = kSpgEntries[g].number;
    // Both sides are normalized, so comparing the vectors compares the sets. Each table group is
    // rebuilt on the way, so the cost grows with the table.
    if (table_group_ops(n) == ops) return n;
  }
  return 0;
}

}  // namespace zent

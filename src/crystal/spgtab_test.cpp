/*
 * Checks the space-group table, the operator lists made from it and the Laue codes. The table is
 * compared with a list of names and counts, with triplets and rotation orders written out here,
 * and with a reference file read by read_reference. Helpers turn stored operators into Op values
 * and then into coordinate triplets, so that a failure can be read as symmetry notation. The later
 * tests feed cards to symtns, call spgsym, and then look at the crystal's operators, the listing,
 * the log or the code from gtlaue. A TestRun arrives with the table already built and set for a
 * self-rotation search.
 */
#include "crystal/spgtab.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/symtns.h"
#include "driver/test_support.h"

namespace zent {
namespace {

using testing::TestRun;

// Translations are in twelfths here, while SymOp24 has them in 24ths. Equality compares them as
// stored, so two operators a whole cell apart are different.
struct Op {
  std::array<int, 9> r;  // rows in order
  std::array<int, 3> t;  // twelfths
  bool operator<(const Op& o) const { return std::tie(r, t) < std::tie(o.r, o.t); }
  bool operator==(const Op& o) const = default;
};

// Reads the arrays of the run's record, not the generated ones, so the tests see what inispg
// stored. The stored indices count from 1, hence each - 1. A number without an entry gives an
// empty list.
std::vector<Op> table_ops(const RunContext& run, int number) {
  const Symspg& s = run.symspg;
  std::vector<Op> ops;
  for (int j = 0; j < s.nspops(number); ++j) {
    const auto& r = s.rotab[s.irottb[number - 1][j] - 1];
    const auto& v = s.trntab[s.itrntb[number - 1][j] - 1];
    Op o{};
    for (int i = 0; i < 3; ++i) {
      o.t[static_cast<std::size_t>(i)] = v[i];
      for (int k = 0; k < 3; ++k) o.r[static_cast<std::size_t>(3 * i + k)] = r[i][k];
    }
    ops.push_back(o);
  }
  return ops;
}

// Differs from the library's crystal_ops by having no centring argument. It neither sorts nor
// reduces, so the tests can check the order of the list and that the identity comes first.
std::vector<Op> crystal_ops(const RunContext& run, int c) {
  std::vector<Op> ops;
  for (int n = 1; n <= run.spgcym.nsym(c); ++n) {
    Op o{};
    for (int i = 1; i <= 3; ++i) {
      o.t[static_cast<std::size_t>(i - 1)] = run.spgcym.isymt(i, n, c);
      for (int k = 1; k <= 3; ++k) {
        o.r[static_cast<std::size_t>(3 * (i - 1) + k - 1)] = run.spgcym.isymr(i, k, n, c);
      }
    }
    ops.push_back(o);
  }
  return ops;
}

// The coordinate triplet of an operator as International Tables writes it: letters in
// the order X, Y, Z, then the translation as a reduced fraction.
std::string triplet(const Op& o) {
  std::string out;
  for (int i = 0; i < 3; ++i) {
    std::string row;
    for (int k = 0; k < 3; ++k) {
      const int v = o.r[static_cast<std::size_t>(3 * i + k)];
      // Only the sign of a coefficient is printed, which is enough for matrices made of -1, 0 and
      // 1. The plus sign is left out at the start of a row, so -1, 1, 0 reads -X+Y.
      if (v == 0) continue;
      if (v < 0)
        row += '-';
      else if (!row.empty())
        row += '+';
      row += "XYZ"[k];
    }
    const int t = o.t[static_cast<std::size_t>(i)];
    if (t != 0) {
      // A translation of 8 has the common divisor 4 with 12 and prints as 2/3; 9 has 3 and prints
      // as 3/4.
      const int g = std::gcd(t, 12);
      row += "+" + std::to_string(t / g) + "/" + std::to_string(12 / g);
    }
    out += (i ? "," : "") + row;
  }
  return out;
}

std::string triplets(const std::vector<Op>& ops) {
  std::string s;
  for (const Op& o : ops) s += (s.empty() ? "" : "; ") + triplet(o);
  return s;
}

// Expands along the first row. A proper rotation gives 1; a mirror or an inversion gives -1.
int det(const Op& o) {
  const auto& r = o.r;
  return r[0] * (r[4] * r[8] - r[5] * r[7]) - r[1] * (r[3] * r[8] - r[5] * r[6]) +
         r[2] * (r[3] * r[7] - r[4] * r[6]);
}

// x -> R1 (R2 x + t2) + t1, translations reduced into the cell.
Op product(const Op& a, const Op& b) {
  Op p{};
  for (int i = 0; i < 3; ++i) {
    // Starts from t1, and the inner loop adds R1 t2 one column at a time.
    int t = a.t[static_cast<std::size_t>(i)];
    for (int k = 0; k < 3; ++k) {
      int s = 0;
      for (int j = 0; j < 3; ++j) {
        s += a.r[static_cast<std::size_t>(3 * i + j)] * b.r[static_cast<std::size_t>(3 * j + k)];
      }
      p.r[static_cast<std::size_t>(3 * i + k)] = s;
      t += a.r[static_cast<std::size_t>(3 * i + k)] * b.t[static_cast<std::size_t>(k)];
    }
    // The screw -X,Y+1/2,-Z applied twice gives 6 + 6 = 12 in y, which becomes 0, so the product
    // is the identity. Adding 12 before the second % brings negative sums into 0 to 11.
    p.t[static_cast<std::size_t>(i)] = ((t % 12) + 12) % 12;
  }
  return p;
}

// The lattice-centring vectors (in twelfths) of a lattice letter; the rhombohedral
// lattice in its hexagonal setting (obverse).
std::vector<std::array<int, 3>> centring(char lattice) {
  // Written out again in twelfths, apart from the library's centring_vectors in 24ths. No group in
  // kGroups has an A or B lattice, so those letters fall to the default.
  switch (lattice) {
    case 'C':
      return {{0, 0, 0}, {6, 6, 0}};
    case 'I':
      return {{0, 0, 0}, {6, 6, 6}};
    case 'F':
      return {{0, 0, 0}, {0, 6, 6}, {6, 0, 6}, {6, 6, 0}};
    case 'R':
      return {{0, 0, 0}, {8, 4, 4}, {4, 8, 8}};
    default:
      return {{0, 0, 0}};
  }
}

// The 65 groups as the program knows them: number, name and operator count.
struct Group {
  int number;
  const char* name;
  int nops;
};

// clang-format off
const Group kGroups[] = {
    {1, "P1", 1}, {3, "P2", 2}, {4, "P21", 2}, {5, "C2", 2}, {16, "P222", 4}, {17, "P2221", 4},
    {18, "P21212", 4}, {19, "P212121", 4}, {20, "C2221", 4}, {21, "C222", 4}, {22, "F222", 4},
    {23, "I222", 4}, {24, "I212121", 4}, {75, "P4", 4}, {76, "P41", 4}, {77, "P42", 4},
    {78, "P43", 4}, {79, "I4", 4}, {80, "I41", 4}, {89, "P422", 8}, {90, "P4212", 8},
    {91, "P4122", 8}, {92, "P41212", 8}, {93, "P4222", 8}, {94, "P42212", 8}, {95, "P4322", 8},
    {96, "P43212", 8}, {97, "I422", 8}, {98, "I4122", 8}, {143, "P3", 3}, {144, "P31", 3},
    {145, "P32", 3}, {146, "R3", 3}, {149, "P312", 6}, {150, "P321", 6}, {151, "P3112", 6},
    {152, "P3121", 6}, {153, "P3212", 6}, {154, "P3221", 6}, {155, "R32", 6}, {168, "P6", 6},
    {169, "P61", 6}, {170, "P65", 6}, {171, "P62", 6}, {172, "P64", 6}, {173, "P63", 6},
    {177, "P622", 12}, {178, "P6122", 12}, {179, "P6522", 12}, {180, "P6222", 12},
    {181, "P6422", 12}, {182, "P6322", 12}, {195, "P23", 12}, {196, "F23", 12}, {197, "I23", 12},
    {198, "P213", 12}, {199, "I213", 12}, {207, "P432", 24}, {208, "P4232", 24}, {209, "F432", 24},
    {210, "F4132", 24}, {211, "I432", 24}, {212, "P4332", 24}, {213, "P4132", 24},
    {214, "I4132", 24},
};
// clang-format on

TEST(Inispg, TableHoldsExactlyTheSixtyFiveGroups) {
  TestRun t;
  std::map<int, const Group*> want;
  for (const Group& g : kGroups) want[g.number] = &g;
  // The map is keyed by number, so a number listed twice in kGroups would make it smaller than 65.
  ASSERT_EQ(want.size(), 65u);
  for (int n = 1; n <= kMaxSpg; ++n) {
    SCOPED_TRACE(n);
    auto it = want.find(n);
    // The numbers between the listed groups matter as much: spsymm refuses them only because their
    // count is 0.
    if (it == want.end()) {
      EXPECT_TRUE(t.run.symspg.spgtab(n).blank());
      EXPECT_EQ(t.run.symspg.nspops(n), 0);
    } else {
      // Sending the expected name through Text<8> gives it the same form as the stored one.
      EXPECT_EQ(t.run.symspg.spgtab(n).str(), Text<8>(it->second->name).str());
      EXPECT_EQ(t.run.symspg.nspops(n), it->second->nops);
    }
  }
  const Symspg& s = t.run.symspg;
  EXPECT_EQ(triplet(table_ops(t.run, 1)[0]), "X,Y,Z");
  // The first rotation and the first translation of the pools are the unit matrix and zero.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(s.trntab[0][i], 0);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(s.rotab[0][i][k], i == k ? 1 : 0);
  }
}

// The rows of the table that tell its order and conventions apart.
struct Telling {
  int number;
  const char* ops;
};

// Group 5 shows that a centred group holds only its (0,0,0)+ set: C2 has two operators here, not
// four. Group 146 shows R3 on hexagonal axes, with three operators. In group 178 the sixfold screw
// turns by 60 degrees with 1/6 and by 120 degrees with 1/3.
const Telling kTelling[] = {
    {4, "X,Y,Z; -X,Y+1/2,-Z"},
    {5, "X,Y,Z; -X,Y,-Z"},
    {19, "X,Y,Z; -X+1/2,-Y,Z+1/2; -X,Y+1/2,-Z+1/2; X+1/2,-Y+1/2,-Z"},
    {92,
     "X,Y,Z; -X,-Y,Z+1/2; -Y+1/2,X+1/2,Z+1/4; Y+1/2,-X+1/2,Z+3/4; -X+1/2,Y+1/2,-Z+1/4; "
     "X+1/2,-Y+1/2,-Z+3/4; Y,X,-Z; -Y,-X,-Z+1/2"},
    {146, "X,Y,Z; -Y,X-Y,Z; -X+Y,-X,Z"},
    {178,
     "X,Y,Z; -Y,X-Y,Z+1/3; -X+Y,-X,Z+2/3; -X,-Y,Z+1/2; Y,-X+Y,Z+5/6; X-Y,X,Z+1/6; "
     "Y,X,-Z+1/3; X-Y,-Y,-Z; -X,-X+Y,-Z+2/3; -Y,-X,-Z+5/6; -X+Y,Y,-Z+1/2; X,X-Y,-Z+1/6"},
};

TEST(Inispg, TellingRows) {
  TestRun t;
  for (const Telling& c : kTelling) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(triplets(table_ops(t.run, c.number)), c.ops);
  }
  const std::vector<Op> i4132 = table_ops(t.run, 214);
  // An ASSERT, because the next lines index element 12.
  ASSERT_EQ(i4132.size(), 24u);
  EXPECT_EQ(triplet(i4132[12]), "Y+3/4,X+1/4,-Z+1/4");
  // Checks the raw twelfths beside the printed fractions: 9, 3, 3 is 3/4, 1/4, 1/4.
  EXPECT_EQ(i4132[12].t, (std::array<int, 3>{9, 3, 3}));
}

// The rotation parts of the general positions, in the order in which International
// Tables prints them, for each crystal class of the Sohncke groups.
std::vector<std::string> ita_rotations(int number) {
  // The number must be one from kGroups. The limits below are tried in rising order and the first
  // that fits wins, so the order of the tests matters; 4 stops at the limit 5, and 19 passes it
  // and stops at 24.
  const std::vector<std::string> c23 = {"X,Y,Z", "-X,-Y,Z", "-X,Y,-Z", "X,-Y,-Z",
                                        "Z,X,Y", "Z,-X,-Y", "-Z,-X,Y", "-Z,X,-Y",
                                        "Y,Z,X", "-Y,Z,-X", "Y,-Z,-X", "-Y,-Z,X"};
  const std::vector<std::string> c6 = {"X,Y,Z",   "-Y,X-Y,Z", "-X+Y,-X,Z",
                                       "-X,-Y,Z", "Y,-X+Y,Z", "X-Y,X,Z"};
  // Takes its first list by value, so the shared c6 and c23 lists stay unchanged.
  auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  if (number == 1) return {"X,Y,Z"};
  if (number <= 5) return {"X,Y,Z", "-X,Y,-Z"};
  if (number <= 24) return {"X,Y,Z", "-X,-Y,Z", "-X,Y,-Z", "X,-Y,-Z"};
  if (number <= 80) return {"X,Y,Z", "-X,-Y,Z", "-Y,X,Z", "Y,-X,Z"};
  if (number <= 98) {
    return {"X,Y,Z", "-X,-Y,Z", "-Y,X,Z", "Y,-X,Z", "-X,Y,-Z", "X,-Y,-Z", "Y,X,-Z", "-Y,-X,-Z"};
  }
  if (number <= 146) return {"X,Y,Z", "-Y,X-Y,Z", "-X+Y,-X,Z"};
  // These three have their two-folds in other directions than 150, 152, 154 and 155, which share
  // the last column of the next case. They must be picked out before that limit takes them.
  if (number == 149 || number == 151 || number == 153) {
    return {"X,Y,Z", "-Y,X-Y,Z", "-X+Y,-X,Z", "-Y,-X,-Z", "-X+Y,Y,-Z", "X,X-Y,-Z"};
  }
  if (number <= 155) return {"X,Y,Z", "-Y,X-Y,Z", "-X+Y,-X,Z", "Y,X,-Z", "X-Y,-Y,-Z", "-X,-X+Y,-Z"};
  if (number <= 173) return c6;
  if (number <= 182) {
    return join(c6, {"Y,X,-Z", "X-Y,-Y,-Z", "-X,-X+Y,-Z", "-Y,-X,-Z", "-X+Y,Y,-Z", "X,X-Y,-Z"});
  }
  if (number <= 199) return c23;
  // The 12 rotations of class 23 come first and 12 more follow, which makes the 24 of groups 207
  // to 214.
  return join(c23, {"Y,X,-Z", "-Y,-X,-Z", "Y,-X,Z", "-Y,X,Z", "X,Z,-Y", "-X,Z,Y", "-X,-Z,-Y",
                    "X,-Z,Y", "Z,Y,-X", "Z,-Y,X", "-Z,Y,X", "-Z,-Y,-X"});
}

TEST(Inispg, EveryGroupIsAProperGroupInPrintedOrder) {
  TestRun t;
  for (const Group& g : kGroups) {
    SCOPED_TRACE(g.name);
    const std::vector<Op> ops = table_ops(t.run, g.number);
    ASSERT_EQ(static_cast<int>(ops.size()), g.nops);
    // spsymm copies a group into a crystal's list without a check of its own, so each group has to
    // fit kMaxSym.
    ASSERT_LE(g.nops, kMaxSym);
    EXPECT_EQ(triplet(ops[0]), "X,Y,Z");
    std::vector<std::string> rot;
    for (const Op& o : ops) {
      EXPECT_EQ(det(o), 1) << triplet(o);
      for (int v : o.t) EXPECT_TRUE(v >= 0 && v < 12) << triplet(o);
      // With the translation cleared the triplet shows only the rotation part, which is what
      // ita_rotations lists.
      Op r = o;
      r.t = {0, 0, 0};
      rot.push_back(triplet(r));
    }
    EXPECT_EQ(rot, ita_rotations(g.number));

    // Closed under products, modulo the lattice translations (centring included), and
    // no two operators the same modulo the lattice.
    const auto cen = centring(g.name[0]);
    // Counts the operators that equal p up to a centring vector. 0 means p is not in the group; 2
    // means that two operators are the same modulo the lattice.
    auto find = [&](const Op& p) {
      int hits = 0;
      for (const Op& o : ops) {
        if (o.r != p.r) continue;
        for (const auto& v : cen) {
          bool same = true;
          for (int i = 0; i < 3; ++i) {
            const std::size_t u = static_cast<std::size_t>(i);
            // In a C lattice a difference of 6, 6, 0 is no difference, since subtracting the
            // vector {6, 6, 0} leaves 0. Differences of whole cells vanish through the % 12.
            same = same && ((p.t[u] - o.t[u] - v[u]) % 12 + 12) % 12 == 0;
          }
          hits += same ? 1 : 0;
        }
      }
      return hits;
    };
    // Each operator has to find itself and nothing else.
    for (const Op& o : ops) EXPECT_EQ(find(o), 1) << triplet(o);
    // Inverses need no test of their own: a finite set of rotations with translations modulo the
    // lattice that is closed under products contains them.
    for (const Op& a : ops) {
      for (const Op& b : ops) {
        EXPECT_EQ(find(product(a, b)), 1) << triplet(a) << " * " << triplet(b);
      }
    }
  }
}

// The reference written by tools/spacegroups_gemmi.py from python3-gemmi.
struct RefGroup {
  std::string name;
  bool sohncke = false;
  std::string laue;
  std::vector<std::array<int, 3>> cen;   // 24ths
  std::vector<std::array<int, 12>> ops;  // rotation rows, translation in 24ths
};

std::map<int, RefGroup> read_reference() {
  std::ifstream f(std::string(ZENT_SOURCE_DIR) + "/tests/data/spacegroups_gemmi.txt");
  std::map<int, RefGroup> ref;
  // Points to the group that the following cen and op lines belong to. Elements of a std::map do
  // not move when others are added, so the pointer stays good.
  RefGroup* cur = nullptr;
  // If the file cannot be opened the loop does not run and the map stays empty; the callers check
  // for 230 groups.
  for (std::string line; std::getline(f, line);) {
    std::istringstream s(line);
    std::string kind;
    s >> kind;
    if (kind == "group") {
      int n = 0, sohncke = 0, ncen = 0, nops = 0;
      RefGroup g;
      // Reads the fields in the order of the group line. The two counts are not compared with the
      // number of cen and op lines that follow.
      s >> n >> g.name >> sohncke >> g.laue >> ncen >> nops;
      g.sohncke = sohncke != 0;
      cur = &(ref[n] = g);
    } else if (kind == "cen" && cur) {
      std::array<int, 3> v{};
      s >> v[0] >> v[1] >> v[2];
      cur->cen.push_back(v);
    } else if (kind == "op" && cur) {
      std::array<int, 12> v{};
      for (int& x : v) s >> x;
      cur->ops.push_back(v);
    }
  }
  return ref;
}

TEST(Inispg, SameOperatorsAsSecondSourceModuloCentring) {
  const std::map<int, RefGroup> ref = read_reference();
  ASSERT_EQ(ref.size(), 230u) << "tests/data/spacegroups_gemmi.txt missing or incomplete";
  TestRun t;
  for (int n = 1; n <= kMaxSpg; ++n) {
    SCOPED_TRACE(n);
    const RefGroup& g = ref.at(n);
    // Checks both directions over all 230 numbers: a group has operators in the table exactly when
    // the reference marks it as Sohncke.
    EXPECT_EQ(g.sohncke, t.run.symspg.nspops(n) > 0) << g.name;
    if (!g.sohncke) continue;
    const std::vector<Op> ops = table_ops(t.run, n);
    ASSERT_EQ(ops.size(), g.ops.size());
    // Counts the hits on each reference operator. One match per table operator and one use per
    // reference operator together make the pairing one to one, whatever the order of the two
    // lists.
    std::vector<int> used(g.ops.size(), 0);
    for (const Op& o : ops) {
      int match = 0;
      for (std::size_t j = 0; j < g.ops.size(); ++j) {
        const auto& r = g.ops[j];
        // Compares the nine rotation elements only; the reference array has the translation after
        // them.
        if (!std::equal(o.r.begin(), o.r.end(), r.begin())) continue;
        // The table is in twelfths and the reference in 24ths, so the table's value is doubled. A
        // table translation of 0 against 12 with a centring of 12 gives 0 - 12 - 12 = -24, which
        // counts as equal.
        for (const auto& c : g.cen) {
          bool same = true;
          for (std::size_t i = 0; i < 3; ++i)
            same = same && ((2 * o.t[i] - r[9 + i] - c[i]) % 24 + 24) % 24 == 0;
          if (same) {
            ++match;
            ++used[j];
          }
        }
      }
      EXPECT_EQ(match, 1) << triplet(o);
    }
    for (int u : used) EXPECT_EQ(u, 1);
  }
}

// A group is recognised by its operations alone, centring included, as a file that
// lists them (an MTZ header) describes it: every group of the table from the second
// source's operations, in any order and with translations off by whole cells; other
// settings, origins and groups are none of the table's.
TEST(TableGroupOf, EveryGroupFromItsOperations) {
  const std::map<int, RefGroup> ref = read_reference();
  ASSERT_EQ(ref.size(), 230u) << "tests/data/spacegroups_gemmi.txt missing or incomplete";
  int found = 0;
  for (const auto& [n, g] : ref) {
    if (!g.sohncke) continue;
    SCOPED_TRACE(g.name);
    std::vector<SymOp24> all;
    for (const auto& o : g.ops)
      for (const auto& c : g.cen) {
        SymOp24 x = o;
        // Adds 0, 24 and 48 to x, y and z, that is 0, 1 and 2 whole cells, which table_group_of
        // has to reduce away.
        for (std::size_t i = 0; i < 3; ++i) x[9 + i] = o[9 + i] + c[i] + 24 * static_cast<int>(i);
        all.push_back(x);
      }
    // The order is turned round to show that it does not matter.
    std::reverse(all.begin(), all.end());
    EXPECT_EQ(table_group_of(all), n);
    EXPECT_EQ(table_group_ops(n), normalized_ops(all));
    ++found;
  }
  // Guards against a loop that passes because it skipped groups.
  EXPECT_EQ(found, 65);

  // Nine rotation elements by rows, then the translation in 24ths, so 12 is half a cell edge.
  const SymOp24 one{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  const SymOp24 two_b{-1, 0, 0, 0, 1, 0, 0, 0, -1, 0, 0, 0};
  const SymOp24 screw_b{-1, 0, 0, 0, 1, 0, 0, 0, -1, 0, 12, 0};
  const SymOp24 screw_c{-1, 0, 0, 0, -1, 0, 0, 0, 1, 0, 0, 12};
  const SymOp24 c_centring{1, 0, 0, 0, 1, 0, 0, 0, 1, 12, 12, 0};
  const SymOp24 two_b_c{-1, 0, 0, 0, 1, 0, 0, 0, -1, 12, 12, 0};
  std::vector<SymOp24> shifted = table_group_ops(19);  // P212121, origin moved by a/4
  // The shift is along a only, so just the first column of R enters: elements 0, 3 and 6. In
  // -X+1/2 the x translation becomes 12 + 6 + 6 = 24, a whole cell, so the half is gone and the
  // set no longer equals the table's.
  for (SymOp24& o : shifted) {
    // x' = R (x - s) + t + s: t' = t + s - R s with s = (6, 0, 0) 24ths.
    o[9] += 6 - 6 * o[0];
    o[10] += -6 * o[3];
    o[11] += -6 * o[6];
  }
  struct Case {
    const char* what;
    std::vector<SymOp24> ops;
    int want;
  };
  // Repeated operations are dropped before the comparison. C2 and P2 have the same two operators,
  // so only the centring operations tell them apart.
  const Case kCases[] = {
      {"P1", {one}, 1},
      {"P2, operators repeated", {two_b, one, two_b}, 3},
      {"P21, b unique", {one, screw_b}, 4},
      {"P1121, c unique: another setting", {one, screw_c}, 0},
      {"C2", {one, two_b, c_centring, two_b_c}, 5},
      {"C2 without its centring is P2", {one, two_b}, 3},
      {"P212121 with its origin moved", shifted, 0},
      {"no operations", {}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(table_group_of(c.ops), c.want);
  }
}

// A file that cannot be opened gives empty text, not an error.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The committed table and reference are what their tools write today.
TEST(Inispg, GeneratedFilesAreUpToDate) {
  namespace fs = std::filesystem;
  const fs::path src = ZENT_SOURCE_DIR;
  const fs::path lib = "/usr/share/ccp4/symop.lib";
  // Skips on machines without the interpreter or the symmetry library, since the table cannot be
  // generated there.
  if (!fs::exists("/usr/bin/python3") || !fs::exists(lib)) {
    GTEST_SKIP() << "needs /usr/bin/python3 and " << lib
                 << "; install with: sudo apt-get install python3 libccp4-data";
  }
  // The process number in the name keeps test runs at the same time from writing to the same file.
  const fs::path out = fs::temp_directory_path() / ("zent_spgdata_" + std::to_string(::getpid()));
  const std::string gen = "/usr/bin/python3 " + (src / "tools/gen_spacegroups.py").string() + " " +
                          lib.string() + " > " + out.string();
  ASSERT_EQ(std::system(gen.c_str()), 0) << gen;
  // Compares the text exactly, so an edit by hand to spgdata.cpp fails here; changes belong in the
  // generator.
  EXPECT_EQ(slurp(out), slurp(src / "src/crystal/spgdata.cpp"))
      << "regenerate: python3 tools/gen_spacegroups.py " << lib << " > src/crystal/spgdata.cpp";
  // This half runs only where python can import gemmi. It reuses the output file, which the
  // shell's > empties first.
  if (std::system("/usr/bin/python3 -c 'import gemmi' 2>/dev/null") == 0) {
    const std::string ref =
        "/usr/bin/python3 " + (src / "tools/spacegroups_gemmi.py").string() + " > " + out.string();
    ASSERT_EQ(std::system(ref.c_str()), 0) << ref;
    EXPECT_EQ(slurp(out), slurp(src / "tests/data/spacegroups_gemmi.txt"));
  }
  fs::remove(out);
}

TEST(Gtlaue, EveryGroupHasTheLaueClassOfTheSecondSource) {
  const std::map<int, RefGroup> ref = read_reference();
  ASSERT_EQ(ref.size(), 230u);
  // The monoclinic groups are in the b-unique setting, R3 and R32 in hexagonal axes.
  const std::map<std::string, int> code = {{"-1", 1},     {"2/m", 2},  {"mmm", 4},  {"4/m", 5},
                                           {"4/mmm", 6},  {"-3", 7},   {"-3m", 8},  {"6/m", 9},
                                           {"6/mmm", 10}, {"m-3", 11}, {"m-3m", 12}};
  // In these settings the codes 3, 13 and 14 do not occur, which is why the map above has only
  // eleven.
  for (const Group& g : kGroups) {
    SCOPED_TRACE(g.name);
    TestRun t;
    // With 0, gtlaue works out B's code from B's own operators and does not copy A's.
    t.run.cntrol.lself = 0;
    // A is set by number and B by name, so both ways through spsymm must lead to the same code.
    t.run.spgcym.nspg(1) = g.number;
    t.run.spgcym.spgnam(2) = g.name;
    // spsymm is enough without spgsym, because each table group already starts with the identity.
    spsymm(t.run, 1);
    spsymm(t.run, 2);
    std::array<int, 2> laue{-1, -1};
    gtlaue(t.run, laue);
    EXPECT_EQ(laue[0], code.at(ref.at(g.number).laue));
    EXPECT_EQ(laue[1], laue[0]);
  }
}

// Crystal A's operators from cards (or a group), then gtlaue.
struct LaueCase {
  const char* what;
  std::vector<const char*> cards;
  int code;
};

// A single card such as -X,-Y,Z makes a group of two, since spgsym adds the identity. The two-fold
// along a fits neither the b nor the c setting and gives 0. The last two lists with Z,X,Y have
// their threefold along the cell diagonal, which leads to 13 and 14.
const LaueCase kLaue[] = {
    {"C2, two-fold along b", {"C2"}, 2},
    {"P2 as the card -X,-Y,Z", {"-X,-Y,Z"}, 3},
    {"two-fold along a", {"X,-Y,-Z"}, 0},
    {"P41212", {"P41212"}, 6},
    {"P321", {"P321"}, 8},
    {"R3, hexagonal setting", {"R3"}, 7},
    {"R32, hexagonal setting", {"155"}, 8},
    {"threefold of the rhombohedral setting", {"X,Y,Z", "Z,X,Y", "Y,Z,X"}, 13},
    {"32 in the rhombohedral setting",
     {"X,Y,Z", "Z,X,Y", "Y,Z,X", "-Y,-X,-Z", "-X,-Z,-Y", "-Z,-Y,-X"},
     14},
    {"P6", {"P6"}, 9},
    {"P622", {"P622"}, 10},
    {"P23", {"P23"}, 11},
    {"P432", {"P432"}, 12},
    {"P4", {"P4"}, 5},
    {"P222", {"P222"}, 4},
    {"P1 by default", {}, 1},
};

TEST(Gtlaue, CodesFromCardsAndGroups) {
  for (const LaueCase& c : kLaue) {
    SCOPED_TRACE(c.what);
    TestRun t;
    for (const char* card : c.cards) symtns(t.run, card, 1);
    // Without cards the one operator X,Y,Z is given, which makes n = 1 and code 1.
    if (c.cards.empty()) symtns(t.run, "X,Y,Z", 1);
    // Must come before gtlaue: it fetches a named group's operators and puts the identity into
    // slot 1, which gtlaue leaves out of its sums.
    spgsym(t.run, 1);
    std::array<int, 2> laue{-1, -1};
    gtlaue(t.run, laue);  // a self-rotation search: B's code is A's
    EXPECT_EQ(laue[0], c.code);
    EXPECT_EQ(laue[1], c.code);
  }
}

TEST(Gtlaue, CrystalBSeparatelyInACrossSearch) {
  TestRun t;
  // Turns the default self-rotation search off, so that B's single operator is counted: A has 8
  // operators and code 6, B has 1 and code 1.
  t.run.cntrol.lself = 0;
  symtns(t.run, "P41212", 1);
  symtns(t.run, "X,Y,Z", 2);
  spgsym(t.run, 1);
  spgsym(t.run, 2);
  std::array<int, 2> laue{};
  gtlaue(t.run, laue);
  EXPECT_EQ(laue[0], 6);
  EXPECT_EQ(laue[1], 1);
  EXPECT_EQ(laue_name(6), "4/mmm");
  EXPECT_EQ(laue_name(13), "3 (bar) (rhombohedral)");
  EXPECT_EQ(laue_name(0), "");
}

TEST(Gtlaue, FiveOperatorsFitNoLaueGroup) {
  TestRun t;
  // Five operators match no case of the switch in gtlaue, which ends the run through its default.
  for (const char* card : {"X,Y,Z", "-X,-Y,Z", "-X,Y,-Z", "X,-Y,-Z", "-Y,X,Z"}) {
    symtns(t.run, card, 1);
  }
  spgsym(t.run, 1);
  std::array<int, 2> laue{};
  EXPECT_THROW(gtlaue(t.run, laue), RunEnd);
  EXPECT_EQ(t.log.str(),
            " GTLAUE> *Fatal* Impossible number of space group symmetry operators    5\n"
            " Program Abort\n");
}

const char kHeadRule[] =
    "           No.             R o t a t i o n              Translation (Base 12)";

// The heading format starts with two line breaks, hence two empty lines. The symbol prints at its
// full width of eight characters, so P212121 is followed by two spaces before the bracket. In the
// translation columns 6 stands for 6/12, a half.
TEST(Spgsym, NamedGroupIsListedWithItsSymbol) {
  TestRun t;
  symtns(t.run, "P212121", 1);
  spgsym(t.run, 1);
  EXPECT_EQ(t.run.spgcym.nsym(1), 4);
  const std::vector<std::string> want = {
      "",
      "",
      "     Space Group Symmetry Operations for Crystal A  (Space Group Symbol : P212121  )",
      "",
      kHeadRule,
      "",
      "             1     1  0  0     0  1  0     0  0  1        0  0  0",
      "             2    -1  0  0     0 -1  0     0  0  1        6  0  6",
      "             3    -1  0  0     0  1  0     0  0 -1        0  6  6",
      "             4     1  0  0     0 -1  0     0  0 -1        6  6  0",
  };
  EXPECT_EQ(t.listing(), want);
  // The table's group has its identity already, so nothing is reported as inserted.
  EXPECT_EQ(t.log.str(), "");
}

TEST(Spgsym, NumberedGroupHasTheSameOperatorsAndTheNumberHeading) {
  TestRun named, numbered;
  symtns(named.run, "P212121", 2);
  symtns(numbered.run, "19", 2);
  spgsym(named.run, 2);
  spgsym(numbered.run, 2);
  // Compares the lists in order, not as sets.
  EXPECT_EQ(crystal_ops(numbered.run, 2), crystal_ops(named.run, 2));
  const std::vector<std::string> got = numbered.listing();
  ASSERT_GE(got.size(), 3u);
  // The number prints in three columns, so 19 has an extra space before it.
  EXPECT_EQ(got[2],
            "     Space Group Symmetry Operations for Crystal B  (Space Group Number :  19 )");
}

TEST(Spgsym, GroupReplacesCards) {
  TestRun t;
  for (const char* card : {"X,Y,Z", "-X,Y,-Z", "X,-Y,-Z", "-X,-Y,Z", "Y,X,-Z", "-Y,-X,-Z"}) {
    symtns(t.run, card, 3);
  }
  symtns(t.run, "P21", 3);
  spgsym(t.run, 3);
  // Six operators were given by cards, but only the two of P21 remain.
  EXPECT_EQ(triplets(crystal_ops(t.run, 3)), "X,Y,Z; -X,Y+1/2,-Z");
}

// Operator cards: the identity becomes operator 1, inserted when missing.
struct IdentityCase {
  std::vector<const char*> cards;
  const char* ops;
  bool inserted;
};

// In the third row the identity stands third, so it changes places with -X,-Y,Z. In the fourth it
// is added as number 3 and then changes places with number 1, which puts -X,-Y,Z last.
const IdentityCase kIdentity[] = {
    {{"-X,Y,-Z", "X,Y,Z"}, "X,Y,Z; -X,Y,-Z", false},
    {{"-X,Y,-Z"}, "X,Y,Z; -X,Y,-Z", true},
    {{"-X,-Y,Z", "-X,Y,-Z", "X,Y,Z", "X,-Y,-Z"}, "X,Y,Z; -X,Y,-Z; -X,-Y,Z; X,-Y,-Z", false},
    {{"-X,-Y,Z", "X,-Y,-Z"}, "X,Y,Z; X,-Y,-Z; -X,-Y,Z", true},
    // Identity matrix with a translation is not the identity operator.
    {{"X+1/2,Y,Z"}, "X,Y,Z; X+1/2,Y,Z", true},
};

TEST(Spgsym, IdentityComesFirst) {
  for (const IdentityCase& c : kIdentity) {
    SCOPED_TRACE(c.ops);
    TestRun t;
    for (const char* card : c.cards) symtns(t.run, card, 1);
    spgsym(t.run, 1);
    EXPECT_EQ(triplets(crystal_ops(t.run, 1)), c.ops);
    EXPECT_EQ(
        t.log.str(),
        c.inserted ? " SPGSYM> No identity symmetry card found  -- one will be inserted\n" : "");
    const std::vector<std::string> got = t.listing();
    ASSERT_GE(got.size(), 3u);
    // With cards alone there is neither a symbol nor a number in the heading.
    EXPECT_EQ(got[2], "     Space Group Symmetry Operations for Crystal A");
  }
}

TEST(Spgsym, NoRoomForTheIdentityIsFatal) {
  TestRun t;
  // Repeated cards are each kept, so the list fills up without containing the identity.
  for (int i = 0; i < kMaxSym; ++i) symtns(t.run, "-X,Y,-Z", 1);
  EXPECT_THROW(spgsym(t.run, 1), RunEnd);
  EXPECT_EQ(t.log.str(),
            "\n SPGSYM> *Fatal* Too many space group symmetry operators\n PROGRAM ABORT\n");
  // The count is tested before it is raised, so the failure leaves it unchanged.
  EXPECT_EQ(t.run.spgcym.nsym(1), kMaxSym);
}

struct BadGroup {
  const char* card;
  const char* log;
};

// Names print padded to eight characters. Number 2 lies within the table but has no operators,
// while 231 and 999 lie beyond it; all three get the same message.
const BadGroup kBadGroups[] = {
    {"P 21 21 21", " SPSYMM> *Fatal* Unrecognized space group name > P       \n PROGRAM ABORT\n"},
    {"P-1", " SPSYMM> *Fatal* Unrecognized space group name > P-1     \n PROGRAM ABORT\n"},
    {"P1211", " SPSYMM> *Fatal* Unrecognized space group name > P1211   \n PROGRAM ABORT\n"},
    {"2", " SPSYMM> *Fatal* Unsupported space group number >   2\n PROGRAM ABORT\n"},
    {"231", " SPSYMM> *Fatal* Unsupported space group number > 231\n PROGRAM ABORT\n"},
    {"999", " SPSYMM> *Fatal* Unsupported space group number > 999\n PROGRAM ABORT\n"},
};

TEST(Spsymm, UnknownGroupsAreFatal) {
  for (const BadGroup& c : kBadGroups) {
    SCOPED_TRACE(c.card);
    TestRun t;
    // symtns accepts an unknown group without ending the run; the lookup that fails happens in
    // spgsym through spsymm.
    symtns(t.run, c.card, 1);
    EXPECT_THROW(spgsym(t.run, 1), RunEnd);
    EXPECT_EQ(t.log.str(), c.log);
  }
}

TEST(Spgsym, UnknownCrystalIsFatalOnTheListing) {
  TestRun t;
  EXPECT_THROW(spgsym(t.run, 4), RunEnd);
  const std::vector<std::string> got = t.listing();
  ASSERT_GE(got.size(), 3u);
  // The message goes to the listing, not to the log as with the other fatal errors, and starts
  // with a line break, so element 0 is an empty line.
  EXPECT_EQ(got[1], " SPGSYM> *Fatal* Unknown Crystal Name    4");
  EXPECT_EQ(got[2], " PROGRAM ABORT");
}

}  // namespace
}  // namespace zent

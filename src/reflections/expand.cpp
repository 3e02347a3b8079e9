/*
 * Turns reflections into their symmetry equivalents on the l >= 0 half of reciprocal space. expan1
 * generates the indices for one reflection and tags each with the operator that made it;
 * equiv_phase uses that tag to move the phase. expand sends crystal A's packed list through both
 * into the dense table, which exptab_reset must size before ckahkl stores anything. expanb and
 * expanc instead grow the B and C large-term lists in place, saving the input counts before
 * overwriting them.
 */
#include "reflections/expand.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "crystal/cell.h"
#include "driver/core/messages.h"
#include "reflections/exptab.h"
#include "reflections/packing.h"
#include "reflections/shells.h"

namespace zent {

std::vector<Equiv> expan1(RunContext& run, const int hkl[3], int q) {
  return expan1(run, hkl, q, run.cntrol.lfast != 0 || q > 1);
}

// Applies the operators to the index and then to its Friedel mate, keeping what lands on l >= 0.
// For (1, 2, -3) the identity gives nothing in the first pass and (-1, -2, 3) with a negative op
// in the second.
std::vector<Equiv> expan1(RunContext& run, const int hkl[3], int q, bool half) {
  if (q < 1 || q > 3)
    fatal(run, "(' EXPAN1> *Fatal* ','Unknown crystal name ',I3,/,' PROGRAM ABORT')", q);
  std::vector<Equiv> out;
  out.reserve(kMaxEquiv);
  const int nsym = run.spgcym.nsym(q);
  for (int pass = 0; pass < 2; ++pass) {
    const int sign = pass == 0 ? 1 : -1;
    const int h[3] = {sign * hkl[0], sign * hkl[1], sign * hkl[2]};
    for (int s = 1; s <= nsym; ++s) {
      // The index is a row vector: h'_j = sum_i h_i R(i, j).
      int hp[3];
      for (int j = 1; j <= 3; ++j)
        hp[j - 1] = h[0] * run.spgcym.isymr(1, j, s, q) + h[1] * run.spgcym.isymr(2, j, s, q) +
                    h[2] * run.spgcym.isymr(3, j, s, q);
      if (hp[2] < 0) continue;
      // On l = 0 both mates pass the test above, so this keeps the one with k > 0, or with k = 0
      // and h >= 0: (-3, 2, 0) stays and (3, -2, 0) goes.
      if (half && ((hp[2] == 0 && hp[1] < 0) || (hp[2] == 0 && hp[1] == 0 && hp[0] < 0))) continue;
      bool seen = std::any_of(out.begin(), out.end(), [&](const Equiv& e) {
        return e.h == hp[0] && e.k == hp[1] && e.l == hp[2];
      });
      // Operators that differ only in translation repeat an index, as do special indices such as
      // (0, 0, l). The first operator found keeps it, so one acting on hkl itself takes precedence
      // over one acting on the mate.
      if (seen) continue;
      if (static_cast<int>(out.size()) >= kMaxEquiv)
        fatal(
            run,
            "(' EXPAN1> *Fatal* ','Can not be more than ',I2,' Patterson symmetry pairs',/,' PROGRAM ABORT')",
            kMaxEquiv);
      out.push_back(Equiv{hp[0], hp[1], hp[2], sign * s});
    }
  }
  return out;
}

float equiv_phase(const RunContext& run, const int hkl[3], float phi, int op, int q) {
  const int s = std::abs(op);
  int dot = 0;
  for (int i = 1; i <= 3; ++i) dot += hkl[i - 1] * run.spgcym.isymt(i, s, q);
  // Translations are in twelfths of the cell: 2 pi h.t = 30 degrees per twelfth.
  const int e = (-30 * dot) % 360;
  // The mate's phase is the negative of the whole shifted phase. With h.t = 6 twelfths e is -180,
  // so phi = 40 becomes -140 for op > 0 and 140 for op < 0. The result is not wrapped into a fixed
  // range.
  return op > 0 ? phi + static_cast<float>(e) : -phi - static_cast<float>(e);
}

void expand(RunContext& run, int p) {
  Acryst& a = run.acryst;
  Memory& m = run.memory;
  const bool phases = phase_mode(run);
  // Both values need the input count, so they are set before nrefa is replaced below.
  run.xxpand.nref1 = a.nrefa + 1;
  a.nrefa0 = a.nrefa;
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(a.nrefa), m.ipak.size());

  // The kernels look up both sides of the l = 0 plane, so the table holds both members of
  // each Friedel pair there, whichever crystal's symmetry expands the list.
  constexpr bool kHalf = false;
  // The table covers the box of all equivalents.
  int hmax = 0, kmax = 0, lmax = 0;
  int hkl[3];
  for (std::size_t i = 0; i < n; ++i) {
    unpack_hkl(m.ipak[i], hkl);
    for (const Equiv& e : expan1(run, hkl, p, kHalf)) {
      hmax = std::max(hmax, std::abs(e.h));
      kmax = std::max(kmax, std::abs(e.k));
      lmax = std::max(lmax, e.l);
    }
  }
  exptab_reset(run, hmax, kmax, lmax, phases);

  long long terms = 0;
  for (std::size_t i = 0; i < n; ++i) {
    unpack_hkl(m.ipak[i], hkl);
    for (const Equiv& e : expan1(run, hkl, p, kHalf)) {
      // Counts generated equivalents, not filled cells: one that meets a filled cell still adds to
      // terms.
      ++terms;
      float phi = phases && i < m.pha.size() ? equiv_phase(run, hkl, m.pha[i], e.op, 1) : 0.0f;
      int eq[3] = {e.h, e.k, e.l};
      ckahkl(run, eq, m.fa[i], phi);
    }
  }
  if (p == 1 || p == 2) {
    const char* letter = p == 1 ? "A" : "B";
    put(run.prt(),
        "(/,10X,A,' Crystal :  ',I8,' input reflections ','have been expanded to ',I9,' terms')",
        letter, a.nrefa, terms);
    a.nrefa = static_cast<int>(terms);
    put(run.log(),
        "(' EXPAND> ','Number of ',A,' crystal reflections ','after expansion to P1 ',I8)", letter,
        a.nrefa);
  }
}

namespace {

// Expands a large-term list in place: the first equivalent replaces the term, the
// others follow the unexpanded terms in the order generated.
int expand_list(RunContext& run, std::vector<BigTerm>& list, int q, bool phases,
                const char* fatal_layout) {
  // The length is fixed here because the loop appends to the same list and must not expand its own
  // output.
  const std::size_t n0 = list.size();
  for (std::size_t r = 0; r < n0; ++r) {
    // A copy, because list[r] is overwritten at e = 0 and push_back may move the storage.
    const BigTerm t = list[r];
    const int hkl[3] = {t.h, t.k, t.l};
    std::vector<Equiv> eq = expan1(run, hkl, q);
    for (std::size_t e = 0; e < eq.size(); ++e) {
      float phi = phases ? equiv_phase(run, hkl, t.phi, eq[e].op, q) : 0.0f;
      BigTerm nt{eq[e].h, eq[e].k, eq[e].l, t.f, phi};
      // Slots below n0 keep one equivalent per input term, which list_top relies on. Two terms
      // with four equivalents each end as 8 entries: slots 0 and 1 hold the first of each, 2 to 4
      // the rest of term 0, 5 to 7 the rest of term 1.
      if (e == 0) {
        list[r] = nt;
        continue;
      }
      if (static_cast<int>(list.size()) >= kMaxBig) fatal(run, fatal_layout, kMaxBig);
      list.push_back(nt);
    }
  }
  return static_cast<int>(list.size());
}

// The strongest unexpanded terms, five (or four with phases) to a line.
void list_top(RunContext& run, const std::vector<BigTerm>& list, int t, bool phases) {
  // t must not exceed the list length. The last line may be short: 7 terms without phases print as
  // 5 and 2.
  const int per = phases ? 4 : 5;
  for (int b = 0; b < t; b += per) {
    std::vector<Value> v;
    for (int i = b; i < std::min(t, b + per); ++i) {
      const BigTerm& x = list[static_cast<std::size_t>(i)];
      v.insert(v.end(), {x.h, x.k, x.l});
      if (phases) {
        v.emplace_back(x.f);
        v.emplace_back(x.phi);
      } else {
        v.emplace_back(std::sqrt(x.f));
      }
    }
    run.prt() << format_records(
        layout_of(phases ? "(10X,4(3I4,2F8.2,1X))" : "(10X,5(3I5,F8.2,1X))"), v);
  }
}

}  // namespace

void expanb(RunContext& run) {
  const bool phases = phase_mode(run);
  Bcryst& b = run.bcryst;
  b.nbigb0 = b.nbig;
  int m = expand_list(
      run, run.memory.bigb, 2, phases,
      "(/,' EXPANB> *Fatal* ','Number of reflections ','exceeded the limit of ',I9,/,' PROGRAM ABORT')");
  nupage(run);
  put(run.prt(),
      "(5X,'B Crystal :  ',I8,' input reflections have ','been expanded to ',I9,' terms')",
      b.nbigb0, m);
  b.nbig = m;
  put(run.log(), "(' EXPANB> ','Number of B crystal large terms after ','expansion to P1 ',I8)",
      b.nbig);
  const int t = std::min(b.nbigb0, 100);
  if (phases)
    put(run.prt(), "(/,5X,'Listing of the Top ',I6,' Large Terms ','(h, k, l, F, Phi)',/)", t);
  else
    put(run.prt(), "(/,5X,'Listing of the Top ',I6,' Large Terms ','(h, k, l, F)',/)", t);
  list_top(run, run.memory.bigb, t, phases);
}

void expanc(RunContext& run) {
  Ccryst& c = run.ccryst;
  c.nbigc0 = c.nbigc;
  // Phases are off for crystal C, so expand_list sets phi to 0 in the terms it writes.
  int m = expand_list(
      run, run.memory.bigc, 3, false,
      "(/,' EXPANC> *Fatal* ','Number of reflections ','exceeded the limit of ',I9,/,' PROGRAM ABORT')");
  nupage(run);
  put(run.prt(),
      "(5X,'C Crystal :  ',I8,' input reflections have ','been expanded to ',I9,' terms',/,/)",
      c.nbigc0, m);
  c.nbigc = m;
  put(run.log(), "(' EXPANC> ','Number of C crystal large terms after ','expansion to P1 ',I8)",
      c.nbigc);
  const int t = std::min(c.nbigc0, 100);
  if (run.tfuncn.ntfun > 1) {
    put(run.prt(), "(5X,'Listing of the Top ',I6,' Large Terms ','(h, k, l, F, Phi)',/)", t);
    return;
  }
  put(run.prt(), "(5X,'Listing of the Top ',I6,' Large Terms for ','crystal C   (h, k, l, F)',/)",
      t);
  list_top(run, run.memory.bigc, t, false);
}

}  // namespace zent

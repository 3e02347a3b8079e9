/*
 * Divides reflections into resolution shells, averages intensities per shell and picks the terms
 * that are strong for their shell. The shell limits must be set before anything is assigned to a
 * shell, and avshel must hold the averages over the whole list before large terms are selected,
 * normalized or stripped of the origin. Selection reads the packed list and fills bigb; for the
 * fast function it then rescales bigb in place, while the slow function gets sorted, unscaled
 * intensities.
 */
#include "reflections/shells.h"

#include <algorithm>
#include <cmath>

#include "crystal/cell.h"
#include "driver/core/messages.h"
#include "reflections/packing.h"

namespace zent {

// The result is in 1/d^2, the unit of shlim, so the two compare directly; c counts from 1.
float s2_of(const RunContext& run, int h, int k, int l, int c) {
  return gtresl(run.celdim.rmetr[c - 1], h, k, l);
}

bool phase_mode(const RunContext& run) { return run.tfuncn.ntfun > 1 || run.miscel.nrsrf > 0; }

// Needs nonzero resolution limits and at least one shell. With limits of 10 and 5 and seven
// shells, a = 0.001 and g = 0.001, so the first limit is 0.002^(2/3) = 0.0159 and the last
// 0.008^(2/3) = 0.04.
void gtdgrd(RunContext& run) {
  Dshell& d = run.dshell;
  const float dmax = run.acryst.reslow;
  const float dmin = run.acryst.reshig;
  const int n = d.nshell;
  // Equal volumes of reciprocal space: equal steps in 1/d^3.
  const float a = 1.0f / (dmax * dmax * dmax);
  const float g = (1.0f / (dmin * dmin * dmin) - a) / static_cast<float>(n);
  const float two_thirds = 2.0f / 3.0f;
  for (int i = 1; i <= n; ++i) d.shlim[i - 1] = std::pow(a + static_cast<float>(i) * g, two_thirds);
  // The margin keeps a reflection right at the high-resolution limit inside the last shell's limit
  // despite rounding in pow.
  d.shlim[n - 1] += 1.0e-6f;
}

// Returns a shell number from 1, so callers subtract 1 to index the arrays. A value equal to a
// limit belongs to the shell ending there; values past the last limit go to the last shell, and
// those below the low-resolution limit to shell 1.
int shell_of(const RunContext& run, float s2) {
  const Dshell& d = run.dshell;
  for (int j = 1; j <= d.nshell; ++j)
    if (d.shlim[j - 1] >= s2) return j;
  return d.nshell;
}

// The list must already be in decreasing order. The new term goes before the first weaker one,
// hence after its equals, which gives the same order as sort_large_terms on terms taken in
// sequence.
void insert(RunContext& run, int h, int k, int l, float inten, float phi, int list) {
  std::vector<BigTerm>& v = list == 2 ? run.memory.bigc : run.memory.bigb;
  auto at = std::find_if(v.begin(), v.end(), [&](const BigTerm& t) { return t.f < inten; });
  v.insert(at, BigTerm{h, k, l, inten, phi});
}

void sort_large_terms(std::vector<BigTerm>& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const BigTerm& a, const BigTerm& b) { return a.f > b.f; });
}

void ShellSums::add(const RunContext& run, int h, int k, int l, float f, int cell) {
  const int j = shell_of(run, s2_of(run, h, k, l, cell));
  count_[j - 1] += 1;
  sum_[j - 1] += static_cast<double>(f);
  total_ += static_cast<double>(f);
  ++terms_;
}

// The overall value is a mean over reflections, not over shells: one term of 100 in one shell and
// three of 20 in another give 40, not 60. Empty shells report 0 instead of dividing by zero.
ShellStats ShellSums::stats() const {
  ShellStats st;
  for (int j = 0; j < kMaxShl; ++j) {
    st.count[j] = count_[j];
    st.avg[j] = count_[j] > 0 ? static_cast<float>(sum_[j] / count_[j]) : 0.0f;
  }
  st.total = terms_;
  st.overall = terms_ > 0 ? static_cast<float>(total_ / terms_) : 0.0f;
  return st;
}

void write_shell_table(RunContext& run, const char* heading, const ShellStats& st) {
  const int n = run.dshell.nshell;
  std::vector<int> no(static_cast<std::size_t>(n));
  std::vector<float> res(static_cast<std::size_t>(n)), avg(static_cast<std::size_t>(n));
  std::vector<int> cnt(static_cast<std::size_t>(n));
  for (int j = 0; j < n; ++j) {
    auto u = static_cast<std::size_t>(j);
    no[u] = j + 1;
    // Limits are stored as 1/d^2, so this is the high-resolution edge of the shell: 0.04 prints as
    // 5.00.
    res[u] = 1.0f / std::sqrt(run.dshell.shlim[j]);
    cnt[u] = st.count[j];
    avg[u] = st.avg[j];
  }
  put(run.prt(), heading, n);
  put(run.prt(), "(12X,'Shell No. ',10(I7,3X))", no);
  put(run.prt(), "(12X,'Resolution',10(3X,F5.2,2X))", res);
  put(run.prt(), "(12X,'No. Refl. ',10(I7,3X))", cnt);
  put(run.prt(), "(12X,'Avg. Iobs ',10E10.3)", avg);
  put(run.prt(),
      "(/,12X,'Total Number of Reflections = ',I9,'. Overall Average Iobs = ',E10.4,'.')", st.total,
      st.overall);
}

namespace {

[[noreturn]] void nbig_fatal(RunContext& run, long long nbig) {
  fatal(
      run,
      "(/,' GTNBIG> *Fatal* ','NBIG [',I9,'] is zero or ','greater than MAXBIG [',I9,']',/,' PROGRAM ABORT')",
      nbig, kMaxBig);
}

}  // namespace

void gtnbig(RunContext& run, int p) { gtnbig(run, p, run.slimtz.bigcut); }

void gtnbig(RunContext& run, int p, float cutoff) {
  const char* letter = p == 1 ? "A" : "B";
  const bool fast = run.cntrol.lfast != 0;
  const bool phases = phase_mode(run);
  Memory& m = run.memory;
  m.bigb.clear();
  // The list just read: crystal A's, or B's whole list under the fast function.
  const int nrefa = static_cast<int>(m.ipak.size());
  int hkl[3];
  for (int i = 0; i < nrefa; ++i) {
    auto u = static_cast<std::size_t>(i);
    unpack_hkl(m.ipak[u], hkl);
    float s2 = s2_of(run, hkl[0], hkl[1], hkl[2], p);
    int j = shell_of(run, s2);
    // The threshold follows the shell average, so weak high-resolution shells can contribute too:
    // with a cutoff of 1.5, averages of 200 and 20 require more than 300 and 30.
    if (m.fa[u] > cutoff * run.dshell.avshel[j - 1]) {
      // Checked before the push, so the list never exceeds kMaxBig; the number reported is the
      // size it would have reached.
      if (static_cast<int>(m.bigb.size()) >= kMaxBig)
        nbig_fatal(run, static_cast<long long>(m.bigb.size()) + 1);
      m.bigb.push_back(
          BigTerm{hkl[0], hkl[1], hkl[2], m.fa[u], phases && !m.pha.empty() ? m.pha[u] : 0.0f});
    }
  }
  // Sorted by decreasing intensity for the slow function; in A-list order for the fast.
  if (!fast) sort_large_terms(m.bigb);
  const int nbig = static_cast<int>(m.bigb.size());
  run.bcryst.nbig = nbig;
  // Stopping on an empty list also guarantees that nrefa is nonzero in the percentage below.
  if (nbig < 1) nbig_fatal(run, nbig);

  put(run.prt(),
      "(/,/,5X,'Reflections with I > ',F5.2,' * I(average) ','will be saved as large terms for crystal ',A)",
      cutoff, letter);
  put(run.prt(),
      "(/,5X,'Number of strong reflections picked from ','the data set of crystal ',A,I8,/,5X,'This accounts ','for about ',F6.2,'% of the available data')",
      letter, nbig, 100.0f * static_cast<float>(nbig) / static_cast<float>(nrefa));
  put(run.log(), "(' GTNBIG> ','Number of ',A,' crystal large terms ',I8)", letter, nbig);

  ShellSums sums;
  for (const BigTerm& t : m.bigb) sums.add(run, t.h, t.k, t.l, t.f, p);
  // These averages cover the large terms only and stay local; avshel keeps the whole-list averages
  // needed below.
  const ShellStats st = sums.stats();
  run.bcryst.avgint = st.overall;
  write_shell_table(run, "(/,/,5X,'Dividing the Large Terms Into ',I2,' Shells',/)", st);

  if (!fast) return;
  const bool origin = run.cntrol.lorig != 0;
  if (run.cntrol.lnorm) {
    put(run.prt(), "(/,/,5X,'Reflection data are converted to ','normalized (E) values')");
    gtnorm(run, p);
  } else {
    // The fast function has no l = 0 term, so a constant offset would change nothing if
    // the terms filled reciprocal space; over the large terms alone it adds the shape of
    // that subset, and the large terms' own mean turns the weaker of them negative. The
    // origin is removed as for the slow function instead: each term loses the average
    // intensity of its shell over all of this crystal's reflections (left in dshell by
    // its reading). Dividing by the large terms' mean keeps the coefficients near unit
    // size; the map is put on the scale of 1000 afterwards.
    const float avg = run.bcryst.avgint;
    for (BigTerm& t : m.bigb) {
      // A term of 500 in a shell averaging 200, with a large-term mean of 400, becomes (500 - 200)
      // / 400 = 0.75, or 1.25 if the origin is kept.
      if (origin) t.f -= run.dshell.avshel[shell_of(run, s2_of(run, t.h, t.k, t.l, p)) - 1];
      t.f /= avg;
    }
    if (origin)
      put(run.prt(),
          "(/,/,5X,'Large terms enter as (I - Avg. Iobs of their shell in all the data)',' / Avg. Iobs of the large terms')");
    else
      put(run.prt(), "(/,/,5X,'Large terms enter as I / Avg. Iobs of the large terms')");
  }
  if (origin)
    put(run.prt(), "(/,/,5X,'Patterson origin of this crystal is removed')");
  else
    put(run.prt(), "(/,/,5X,'Patterson origin of this crystal is NOT ','removed')");
}

// Here E is intensity over expected intensity, with no square root, so its expected value is 1 and
// subtracting 1 removes the origin. Terms are overwritten, so a second call would normalize values
// already normalized.
void gtnorm(RunContext& run, int p) {
  const Dshell& d = run.dshell;
  const float emax = run.frfdat.emax;
  const bool origin = run.cntrol.lorig != 0;
  float emin_seen = 1.0e20f, emax_seen = -1.0f;
  int ntrunc = 0;
  for (BigTerm& t : run.memory.bigb) {
    float s2 = s2_of(run, t.h, t.k, t.l, p);
    int j = shell_of(run, s2);
    float s_up = d.shlim[j - 1], i_up = d.avshel[j - 1];
    float s_lo, i_lo;
    // Each shell's average is placed at its upper limit. Shell 1 has no lower neighbour, so its
    // own average, raised to at least 1, stands at the low-resolution limit; an average of 1 or
    // more therefore gives a constant expectation there.
    if (j >= 2) {
      s_lo = d.shlim[j - 2];
      i_lo = d.avshel[j - 2];
    } else {
      s_lo = 1.0f / (run.acryst.reslow * run.acryst.reslow);
      i_lo = std::max(d.avshel[0], 1.0f);
    }
    // Expected intensity by linear interpolation in 1/d^2 between the shell nodes.
    float tt = (s2 - s_lo) / (s_up - s_lo);
    // Between nodes of 300 at 0.02 and 100 at 0.03, s2 = 0.025 expects 200; an intensity of 500
    // gives 2.5, stored as 1.5 once the origin is removed.
    float iexp = i_lo + (i_up - i_lo) * tt;
    float e = t.f / iexp;
    emin_seen = std::min(emin_seen, e);
    emax_seen = std::max(emax_seen, e);
    // The extremes are recorded before truncation, so the printed maximum can exceed emax. Only
    // the first five truncated terms are listed, but all are counted.
    if (e > emax) {
      ++ntrunc;
      if (ntrunc <= 5)
        put(run.prt(), "(15X,I3,3I4,E12.4,I4,E12.4,F7.3)", ntrunc, t.h, t.k, t.l, t.f, j,
            d.avshel[j - 1], e);
      e = emax;
    }
    t.f = origin ? e - 1.0f : e;
  }
  put(run.prt(),
      "(/,10X,'The minimum normalized (E) value ',F8.3,/,10X,'The maximum normalized (E) value ',F8.3)",
      emin_seen, emax_seen);
  if (ntrunc > 0)
    put(run.prt(), "(/,10X,I6,' large E values were truncated to ',F6.2)", ntrunc, emax);
}

// Works on the whole list in fa, not on bigb, and leaves terms weaker than their shell average
// negative. It changes fa in place, so selecting large terms afterwards would compare reduced
// values with the full averages, and a second call would subtract twice.
void rmorgn(RunContext& run, int p) {
  Memory& m = run.memory;
  int hkl[3];
  for (std::size_t i = 0; i < static_cast<std::size_t>(run.acryst.nrefa) && i < m.ipak.size();
       ++i) {
    unpack_hkl(m.ipak[i], hkl);
    int j = shell_of(run, s2_of(run, hkl[0], hkl[1], hkl[2], p));
    m.fa[i] -= run.dshell.avshel[j - 1];
  }
}

}  // namespace zent

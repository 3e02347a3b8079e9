#include "refine/groups.h"

#include <algorithm>
#include <array>
#include <string>

#include "driver/core/layout.h"

namespace zent {

namespace {

// A group of this many atoms or fewer is too small to refine as a rigid body.
constexpr int kMaxDroppedGroup = 100;

bool chain_separator(char c) { return c == '/' || c == '|' || c == ':'; }

}  // namespace

bool ckresi(std::string_view token, char chain, std::string_view resnum) {
  const Text<6> t(token);
  char want_chain = ' ';
  std::string_view res = t.view().substr(0, 4);
  if (chain_separator(t[1])) {
    want_chain = t[0];
    res = t.view().substr(2, 4);
  }
  if (want_chain != '?' && want_chain != chain) return false;
  const Text<4> atom(resnum);
  for (std::size_t p = 0; p < 4; ++p)
    if (res[p] != '?' && res[p] != atom[p]) return false;
  return true;
}

void gtgrup(RunContext& run) {
  Pcrefi& p = run.pcrefi;
  const Atmdat& m = run.atmdat;
  const auto natom = static_cast<std::size_t>(std::max(m.natom, 0));
  p.atgrp.assign(natom, 0);

  // Walk the atoms in file order: a range opens at the first atom of its start residue
  // and closes after the last atom of its end residue (or runs to the end of the model).
  int count[kMaxGrp] = {};
  double sum[kMaxGrp][3] = {};
  int open_slot = -1, open_range = -1;
  bool reached_end = false;
  for (std::size_t i = 0; i < natom; ++i) {
    const char chain = m.atchn[i];
    const std::string_view res = m.atname[i][2].view();
    auto at_end = [&] { return ckresi(p.rngend[open_slot][open_range].view(), chain, res); };
    if (open_slot >= 0) {
      if (at_end())
        reached_end = true;
      else if (reached_end)
        open_slot = -1;
    }
    for (int s = 0; s < kMaxGrp && open_slot < 0; ++s)
      for (int r = 0; r < p.nrange[s]; ++r)
        if (ckresi(p.rngbeg[s][r].view(), chain, res)) {
          open_slot = s;
          open_range = r;
          // A range of one residue ends with that residue.
          reached_end = at_end();
          break;
        }
    if (open_slot < 0) continue;
    p.atgrp[i] = open_slot + 1;
    ++count[open_slot];
    for (int c = 0; c < 3; ++c) sum[open_slot][c] += static_cast<double>(m.atxyzb[i][c]);
  }

  // Keep the slots with enough atoms to define a rigid body, numbered in slot order.
  int number[kMaxGrp] = {};
  int kept_count[kMaxGrp] = {};
  p.ngroup = 0;
  for (int s = 0; s < kMaxGrp; ++s) {
    if (count[s] > kMaxDroppedGroup) {
      const int g = p.ngroup++;
      number[s] = g + 1;
      kept_count[g] = count[s];
      for (int c = 0; c < 3; ++c)
        p.grcent[g][c] = static_cast<float>(sum[s][c] / static_cast<double>(count[s]));
      p.nrange[g] = p.nrange[s];
      for (int r = 0; r < p.nrange[s]; ++r) {
        p.rngbeg[g][r] = p.rngbeg[s][r];
        p.rngend[g][r] = p.rngend[s][r];
      }
    } else if (count[s] > 0) {
      put(run.log(),
          "(' GTGRUP> *Warning* ','Only ',I3,' atoms found for ','group',/,' GTGRUP> ','Group will be ignored')",
          count[s]);
    }
  }
  for (int g = p.ngroup; g < kMaxGrp; ++g) p.nrange[g] = 0;
  int ungrouped = 0;
  for (int& g : p.atgrp) {
    g = g > 0 ? number[g - 1] : 0;
    if (g == 0) ++ungrouped;
  }

  if (p.ngroup == 0) {
    put(run.log(), "(' GTGRUP> ','No user-defined rigid groups found')");
    return;
  }
  put(run.prt(), "(/,/,/,5X,'Setting up rigid groups for P1PC refinement',/)");
  put(run.prt(), "(10X,'Number of rigid groups found ',I2)", p.ngroup);
  put(run.log(), "(' GTGRUP> ','Number of rigid groups ',I2)", p.ngroup);
  put(run.log(), "(' GTGRUP> ','Number of atoms in each group',6I5)",
      std::span<const int>(kept_count, static_cast<std::size_t>(p.ngroup)));
  for (int g = 0; g < p.ngroup; ++g) {
    put(run.prt(), "(/,10X,'Group #',I2,', with ',I5,' atoms centered ','at ',3F8.3)", g + 1,
        kept_count[g], std::span<const float>(p.grcent[g], 3));
    for (int r = 0; r < p.nrange[g]; ++r)
      put(run.prt(), "(15X,'Residue range ',A,' - ',A)", p.rngbeg[g][r], p.rngend[g][r]);
  }
  if (ungrouped > 0) {
    put(run.prt(), "(/,10X,'Number of atoms not belonging to any group',I5)", ungrouped);
    put(run.log(), "(' GTGRUP> ','Number of atoms not belonging to any ','group',I5)", ungrouped);
  }
}

}  // namespace zent

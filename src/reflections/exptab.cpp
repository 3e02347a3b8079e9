/*
 * Keeps crystal A's expanded reflections in one flat array over the index box, with a parallel
 * array for phases when they are wanted. exptab_reset has to run first, as it fixes the sizes that
 * turn an index into an array position; ckahkl then fills cells, and ckbhkl and ckchkl read them.
 * An empty pexp is the shared sign that phases are off.
 */
#include "reflections/exptab.h"

#include <algorithm>
#include <cmath>

#include "driver/core/messages.h"
#include "reflections/packing.h"

namespace zent {

namespace {

// Linear position of (h, k, l) in the box, or -1 outside it.
long cell_of(const Xxpand& x, int h, int k, int l) {
  if (h < -x.hmax || h > x.hmax || k < -x.kmax || k > x.kmax || l < 0 || l > x.lmax) return -1;
  // h runs fastest and l slowest. With hmax = 2, kmax = 1 and lmax = 1 (nh = 5, nk = 3), (0, 0, 1)
  // lands at 2 + 5 * (1 + 3 * 1) = 22 of 30 cells.
  return (h + x.hmax) + static_cast<long>(x.nh) * ((k + x.kmax) + static_cast<long>(x.nk) * l);
}

}  // namespace

void exptab_reset(RunContext& run, int hmax, int kmax, int lmax, bool with_phase) {
  Xxpand& x = run.xxpand;
  x.hmax = std::clamp(hmax, 0, kMaxH);
  x.kmax = std::clamp(kmax, 0, kMaxK);
  x.lmax = std::clamp(lmax, 0, kMaxL);
  x.nh = 2 * x.hmax + 1;
  x.nk = 2 * x.kmax + 1;
  x.nl = x.lmax + 1;
  const std::size_t n = static_cast<std::size_t>(x.nh) * static_cast<std::size_t>(x.nk) *
                        static_cast<std::size_t>(x.nl);
  x.fexp.assign(n, 0.0f);
  if (with_phase)
    x.pexp.assign(n, 0.0f);
  else
    x.pexp.clear();
}

void ckahkl(RunContext& run, int hkl[3], float inten, float& phi) {
  const bool phases = !run.xxpand.pexp.empty();
  if (hkl[2] < 0) {
    // The flip is written back to the caller's hkl and phi.
    for (int c = 0; c < 3; ++c) hkl[c] = -hkl[c];
    if (phases) phi = -phi;
  }
  static const char* const kLetter[3] = {"H", "K", "L"};
  const int shifted[3] = {hkl[0] + 150, hkl[1] + 150, hkl[2] + 1};
  const int top[3] = {300, 300, 151};
  for (int c = 0; c < 3; ++c) {
    if (shifted[c] < 1 || shifted[c] > top[c]) {
      fatal(
          run,
          "(/,' CKAHKL> *Fatal* ','Can not pack the ',A,' index --',I5,'. Current MAX',A1,' is ',I5,/,' PROGRAM ABORT')",
          kLetter[c], hkl[c], kLetter[c], 150);
    }
  }
  Xxpand& x = run.xxpand;
  long cell = cell_of(x, hkl[0], hkl[1], hkl[2]);
  if (cell < 0) return;  // outside the box the expansion sized: cannot hold data
  auto c = static_cast<std::size_t>(cell);
  // The first reflection stored for a cell wins.
  if (x.fexp[c] == 0.0f) {
    x.fexp[c] = inten;
    if (phases) x.pexp[c] = phi;
  }
}

float ckbhkl(RunContext& run, int h, int k, int l) {
  // Friedel mates share an intensity, so (2, 1, -3) reads the cell of (-2, -1, 3). The box is
  // symmetric in h and k, so the flip cannot push either out of it.
  if (l < 0) {
    h = -h;
    k = -k;
    l = -l;
  }
  const char* name = nullptr;
  if (h + 150 < 1 || h + 150 > 301)
    name = "MAXH";
  else if (k + 150 < 1 || k + 150 > 301)
    name = "MAXK";
  else if (l + 1 < 1 || l + 1 > 151)
    name = "MAXL";
  if (name) {
    fatal(
        run,
        "(' CKBHKL> *Fatal* ',A,' too small',/,' CKBHKL> ','Increase it in zent.cmn and recompile ','program')",
        name);
  }
  long cell = cell_of(run.xxpand, h, k, l);
  return cell < 0 ? 0.0f : run.xxpand.fexp[static_cast<std::size_t>(cell)];
}

void ckchkl(const RunContext& run, int h, int k, int l, float& inten, float& phi) {
  const Xxpand& x = run.xxpand;
  bool mate = l < 0;
  if (mate) {
    h = -h;
    k = -k;
    l = -l;
  }
  long cell = cell_of(x, h, k, l);
  if (cell < 0) {
    inten = 0.0f;
    phi = 0.0f;
    return;
  }
  auto c = static_cast<std::size_t>(cell);
  inten = x.fexp[c];
  phi = x.pexp.empty() ? 0.0f : x.pexp[c];
  if (mate) phi = -phi;
}

}  // namespace zent

// Packed reflection indices and packed grid indices: one positive integer for a
// reflection (h, k, l) of the half-sphere l >= 0, and for a point (i, j, k) of the
// search grid.
#pragma once

#include "driver/core/run_context.h"

namespace zent {

constexpr int kPackRow = 2 * kMaxH + 1;          // 301
constexpr int kPackPlane = kPackRow * kPackRow;  // 90601

// Packs (h, k, l), Friedel-reduced to l >= 0, when packed < 1 on entry; otherwise
// unpacks packed into hkl. Indices that do not fit stop the run.
void pakhkl(RunContext& run, int hkl[3], int& packed);

// The same two directions as plain functions, for indices known to fit.
int pack_hkl(int h, int k, int l);
void unpack_hkl(int packed, int hkl[3]);

// Packs the 1-based grid point (i, j, k) of the current grid (sizes in run.slimtz)
// when packed <= 0 on entry; otherwise unpacks it and leaves the in-plane remainder
// in packed.
void pakind(RunContext& run, int& i, int& j, int& k, int& packed);

}  // namespace zent

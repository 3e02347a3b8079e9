/*
 * Encodes three indices as one positive integer, like digits of a number, and decodes them again.
 * For reflections h and k are shifted to run from 0 to 300 and l is the leading digit; for grid
 * points the grid sizes set the digit ranges. In pakhkl and pakind the value of packed on entry
 * picks the direction, so a caller must clear it before packing.
 */
#include "reflections/packing.h"

#include "driver/core/messages.h"

namespace zent {

int pack_hkl(int h, int k, int l) {
  if (l < 0) {
    h = -h;
    k = -k;
    l = -l;
  }
  // (1, 2, -3) is turned into (-1, -2, 3) and gives 149 + 301 * 148 + 90601 * 3 = 316500.
  return (h + kMaxH) + kPackRow * (k + kMaxK) + kPackPlane * l;
}

void unpack_hkl(int packed, int hkl[3]) {
  int l = packed / kPackPlane;
  int r = packed - kPackPlane * l;
  hkl[0] = r - kPackRow * (r / kPackRow) - kMaxH;
  hkl[1] = r / kPackRow - kMaxK;
  hkl[2] = l;
}

void pakhkl(RunContext& run, int hkl[3], int& packed) {
  if (packed >= 1) {
    unpack_hkl(packed, hkl);
    return;
  }
  int h = hkl[0], k = hkl[1], l = hkl[2];
  if (l < 0) {
    h = -h;
    k = -k;
    l = -l;
  }
  if (h + kMaxH < 0 || h + kMaxH > 2 * kMaxH || k + kMaxK < 0 || k + kMaxK > 2 * kMaxK) {
    put(run.log(),
        "(/,' PAKHKL> *Fatal* ','Can not pack this index - ',3I5,/,' PAKHKL> ','MAXH, K, and/or L may be too small')",
        h, k, l);
    fatal(run, "(' PAKHKL> ','Current maximum H, K, L   ',3I5,/,' PROGRAM ABORT')", kMaxH, kMaxK,
          kMaxL);
  }
  // l is not bounded by the packing; a value past the 4-byte range is no index.
  long long p = static_cast<long long>(h + kMaxH) + kPackRow * static_cast<long long>(k + kMaxK) +
                static_cast<long long>(kPackPlane) * l;
  // (-150, -150, 0) would give 0, which on entry means "pack", so it is refused. An overflow is
  // printed as -1 to suit the message.
  if (p <= 0 || p > 2147483647LL) {
    fatal(run, "(/,' PAKHKL> *Fatal* ','Packed index [',3I5,I12,'] is .le. 0',/,' PROGRAM ABORT')",
          h + kMaxH, k + kMaxK, l, p > 0 ? -1LL : p);
  }
  packed = static_cast<int>(p);
}

void pakind(RunContext& run, int& i, int& j, int& k, int& packed) {
  const long long nx = run.slimtz.ngrid[0];
  const long long ny = run.slimtz.ngrid[1];
  if (packed <= 0) {
    long long p = i + nx * ((j - 1) + ny * (k - 1));
    if (p <= 0 || p > 2147483647LL) {
      fatal(run, "(/,' PAKIND> *Fatal* ','Packed index [',3I4,I8,'] is .le. 0',/,' PROGRAM ABORT')",
            i, j, k, p > 0 ? -1LL : p);
    }
    packed = static_cast<int>(p);
    return;
  }
  const long long plane = nx * ny;
  long long kk = packed / plane;
  long long r = packed - kk * plane;
  long long ii, jj;
  // The last point of a plane divides evenly: on a 10 by 20 grid, 200 is (10, 20, 1).
  if (r == 0) {
    ii = nx;
    jj = ny;
  } else {
    kk += 1;
    jj = r / nx;
    ii = r - jj * nx;
    if (ii == 0) {
      ii = nx;
    } else {
      jj += 1;
    }
  }
  i = static_cast<int>(ii);
  j = static_cast<int>(jj);
  k = static_cast<int>(kk);
  packed = static_cast<int>(r);
  if (i <= 0 || j <= 0 || k <= 0) {
    fatal(run, "(/,' PAKIND> *Fatal* ','Error unpacking ',I6,2X,3I4,/,' PROGRAM ABORT')", packed, i,
          j, k);
  }
}

}  // namespace zent

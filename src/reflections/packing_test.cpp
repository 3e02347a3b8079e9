/*
 * Checks the packing of reflections and grid points in both directions, then the expanded
 * reflection table built on the same index limits. Packing cases run each triple through a fresh
 * or cleared index and feed the result back to unpack it. Indices that do not fit must end the run
 * with RunEnd, and the log text is compared as well, so a change of wording or field width fails
 * here.
 */
#include "reflections/packing.h"

#include <gtest/gtest.h>

#include "driver/core/messages.h"
#include "driver/test_support.h"
#include "reflections/exptab.h"

namespace zent {
namespace {

using testing::TestRun;

TEST(Packing, ReflectionIndices) {
  struct Case {
    int h, k, l;
    int packed;
    int uh, uk, ul;  // unpacked: Friedel-reduced
  };
  // 90600 is the largest value with l = 0, one below a full plane; 301 shows that h = -150 can be
  // packed as long as k is above -150.
  const Case kCases[] = {
      {1, 2, 3, 317706, 1, 2, 3},          {1, 2, -3, 316500, -1, -2, 3},
      {150, 150, 0, 90600, 150, 150, 0},   {-150, -149, 0, 301, -150, -149, 0},
      {0, 0, 0, 150 + 301 * 150, 0, 0, 0}, {-3, 5, 200, 147 + 301 * 155 + 90601 * 200, -3, 5, 200},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.packed);
    TestRun r;
    int hkl[3] = {c.h, c.k, c.l};
    int p = 0;
    pakhkl(r.run, hkl, p);
    EXPECT_EQ(p, c.packed);
    EXPECT_EQ(pack_hkl(c.h, c.k, c.l), c.packed);
    // No expected index is 9, so a component left unwritten would show up.
    int back[3] = {9, 9, 9};
    pakhkl(r.run, back, p);
    EXPECT_EQ(back[0], c.uh);
    EXPECT_EQ(back[1], c.uk);
    EXPECT_EQ(back[2], c.ul);
  }
}

TEST(Packing, IndicesThatDoNotFitStop) {
  struct Case {
    int h, k, l;
    const char* log;
  };
  // The first case is within the limits but packs to 0. In the third the log shows the index after
  // the Friedel reduction, so k = 160 appears as -160.
  const Case kCases[] = {
      {-150, -150, 0,
       "\n PAKHKL> *Fatal* Packed index [    0    0    0           0] is .le. 0\n PROGRAM ABORT\n"},
      {151, 0, 1,
       "\n PAKHKL> *Fatal* Can not pack this index -   151    0    1\n PAKHKL> MAXH, K, and/or L may be too small\n"
       " PAKHKL> Current maximum H, K, L     150  150  150\n PROGRAM ABORT\n"},
      {0, 160, -1,
       "\n PAKHKL> *Fatal* Can not pack this index -     0 -160    1\n PAKHKL> MAXH, K, and/or L may be too small\n"
       " PAKHKL> Current maximum H, K, L     150  150  150\n PROGRAM ABORT\n"},
  };
  for (const auto& c : kCases) {
    TestRun r;
    int hkl[3] = {c.h, c.k, c.l};
    int p = 0;
    EXPECT_THROW(pakhkl(r.run, hkl, p), RunEnd);
    EXPECT_EQ(r.log.str(), c.log);
  }
}

TEST(Packing, GridIndices) {
  TestRun r;
  r.run.slimtz.ngrid[0] = 10;
  r.run.slimtz.ngrid[1] = 20;
  struct Case {
    int i, j, k, packed, remainder;
  };
  // 833 is 3 + 10 * (3 + 20 * 4); unpacking takes out 4 planes of 200 and leaves 33. The last
  // point of a plane, 200, leaves 0.
  const Case kCases[] = {
      {1, 1, 1, 1, 1},     {10, 20, 1, 200, 0}, {1, 1, 2, 201, 1},
      {10, 1, 3, 410, 10}, {3, 4, 5, 833, 33},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.packed);
    int i = c.i, j = c.j, k = c.k, p = 0;
    pakind(r.run, i, j, k, p);
    EXPECT_EQ(p, c.packed);
    // p still holds the positive index, which makes the next call unpack.
    i = j = k = 0;
    pakind(r.run, i, j, k, p);
    EXPECT_EQ(i, c.i);
    EXPECT_EQ(j, c.j);
    EXPECT_EQ(k, c.k);
    EXPECT_EQ(p, c.remainder);
  }
  // i = 0 is one step before the first grid point and packs to 0.
  int i = 0, j = 1, k = 1, p = 0;
  EXPECT_THROW(pakind(r.run, i, j, k, p), RunEnd);
  EXPECT_EQ(r.log.str(),
            "\n PAKIND> *Fatal* Packed index [   0   1   1       0] is .le. 0\n PROGRAM ABORT\n");
}

TEST(ExpandedTable, StoreAndLookUp) {
  TestRun r;
  exptab_reset(r.run, 10, 10, 10, true);
  float phi = 40.0f;
  int a[3] = {1, 2, -3};
  ckahkl(r.run, a, 5.0f, phi);
  EXPECT_EQ(a[0], -1);  // Friedel-reduced in place, phase negated
  EXPECT_EQ(phi, -40.0f);
  float phi2 = 10.0f;
  int b[3] = {-1, -2, 3};
  ckahkl(r.run, b, 7.0f, phi2);  // the first reflection stored wins
  EXPECT_EQ(ckbhkl(r.run, -1, -2, 3), 5.0f);
  EXPECT_EQ(ckbhkl(r.run, 1, 2, -3), 5.0f);
  EXPECT_EQ(ckbhkl(r.run, 2, 2, 3), 0.0f);
  EXPECT_EQ(ckbhkl(r.run, 151, 0, 0), 0.0f);  // storable range ends at 150, look-ups at 151
  float in = 0, ph = 0;
  ckchkl(r.run, 1, 2, -3, in, ph);
  EXPECT_EQ(in, 5.0f);
  // The phase was stored as -40 for (-1, -2, 3) and changes sign again for the mate asked for
  // here.
  EXPECT_EQ(ph, 40.0f);
  ckchkl(r.run, 120, 0, 0, in, ph);  // outside the table: empty, never another cell
  EXPECT_EQ(in, 0.0f);
  EXPECT_EQ(ph, 0.0f);

  // The table refuses h = -150, although pakhkl accepts it in (-150, -149, 0).
  int bad[3] = {-150, 0, 0};
  EXPECT_THROW(ckahkl(r.run, bad, 1.0f, phi), RunEnd);
  EXPECT_NE(r.log.str().find(
                " CKAHKL> *Fatal* Can not pack the H index -- -150. Current MAXH is   150\n"),
            std::string::npos);
  // A fresh run, so that the log holds this message alone and can be compared whole.
  TestRun r2;
  EXPECT_THROW(ckbhkl(r2.run, 0, 152, 1), RunEnd);
  EXPECT_EQ(
      r2.log.str(),
      " CKBHKL> *Fatal* MAXK too small\n CKBHKL> Increase it in zent.cmn and recompile program\n");
}

}  // namespace
}  // namespace zent

/*
 * Turns the search ranges held in the run context into a counted grid, writes the search report
 * and chooses the section order of the map. The ranges are settled step by step: pre-rotation,
 * unique region, fast-function step, then rounding and counting, so a later step works on what an
 * earlier one left. Results go back into RunContext, and the report of mode 1 also runs the set-up
 * of the locked functions, which changes the stored operators. Section order and grid periods are
 * worked out from the finished counts, so the ranges have to be completed first.
 */
#include "rotation/limits.h"

#include <array>
#include <cmath>
#include <span>
#include <utility>

#include "crystal/spgtab.h"
#include "driver/core/layout.h"
#include "driver/core/messages.h"
#include "driver/core/text.h"
#include "geometry/matrix.h"
#include "rotation/search_map.h"

namespace zent {

namespace {

// Upper limits of (theta1, theta2, theta3), ZYZ Eulerian angles starting at 0, by
// the Laue group of crystal A (rows) and of crystal B (columns), codes 1-10. The
// symmetry of B acts on theta1 and that of A on theta3 (Rao, Jih & Hartsuck 1980).
// clang-format off
constexpr float kLaueLimits[10][10][3] = {
  // 1 (bar)        2/m (b)         2/m (c)         mmm            4/m            4/mmm          3 (bar)         3 (bar) m       6/m            6/mmm
  {{360,180,360}, {360, 90,360}, {180,180,360}, {180, 90,360}, {90,180,360}, {90, 90,360}, {120,180,360}, {120, 90,360}, {60,180,360}, {60, 90,360}},  // 1 (bar)
  {{360, 90,360}, {360,180, 90}, {180, 90,360}, {180,180, 90}, {90, 90,360}, {45, 90,360}, {120, 90,360}, {120,180, 90}, {60, 90,360}, {60,180, 90}},  // 2/m (b)
  {{360,180,180}, {360, 90,180}, {180,180,180}, {180, 90,180}, {90,180,180}, {90, 90,180}, {120,180,180}, {120, 90,180}, {60,180,180}, {60, 90,180}},  // 2/m (c)
  {{360, 90,180}, {360, 90, 90}, {180, 90,180}, {180, 90, 90}, {90, 90,180}, {90, 90, 90}, {120, 90,180}, {120, 90, 90}, {60, 90,180}, {90, 90, 90}},  // mmm
  {{360,180, 90}, {360, 90, 90}, {180,180, 90}, {180, 90, 90}, {90,180, 90}, {90, 90, 90}, {120,180, 90}, {120, 90, 90}, {60,180, 90}, {60, 90, 90}},  // 4/m
  {{360, 90, 90}, { 90,180, 90}, {180, 90, 90}, { 90, 90, 90}, {90, 90, 90}, {90, 90, 45}, {120, 90, 90}, {120, 90, 45}, {60, 90, 90}, {60, 90, 45}},  // 4/mmm
  {{360,180,120}, {360, 90,120}, {180,180,120}, {180, 90,120}, {90,180,120}, {90, 90,120}, {120,180,120}, {120, 90,120}, {60,180,120}, {60, 90,120}},  // 3 (bar)
  {{360, 90,120}, { 90,180,120}, {180, 90,120}, { 90, 90,120}, {90, 90,120}, {45, 90,120}, {120, 90,120}, {120,180, 30}, {60, 90,120}, {30, 90,120}},  // 3 (bar) m
  {{360,180, 60}, {360, 90, 60}, {180,180, 60}, {180, 90, 60}, {90,180, 60}, {90, 90,120}, {120,180, 60}, {120, 90, 60}, {60,180, 60}, {60, 90, 60}},  // 6/m
  {{360, 90, 60}, { 90,180, 60}, {180, 90, 60}, { 90, 90, 60}, {90, 90, 60}, {90, 90, 30}, {120, 90, 60}, {120, 90, 30}, {60, 90, 60}, {60, 90, 30}},  // 6/mmm
};
// clang-format on

constexpr const char* kCrystalLetter[2] = {"A", "B"};

// The span covers the nine elements row by row and owns nothing, so the matrix must outlive the
// call that prints it.
std::span<const float> elements(const float (&m)[3][3]) { return {&m[0][0], 9}; }

// The parameter searched by the real-space rotation function, by its option 1-3.
std::string_view real_space_name(int nrsrf) {
  // The first name is padded to eight characters like the other two, which keeps the report
  // columns aligned.
  static constexpr std::string_view kNames[3] = {"Angle   ", "A center", "B center"};
  return kNames[nrsrf - 1];
}

// An end of exactly 120 still takes the finer step: 0 to 120 by 3 is 41 points, 0 to 360 by 4 is
// 91.
float auto_increment(float end) { return end > 120.0f ? 4.0f : 3.0f; }

// The rotation of crystal A's operator s in the orthogonal frame: U_A S_s U_B.
void orth_symop(const RunContext& run, int s, Mat3& o) {
  // isymr counts rows, columns and operators from 1, with crystal A as its last index 1, while
  // Mat3 counts from 0.
  Mat3 sm;
  for (int i = 1; i <= 3; ++i) {
    for (int k = 1; k <= 3; ++k)
      sm[i - 1][k - 1] = static_cast<float>(run.spgcym.isymr(i, k, s, 1));
  }
  // The order of the products matters: the operator acts between crystal A's orthogonalization on
  // the left and crystal B's deorthogonalization on the right.
  Mat3 t;
  matmpy(run.miscel.aortho, sm, t);
  matmpy(t, run.miscel.bdeort, o);
}

// The section order of the map, fixed now unless the run has chosen one.
void fix_section_order(RunContext& run) {
  // The whole order is taken before any field is written, because section_order reads the same run
  // context that the next lines change.
  const SectionOrder o = section_order(run);
  Miscel& m = run.miscel;
  m.isectn = o.sect;
  m.iacros = o.across;
  m.idown = o.down;
}

// The rows of rsrfpr hold, in order, the rotation angles, the centre in crystal A and the centre
// in crystal B.
void report_real_space(RunContext& run) {
  const Miscel& m = run.miscel;
  const std::string_view name = real_space_name(m.nrsrf);
  put(run.prt(), "(/,10X,'Real space rotation function search for ',A,' parameters.')", name);
  put(run.prt(),
      "(/,10X,'Input real space relationship between A ','and B crystals -- ',/,/,15X,'Rotation angles : ',3F10.3)",
      std::span<const float>(m.rsrfpr[0], 3));
  if (run.angtyp.santyp.view() == "P") {
    put(run.prt(), "(15X,'These are ',A,' angles, in convention ',A,'.')", "Polar",
        run.angtyp.polcnv);
  } else {
    put(run.prt(), "(15X,'These are ',A,' angles, in convention ',A,'.')", "Eulerian",
        run.angtyp.eulcnv);
  }
  put(run.prt(), "(/,15X,'Molecular center in A crystal : ',3F12.5)",
      std::span<const float>(m.rsrfpr[1], 3));
  put(run.prt(), "(/,15X,'Molecular center in B crystal : ',3F12.5)",
      std::span<const float>(m.rsrfpr[2], 3));
}

void report_search_angles(RunContext& run) {
  const Angtyp& t = run.angtyp;
  if (t.santyp.view() == "P") {
    put(run.prt(), "(/,10X,'Search is done in ',A,' angles, with the ','convention ',A)", "Polar",
        t.polcnv);
  } else {
    put(run.prt(), "(/,10X,'Search is done in ',A,' angles, with the ','convention ',A)", "Euler",
        t.eulcnv);
  }
  // A second set of angles is announced only for output type E or P; with another value oancnv is
  // not printed.
  if (t.oantyp.view() == "E" || t.oantyp.view() == "P") {
    put(run.prt(),
        "(/,10X,'Besides the search angles, another set of ','angles will be output.',/,10X,'That set will be in ',A,' angles, with the convention ',A)",
        t.oantyp.view() == "E" ? "Euler" : "Polar", t.oancnv);
  }
}

void report_locked_cross(RunContext& run) {
  const Updati& u = run.updati;
  put(run.prt(),
      "(/,10X,'Orientation of the particle for the locked ','cross rotation function',/)");
  // ortyp packs two things: its first letter gives the angle type and the next three the
  // convention, so "EZYZ" prints as Eulerian and ZYZ.
  put(run.prt(),
      "(15X,A,' rotation to be applied to the standard ','orientation ',3F9.2,' (Convention : ',A,')',/)",
      u.ortyp[0] == 'P' ? "Polar" : "Eulerian", std::span<const float>(u.orang, 3),
      u.ortyp.view().substr(1, 3));
  put(run.prt(), "(15X,'The corresponding rotation matrix',/,20X,3(3F8.4,4X),/)",
      elements(u.ormat));
  // Printing this report also changes the run: the particle orientation is multiplied into the
  // local operators here. The callee keeps its own flag, so a second report does not apply it
  // twice.
  setup_locked_cross(run);
}

// The operators are stored transposed by the set-up call, then computed again for printing, so the
// rows on paper are the columns of ortsym.
void report_orth_symops(RunContext& run) {
  setup_orth_symops(run);
  put(run.prt(), "(/,10X,'Orthogonalized space group operators',/,/)");
  for (int s = 1; s <= run.spgcym.nsym(1); ++s) {
    Mat3 o;
    orth_symop(run, s, o);
    put(run.prt(), "(15X,I2,3(3F8.4,4X))", s, elements(o));
  }
}

void report_crystal_c(RunContext& run) {
  const Ccryst& c = run.ccryst;
  put(run.prt(),
      "(/,/,5X,'Rotational relationships between the B and ','the C crystals -- ',/,/,10X,'Total number of ','relationships ',I2,/)",
      c.nbtoc);
  put(run.log(), "(' CKLMTS> ',I2,' relationships between B and C ','crystals')", c.nbtoc);
  for (int i = 0; i < c.nbtoc; ++i) {
    // btctyp is split like ortyp: one letter for the angle type, then three for the convention.
    put(run.prt(),
        "(13X,I2,'. Angles : ',3F9.3,'. Angle Type : ',A,'. Convention : ',A,'.',/,17X,'Rotation Matrix : ',3(3F8.4,3X))",
        i + 1, std::span<const float>(c.btcang[i], 3), c.btctyp[i].view().substr(0, 1),
        c.btctyp[i].view().substr(1, 3), elements(c.btcmat[i]));
  }
  put(run.prt(),
      "(/,10X,'Calculating a Scale Factor --',/,/,13X,'Average Intensity for A Crystal Data ',E12.3,/,13X,'Average Intensity for C Crystal Data ',E12.3,/,/,13X,'All rotation function values will be ','pre-scaled by ',E15.6,' (C crystal)')",
      run.acryst.avgint, c.avgint, c.cscale);
  put(run.prt(),
      "(/,10X,'The program will use the product between the ','B crystal rotation function value',/,10X,'and the ','average of the C crystal rotation function values.')");
}

void report(RunContext& run, long long total) {
  const Slimtz& sl = run.slimtz;
  const Cntrol& c = run.cntrol;
  const int nrsrf = run.miscel.nrsrf;
  // Options 1 to 3 mean a real-space search, and this test also guards real_space_name, which
  // indexes a table of three. Other values, zero and negatives among them, are treated as an
  // angular search.
  const bool real_space = nrsrf >= 1 && nrsrf <= 3;
  for (int a = 0; a < 3; ++a) {
    if (real_space) {
      put(run.prt(),
          "(10X,A,I2,' Offset  --  Starting : ',F7.2,', Ending : ',F7.2,', Increment : ',F7.2,', No. of Points ',I4)",
          real_space_name(nrsrf), a + 1, sl.angbeg[a], sl.angend[a], sl.anginc[a], sl.ngrid[a]);
    } else {
      put(run.prt(),
          "(10X,'Angle',I2,' --  Starting : ',F7.2,', Ending : ',F7.2,', Increment : ',F7.2,', No. of Points ',I4)",
          a + 1, sl.angbeg[a], sl.angend[a], sl.anginc[a], sl.ngrid[a]);
    }
  }
  put(run.prt(), "(/,10X,'Total Number of Grid Points ',I12)", total);
  if (real_space) {
    report_real_space(run);
  } else {
    report_search_angles(run);
  }
  // Only mode 1 gets here, so mode 2 leaves ortsym and the local operators as they were. The cross
  // flag is tested first and wins if both flags are set.
  if (run.loksym.nlocal > 1) {
    if (c.lcros != 0) {
      report_locked_cross(run);
    } else if (c.lself != 0) {
      report_orth_symops(run);
    }
  }
  if (run.fitfit.lorba == 0) {
    if (c.lfast != 0) {
      put(run.prt(),
          "(/,10X,'The rotation function values will be ','scaled after the fast rotation function calculation')");
      if (run.loksym.nlocal > 1) {
        put(run.prt(), "(/,10X,'Rotation function value cut-offs ','(RCUTLO, RCUTHI) ',2F12.2)",
            sl.rcutlo, sl.rcuthi);
      }
    } else {
      put(run.prt(), "(/,10X,'The size of the integration box is ',3I4)",
          std::span<const int>(sl.boxsiz, 3));
      if (!real_space) {
        put(run.prt(), "(/,10X,'Rotation function value cut-offs ','(RCUTLO, RCUTHI) ',2F12.2)",
            sl.rcutlo, sl.rcuthi);
      }
      put(run.prt(),
          "(/,10X,'Calculating a Scale Factor --',/,/,13X,'Average Intensity for A Crystal Data ',E12.3,/,13X,'Average Intensity for B Crystal Data ',E12.3,/,/,13X,'All Rotation Function Values will be ','pre-scaled by ',E15.6)",
          run.acryst.avgint, run.bcryst.avgint, run.acryst.rfscal);
    }
  }
  if (c.lcobs != 0) report_crystal_c(run);
}

// Steps of modes 1 and 2: the ranges completed, counted and checked against MAXGRD.
void complete_limits(RunContext& run, int mode) {
  Slimtz& sl = run.slimtz;
  Cntrol& c = run.cntrol;
  Angtyp& t = run.angtyp;
  const int nrsrf = run.miscel.nrsrf;
  const bool real_space = nrsrf >= 1 && nrsrf <= 3;
  const int nlocal = run.loksym.nlocal;

  // The page and the heading come before the steps below because gtlmts writes to the same report
  // while the ranges are being settled.
  if (mode == 1) {
    if (run.fitfit.lorba == 0) nupage(run);
    put(run.prt(), "(/,5X,'Search Information --',/,/)");
  }

  // A pre-rotation leaves only the rotation about direction B to be searched.
  if (c.lprer != 0) {
    // The switch to polar angles has to precede the unique-region and fast-function steps, since
    // both branch on santyp.
    if (t.santyp.view() != "P") {
      t.santyp = "P";
      put(run.log(),
          "(/,' CKLMTS> ','PRERot has been selected. Search will ','be done in Polar angles')");
    }
    // A zero increment makes the counting loop set the end to the start, so these two angles
    // shrink to one point each.
    sl.anginc[0] = 0.0f;
    sl.anginc[1] = 0.0f;
    sl.angbeg[0] = run.proret.prphi;
    sl.angbeg[1] = run.proret.prpsi;
  }

  // A second angle beyond 180 asks for the unique region.
  if (c.lcobs == 0 && !real_space && (sl.angbeg[1] > 180.0f || sl.angend[1] > 180.0f)) {
    if (t.santyp.view() == "E") {
      gtlmts(run);
    } else if (t.santyp.view() == "P" && nlocal < 1) {
      // This gives 61 x 61 x 5 points: 0 to 180 by 3 for the first two angles and 60 to 180 by 30
      // for the third.
      const float beg[3] = {0.0f, 0.0f, 60.0f};
      const float end[3] = {180.0f, 180.0f, 180.0f};
      const float inc[3] = {3.0f, 3.0f, 30.0f};
      for (int a = 0; a < 3; ++a) {
        sl.angbeg[a] = beg[a];
        sl.angend[a] = end[a];
        sl.anginc[a] = inc[a];
      }
    }
  }

  // The fast function samples theta1 and theta3 at its own step, over one period of
  // the rotation about z of crystal B (theta1) and of crystal A (theta3).
  const bool fast_euler = c.lfast != 0 && t.santyp.view() == "E" && nlocal <= 1;
  if (fast_euler) {
    const Frfdat& f = run.frfdat;
    sl.anginc[0] = f.frfstp;
    sl.anginc[2] = f.frfstp;
    // The larger of start and end is used, so a reversed range works too, and it is then cut to
    // one period. A range of 10 to 350 with a four-fold in B ends at min(350, 90) = 90. The starts
    // are cleared only afterwards because they are still needed here.
    sl.angend[0] =
        std::fmin(std::fmax(sl.angbeg[0], sl.angend[0]), 360.0f / static_cast<float>(f.nzfold[1]));
    sl.angend[2] =
        std::fmin(std::fmax(sl.angbeg[2], sl.angend[2]), 360.0f / static_cast<float>(f.nzfold[0]));
    sl.angbeg[0] = 0.0f;
    sl.angbeg[2] = 0.0f;
    sl.angend[1] = std::fmax(sl.angbeg[1], sl.angend[1]);
    sl.angbeg[1] = 0.0f;
    // The sign has not been dropped yet, so a negative increment, such as the unset value -9999,
    // also becomes 3.
    if (sl.anginc[1] < 2.0f) sl.anginc[1] = 3.0f;
  }

  // Offsets of a molecular centre need finer steps than angles: 0.005 is a valid centre step but
  // would fix an angle.
  const float smallest = (real_space && nrsrf > 1) ? 0.001f : 0.02f;
  for (int a = 0; a < 3; ++a) {
    float& beg = sl.angbeg[a];
    float& end = sl.angend[a];
    float& inc = sl.anginc[a];
    inc = std::fabs(inc);
    if (inc < smallest) {
      inc = 0.0f;
      end = beg;
    }
    if (beg > end) std::swap(beg, end);
    int& n = sl.ngrid[a];
    n = 1;
    // Adding 1.5 before truncation rounds the number of steps to the nearest whole and adds the
    // first point. For 0 to 90 by 4 that is 22.5 + 1.5 = 24 points; for 0 to 10 by 30 it is 1.83,
    // hence one.
    if (inc != 0.0f) n = static_cast<int>((end - beg) / inc + 1.5f);
    // A whole turn by 2.8125 would give 129 points, the last repeating the first, so theta1 and
    // theta3 stop at 128.
    if (fast_euler && a != 1 && n > 128) n = 128;
    if (n == 1) inc = 0.0f;
    // The end moves to the last grid point, up or down, so that start, end, increment and count
    // agree: 0 to 90 by 4 now ends at 92.
    end = beg + static_cast<float>(n - 1) * inc;
  }

  // The product in 64 bits: a fine full grid must be refused, never wrap.
  const long long total = static_cast<long long>(sl.ngrid[0]) * sl.ngrid[1] * sl.ngrid[2];
  // A grid of exactly kMaxGrd points passes; one point more ends the run before anything is
  // reported.
  if (total > kMaxGrd) {
    fatal(
        run,
        "(/,' CKLMTS> *Fatal* ','Number of points [',I8,'] exceeds the maximum [',I8,']',/,' PROGRAM ABORT')",
        total, kMaxGrd);
  }
  put(run.log(), "(' CKLMTS> ','Number of search grid points ',3I4,', total ',I8)",
      std::span<const int>(sl.ngrid, 3), total);
  if (mode == 1) report(run, total);
}

}  // namespace

// In mode 1 the counts must be ready before the section order is chosen from them. Mode 3 relies
// on counts left by an earlier call, and a mode outside 1 to 3 does nothing.
void cklmts(RunContext& run, int mode) {
  if (mode == 1 || mode == 2) complete_limits(run, mode);
  if (mode == 1 || mode == 3) fix_section_order(run);
}

void grid_periods(const RunContext& run, int period[3]) {
  const Slimtz& s = run.slimtz;
  float turn[3] = {360.0f, 360.0f, 360.0f};
  // This is the same condition as fast_euler in complete_limits and gtlmts; the three have to
  // change together, or the period would no longer match the range that was sampled.
  if (run.cntrol.lfast != 0 && run.angtyp.santyp.view() == "E" && run.loksym.nlocal <= 1) {
    turn[0] = 360.0f / static_cast<float>(run.frfdat.nzfold[1]);
    turn[2] = 360.0f / static_cast<float>(run.frfdat.nzfold[0]);
  }
  const bool angles = run.tfuncn.ntfun == 0 && run.miscel.nrsrf <= 0;
  for (int a = 0; a < 3; ++a) {
    period[a] = 0;
    // Written as a negated comparison, the increment test turns away zero, negative and NaN values
    // before the division.
    if (!angles || s.ngrid[a] < 2 || !(s.anginc[a] > 0.0f)) continue;
    const double steps = static_cast<double>(turn[a]) / static_cast<double>(s.anginc[a]);
    const long long whole = std::llround(steps);
    // The tolerance is relative, to absorb rounding in the increment. 360 / 2.8125 gives 128 and
    // is accepted, while 120 / 2.8125 = 42.67 is not. With 120 steps to the turn, 120 points cover
    // the period but 119 do not.
    if (whole >= 1 && std::fabs(steps - static_cast<double>(whole)) < 1.0e-4 * steps &&
        whole <= s.ngrid[a])
      period[a] = static_cast<int>(whole);
  }
}

// Starts and ends are overwritten without regard to what was given, whereas increments are mostly
// replaced only where they are missing or too small.
void gtlmts(RunContext& run) {
  Slimtz& sl = run.slimtz;
  const Cntrol& c = run.cntrol;
  put(run.prt(),
      "(10X,'The unique rotational space is assigned ','based on the Laue groups of crystals A and B',/)");
  std::array<int, 2> laue{};
  gtlaue(run, laue);

  // The special orthogonalizations put no crystal axis along z: only P1 limits hold.
  const std::string_view ort = run.angtyp.ortcod.view();
  if (ort == "CXCAZ" || ort == "Y3XYC") {
    constexpr const char* kWarn =
        "(' GTLMTS> *Warning* ','The Laue group for crystal ',A,' is set to P1 for angle limits',/,' GTLMTS> ','This is due to the use of special orthogonalization ','conventions')";
    if (laue[0] != 1) put(run.log(), kWarn, "A");
    // In a self search B is the same crystal as A, so a second warning would only repeat the
    // first.
    if (laue[1] != 1 && c.lcros != 0) put(run.log(), kWarn, "B");
    laue = {1, 1};
  }
  for (int i = 0; i < 2; ++i) {
    // Fourteen codes are valid here although the table has ten rows; the range is checked before
    // the code is used to fetch a name.
    if (laue[static_cast<std::size_t>(i)] < 1 || laue[static_cast<std::size_t>(i)] > 14) {
      fatal(run,
            "(' GTLMTS> *Fatal* ','Unknown Laue group for Crystal ',A,2X,I3,/,' Program Abort')",
            kCrystalLetter[i], laue[static_cast<std::size_t>(i)]);
    }
    put(run.prt(), "(15X,'The Laue group for Crystal ',A,' is ',A,/)", kCrystalLetter[i],
        laue_name(laue[static_cast<std::size_t>(i)]));
  }
  // The cubic groups take the limits of their subgroups mmm and 4/mmm.
  for (int& code : laue) {
    // The replacement follows the printing of the names, so the report still shows the cubic
    // group. After this loop both codes lie in 1 to 10 and can index the table.
    if (code == 11) code = 4;
    if (code == 12) code = 6;
    if (code == 13 || code == 14) {
      fatal(
          run,
          "(' GTLMTS> *Fatal* ','Only hexagonal settings are ','supported for rhombohedral space groups',/,' Program Abort')");
    }
  }
  // The row belongs to crystal A and the column to B. For 4/mmm against 4/mmm this picks 90, 90,
  // 45.
  const float* end = kLaueLimits[laue[0] - 1][laue[1] - 1];
  for (int a = 0; a < 3; ++a) {
    sl.angbeg[a] = 0.0f;
    sl.angend[a] = end[a];
  }
  const int nlocal = run.loksym.nlocal;
  if (nlocal > 1 && c.lcros != 0) {
    // Averaging over the local operators leaves the function without the symmetry of
    // the table: the whole of rotation space is searched.
    const float locked[3] = {360.0f, 180.0f, 360.0f};
    // Increments that were given are replaced as well. The result is 121 x 61 x 121 = 893101
    // points.
    for (int a = 0; a < 3; ++a) {
      sl.angend[a] = locked[a];
      sl.anginc[a] = 3.0f;
    }
  }

  const bool fast_euler = c.lfast != 0 && run.angtyp.santyp.view() == "E" && nlocal <= 1;
  // The increment of theta2 decides for all three angles: below 1 in size, it asks for automatic
  // steps.
  if (std::fabs(sl.anginc[1]) < 1.0f) {
    if (fast_euler) {
      put(run.prt(), "(10X,'The grid interval in the angle theta_2 is ','set automatically',/)");
      // The threshold here is 90, not the 120 of auto_increment: an end of 180 gives 4 and an end
      // of 90 gives 3.
      sl.anginc[1] = sl.angend[1] > 90.0f ? 4.0f : 3.0f;
    } else {
      put(run.prt(),
          "(10X,'The grid intervals in all three Eulerian angles ','is set automatically',/)");
      for (int a = 0; a < 3; ++a) sl.anginc[a] = auto_increment(sl.angend[a]);
    }
  }
  // These two may still be unset although theta2 was given. Under the fast function they stay
  // unset, because complete_limits puts its own step there.
  for (int a : {0, 2}) {
    if (sl.anginc[a] < -900.0f && !fast_euler) sl.anginc[a] = auto_increment(sl.angend[a]);
  }
}

void setup_orth_symops(RunContext& run) {
  Spgcym& sg = run.spgcym;
  for (int s = 1; s <= sg.nsym(1); ++s) {
    Mat3 o;
    orth_symop(run, s, o);
    // Indices are exchanged on storing. For a rotation matrix the transpose is also the inverse.
    for (int i = 0; i < 3; ++i) {
      for (int k = 0; k < 3; ++k) sg.ortsym[s - 1][i][k] = o[k][i];
    }
  }
}

void setup_locked_cross(RunContext& run) {
  Loksym& l = run.loksym;
  // A call that returns here does not set the flag, so calling before the local operators or the
  // cross flag are in place does not use up the single application.
  if (l.lpartp != 0 || l.nlocal <= 1 || run.cntrol.lcros == 0) return;
  // The result overwrites the right-hand operand, so matmpy has to cope with overlapping
  // arguments. The orientation stands on the left; the reverse order would give different
  // operators.
  for (int k = 0; k < l.nlocal; ++k) matmpy(run.updati.ormat, l.rotmat[k], l.rotmat[k]);
  l.lpartp = 1;
}

}  // namespace zent

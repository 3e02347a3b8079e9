// The commands of the jobs beyond the rotation search.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <string_view>

#include "crystal/symtns.h"
#include "driver/command_ids.h"
#include "driver/command_line.h"
#include "driver/core/messages.h"
#include "driver/intprt.h"
#include "geometry/gtmatx.h"

namespace zent {

namespace {

// An angle reduced into [0, 360).
float mod360(float a) {
  // fmod keeps the sign of its first argument, so r lies in (-360, 360): 400 gives 40 and -30
  // gives -30, which one added turn makes 330.
  float r = std::fmod(a, 360.0f);
  if (r < 0.0f) r += 360.0f;
  // A tiny negative remainder such as -1e-9 rounds to exactly 360.0f when the turn is added. This
  // step brings it to 0 and keeps the upper end open.
  if (r >= 360.0f) r -= 360.0f;
  return r;
}

// LOCR, MATR, ANGL, SYMS: one more angle set with its type letter (E by default),
// and its matrix.
void angle_set(const CommandLine& c, AngleList& list, int mode) {
  c.need(3);
  if (list.n >= kMaxSho)
    fatal(c.run,
          "(/,' INTPRT> *Fatal* ','Too many input angles. ','Maximum is ',I2,/,' PROGRAM ABORT')",
          kMaxSho);
  // The numbers are read before the count goes up. gtmatx gets just the run and a mode, so the new
  // entry has to be stored and counted before that call.
  const float a[3] = {c.real(1), c.real(2), c.real(3)};
  const int i = list.n++;
  std::copy(a, a + 3, list.ang[i]);
  list.code[i] = "EZXZ";
  if (c.has(4)) list.code[i][0] = c.first(4);
  gtmatx(c.run, mode);
}

// LOCU, LOCO: the single angle set of an update or orientation rotation.
void update_set(const CommandLine& c, float ang[3], Text<4>& code, int mode) {
  c.need(3);
  const float a[3] = {c.real(1), c.real(2), c.real(3)};
  // There is one slot and no count, so a repeated command overwrites the angles, and the code is
  // rebuilt from EZXZ so that a P given earlier does not carry over.
  std::copy(a, a + 3, ang);
  code = "EZXZ";
  if (c.has(4)) code[0] = c.first(4);
  gtmatx(c.run, mode);
}

// LOCS: one more local-symmetry axis. The fourth value is a fold (1 to 9) or, from
// 10 on, a rotation angle in degrees from which the fold follows; a value that gives
// no fold (below 1, or a whole number of turns) is ignored.
void local_axis(const CommandLine& c) {
  c.need(3);
  Locaxs& x = c.run.locaxs;
  if (x.nlax >= kMaxLax)
    fatal(
        c.run,
        "(/,' INTPRT> *Fatal* ','Too many local symmetry axis. ','Maximum is ',I2,/,' PROGRAM ABORT')",
        kMaxLax);
  const float s[3] = {c.real(1), c.real(2), c.real(3)};
  int fold = 0;
  if (c.has(4)) {
    const float v = c.real(4);
    // A fold is truncated, so 9.9 counts as 9, while 10 is already read as an angle.
    if (v >= 1.0f && v < 10.0f) {
      fold = static_cast<int>(v);
    } else if (v >= 10.0f) {
      // Whole turns drop out first: 400 leaves 40, and 360 / 40 + 0.5 truncates to 9; 370 leaves
      // 10 and gives 36; 720 leaves 0, which must not reach the division.
      const float r = std::fmod(v, 360.0f);
      if (r > 0.0f) fold = static_cast<int>(360.0f / r + 0.5f);
    }
    // 0 stands for no fold (the fifth argument, the type, needs a fourth).
    if (fold == 0 && v != 0.0f)
      c.refuse(4, "a fold of 1 to 9, or a rotation of 10 degrees or more, not whole turns",
               "the fold follows from the axis");
  }
  // The axis is kept even when its fold was refused; nfold then holds 0.
  const int i = x.nlax++;
  std::copy(s, s + 3, x.axspec[i]);
  x.nfold[i] = fold;
  x.axtyp[i] = c.has(5) ? c.arg(5).substr(0, 1) : std::string("P");
  gtmatx(c.run, kGtLocs);
}

// The flag goes up first, so TFUN 4 1 2 3 switches the search on though its type is refused. The
// branches test the stored type and not the typed one: after a refusal the parameters are read by
// the rule of the type kept from before, and with type 0 none is read.
void translation_search(const CommandLine& c) {
  Tfuncn& t = c.run.tfuncn;
  c.run.cntrol.ltfun = 1;
  c.take_integer(
      1, t.ntfun, [](int n) { return n >= 1 && n <= 3; }, "1, 2 or 3", "translation-search type");
  for (int k = 0; k < 3; ++k) t.tfang[k] = mod360(c.real(k + 2));
  if (t.ntfun == 1) {
    c.take_real(
        5, t.tfpar[0], [](float p) { return p > 0.0f; }, "> 0", "TFUN parameter 1");
  } else if (t.ntfun == 2) {
    c.take_real(
        5, t.tfpar[0], [](float p) { return std::fabs(p) < 100.0f; }, "|p| < 100",
        "TFUN parameter 1");
  } else if (t.ntfun == 3 && c.has(5)) {
    // The location of the first molecule: all three fractions or none.
    if (!c.has(7)) {
      put(c.run.log(),
          "(' INTPRT> *Warning* ','TFUN type 3 takes three parameters, ',I1,' given -- the parameters are IGNORED')",
          c.nargs() - 4);
      return;
    }
    for (int k = 0; k < 3; ++k)
      c.take_real(
          k + 5, t.tfpar[k], [](float p) { return std::fabs(p) < 2.0f; }, "|p| < 2",
          "TFUN parameter " + std::to_string(k + 1));
  }
}

void prerotation(const CommandLine& c) {
  float v[6];
  // k counts the arguments from 1, so k % 3 == 0 picks arguments 3 and 6, the ends of the two
  // triples. The letter is tested before real() is called because a word is not a number. PRER 0 0
  // 1 90 90 P stores (0, 0, 1) and (90, 90, -999).
  for (int k = 1; k <= 6; ++k) {
    // A third value starting with P marks the first two as polar angles.
    v[k - 1] = (k % 3 == 0 && c.first(k) == 'P') ? -999.0f : c.real(k);
  }
  Proret& p = c.run.proret;
  std::copy(v, v + 3, p.prdira);
  std::copy(v + 3, v + 6, p.prdirb);
  c.run.cntrol.lprer = 1;
}

void contour_levels(const CommandLine& c) {
  Contor& t = c.run.contor;
  if (t.ncl >= kMaxLvl) {
    put(c.run.log(), "(' INTPRT> *Warning* ','Too many contour types -- ','IGNORED')");
    return;
  }
  const float lo = c.real(1), hi = c.real(2), step = c.real(3);
  // The type starts at 1 and take_integer changes it only for an accepted value, so CNTL 1 5 0.5 8
  // still adds its levels, with type 1.
  int type = 1;
  c.take_integer(
      4, type, [](int v) { return v >= 1 && v <= kMaxLin; }, "1 to 7", "line type");
  const int i = t.ncl++;
  t.cllow[i] = lo;
  t.clhigh[i] = hi;
  t.clstep[i] = step;
  t.ltype[i] = type;
}

void real_space(const CommandLine& c) {
  const char ch = c.first(1);
  // R, A and B map to 1, 2 and 3, and 0 marks any other letter. Row opt - 1 of rsrfpr belongs to
  // the option, so each option keeps its own three values.
  const int opt = ch == 'R' ? 1 : ch == 'A' ? 2 : ch == 'B' ? 3 : 0;
  if (opt == 0) {
    put(c.run.log(),
        "(' INTPRT> *Warning* ','Unrecognized ',A,' command ','option >',A,'. -- IGNORED')", "RSRF",
        std::string(1, ch));
    return;
  }
  Miscel& m = c.run.miscel;
  // The values are stored before the S is looked at: after RSRF A 1 2 3 S, the command RSRF B 4 5
  // 6 S still fills the row of B while nrsrf stays 2.
  for (int k = 0; k < 3; ++k) m.rsrfpr[opt - 1][k] = c.real(k + 2);
  if (c.has(5) && c.first(5) == 'S') {
    if (m.nrsrf != 0)
      put(c.run.log(),
          "(' INTPRT> *Warning* ','RSRF search option already ','activated. This one is ignored.')");
    else
      m.nrsrf = opt;
  }
}

void coordinates(const CommandLine& c) {
  const std::string item = c.arg(1).substr(0, 2);
  Atmdat& a = c.run.atmdat;
  Pcrefi& p = c.run.pcrefi;
  std::string name;
  if (item == "BO") {
    c.take_real(
        2, a.bover, [](float v) { return v > 2.0f && v < 50.0f; }, "2 < B < 50", "overall B");
  } else if (item == "BZ") {
    c.take_real(
        2, a.bdefl, [](float v) { return v > 2.0f && v < 50.0f; }, "2 < B < 50",
        "B of atoms without one");
  } else if (item == "IN") {
    // The name goes through a local string, so a name too long for the field leaves modfil as it
    // was.
    if (c.file_name(2, p.modfil.size(), name)) p.modfil = name;
  } else if (item == "OU") {
    if (c.file_name(2, p.outfil.size(), name)) p.outfil = name;
  } else if (item != "AA") {
    put(c.run.log(),
        "(' INTPRT> *Warning* ','Unrecognized ',A,' command ','option >',A,'. -- IGNORED')", "COOR",
        c.arg(1));
  }
}

void p1pc(const CommandLine& c) {
  Pcrefi& p = c.run.pcrefi;
  c.run.cntrol.lp1pc = 1;
  c.take_integer(
      1, p.npc1pk, [](int v) { return v >= 1 && v <= 200; }, "1 to 200", "number of peaks refined");
  c.take_integer(
      2, p.ncycle, [](int v) { return v >= 1 && v <= 20; }, "1 to 20", "cycles per step");
  c.take_real(
      3, p.pcbcut, [](float v) { return v >= 0.1f && v <= 3.0f; }, "0.1 to 3.0",
      "large-term cut-off of P1PC");
}

void rigid_group(const CommandLine& c) {
  const int g = c.integer(1);
  // Both bounds are checked before g indexes anything. Group numbers start at 1 and rows at 0,
  // hence g - 1 below.
  if (g < 1) {
    put(c.run.log(),
        "(' INTPRT> *Warning* ','Rigid group number [',I2,'] is not 1 to ',I1,' -- IGNORED')", g,
        kMaxGrp);
    return;
  }
  if (g > kMaxGrp) {
    put(c.run.log(),
        "(' INTPRT> *Warning* ','Rigid group number [',I2,'] exceeds the maximum',/,' INTPRT> ','This rigid group will be ignored')",
        g);
    return;
  }
  Pcrefi& p = c.run.pcrefi;
  // n refers to the stored count, so the ++n at the end is what makes the new range part of the
  // group.
  int& n = p.nrange[g - 1];
  if (n >= kMaxRng) {
    put(c.run.log(),
        "(' INTPRT> *Warning* ','Number of residue ranges ','exceeded the maximum [',I2,']',/,' INTPRT> ','This residue range will be ignored')",
        kMaxRng);
    return;
  }
  // Residue names are cut to 6 characters: B2000000 is stored as B20000.
  p.rngbeg[g - 1][n] = c.arg(2).substr(0, 6);
  p.rngend[g - 1][n] = c.arg(3).substr(0, 6);
  ++n;
}

// GLTF options; the option is the first four characters of argument 1.
void gltf(const CommandLine& c) {
  RunContext& run = c.run;
  // The flag is raised before the option is read, so a command whose option is refused, such as
  // GLTF DIR T, still switches GLTF on.
  run.cntrol.lgltf = 1;
  if (c.nargs() < 1) return;
  const std::string opt = c.arg(1);
  if (opt.size() < 4) {
    put(run.log(),
        "(' INTPRT> *Warning* ','Options must be more ','than 3 letters  > ',A,'   IGNORED')", opt);
    return;
  }
  const std::string o = opt.substr(0, 4);
  // The name is looked up before the arguments are counted, so GLTF ABCD is reported as
  // unrecognized and not as short of arguments. A new option needs an entry here as well as a
  // branch below.
  static constexpr std::string_view kOptions[] = {"0000", "CUTO", "DIRE", "MAPF", "OUTP",
                                                  "OVER", "PACK", "RADI", "RFPE", "SLIM"};
  if (std::find(std::begin(kOptions), std::end(kOptions), o) == std::end(kOptions)) {
    put(run.log(),
        "(' INTPRT> *Warning* ','Unrecognized ',A,' command ','option >',A,'. -- IGNORED')", "GLTF",
        o);
    return;
  }
  if (o == "0000") return;
  // SLIM needs the option, a direction and three limits, 5 arguments in all; the others need the
  // option and one value.
  if (!c.enough(o == "SLIM" ? 5 : 2)) return;
  Glpctf& g = run.glpctf;
  if (o == "CUTO") {
    c.take_real(
        2, g.ltfcut, [](float v) { return v > 0.9f && v < 3.1f; }, "0.9 < c < 3.1",
        "large-term cut-off of GLTF");
  } else if (o == "DIRE") {
    c.take_switch(2, run.cntrol.ldire);
  } else if (o == "PACK") {
    c.take_switch(2, run.cntrol.lpack);
  } else if (o == "MAPF") {
    std::string name;
    if (c.file_name(2, g.ltfmap.size(), name)) g.ltfmap = name;
  } else if (o == "OUTP") {
    c.take_integer(
        2, g.ltfsel, [](int i) { return i >= 1 && i <= 2; }, "1 or 2", "atoms written");
    c.take_integer(
        3, g.ltfnpk, [](int j) { return j >= 1 && j <= 5; }, "1 to 5", "number of peaks written");
  } else if (o == "OVER") {
    c.take_integer(
        2, g.mxcont, [](int n) { return n >= 2 && n <= 500; }, "2 to 500",
        "close contacts allowed");
    c.take_real(
        3, g.dcont, [](float d) { return d > 2.4f && d < 10.1f; }, "2.4 < d < 10.1",
        "contact distance");
  } else if (o == "RADI") {
    c.take_real(
        2, g.rmaxlt, [](float r) { return r > 5.0f && r <= 150.1f; }, "5 < r <= 150.1",
        "maximum radius");
    c.take_real(
        3, g.rminlt, [](float r) { return r > 5.0f && r < 40.0f; }, "5 < r < 40", "minimum radius");
  } else if (o == "RFPE") {
    // A count of peaks, or a fraction of the map maximum coded above 2000.
    const float v = c.real(2);
    // The two ranges overlap between 0.99 and 0.999, and the count wins there: 0.995 becomes 1. A
    // count is rounded, 200.6 to 201. A fraction is shifted to stay positive, so 0.5 gives 2.5 *
    // 100 + 2000 = 2250 and -1 gives 2100, well apart from the counts, which end at 201.
    if (v > 0.99f && v < 201.0f)
      g.nrfpk = static_cast<int>(v + 0.5f);
    else if (v > -1.01f && v < 0.999f)
      g.nrfpk = static_cast<int>((v + 2.0f) * 100.0f + 2000.0f);
    else
      c.refuse(2, "1 to 200 peaks, or a fraction -1 to 1",
               CommandLine::stays("rotation peaks used", std::to_string(g.nrfpk)));
  } else if (o == "SLIM") {
    const int i = c.integer(2);
    if (i < 1 || i > 3) {
      c.refuse(2, "1, 2 or 3", "the search region stays as it is");
      return;
    }
    static constexpr const char* kWhat[3] = {"start", "end", "step"};
    for (int k = 0; k < 3; ++k) {
      float& limit = g.ltflim[i - 1][k];
      const float v = c.real(k + 3);
      // Each limit is judged alone and both ends are open: -150 is stored, while -151 and 150.1
      // leave the old value. A kept value below -9998 marks a limit not yet given and is shown as
      // unset.
      if (v > -151.0f && v < 150.1f)
        limit = v;
      else
        c.refuse(k + 3, "-151 < v < 150.1",
                 CommandLine::stays(std::string(kWhat[k]) + " along direction " + std::to_string(i),
                                    limit < -9998.0f ? "unset" : CommandLine::shown(limit)));
    }
  }
}

// CXTA options: crystal C, its data and its relationships to crystal B.
void cxtint(const CommandLine& c) {
  RunContext& run = c.run;
  const std::string opt = c.arg(1);
  if (opt.size() < 4) {
    put(run.log(),
        "(' CXTINT> *Warning* ','Options must be more ','than 3 letters  > ',A,'   IGNORED')", opt);
    return;
  }
  const std::string o = opt.substr(0, 4);
  const int nvals = c.nargs() - 1;
  Ccryst& x = run.ccryst;
  constexpr const char* kFew =
      "(' CXTINT> *Warning* ','Not enough arguments to Option ',A,'. Option ignored')";
  if (o == "BTOC") {
    if (nvals < 3) {
      put(run.log(), kFew, o);
      return;
    }
    if (x.nbtoc >= kMaxBtc) {
      put(run.log(),
          "(' CXTINT> *Warning* ','Too many B-C relationships. ','This one is ignored')");
      return;
    }
    const float a[3] = {c.real(2), c.real(3), c.real(4)};
    const int i = x.nbtoc++;
    std::copy(a, a + 3, x.btcang[i]);
    x.btctyp[i] = "EZXZ";
    if (c.has(5)) x.btctyp[i][0] = c.first(5);
    gtmatx(run, kGtBtoc);
  } else if (o == "CELL") {
    if (nvals < 3) {
      put(run.log(), kFew, o);
      return;
    }
    // 3 selects crystal C and 2 is the argument where the values start, after the option name.
    // read_power and read_cutoffs take the same pair.
    read_cell(c, 3, 2);
  } else if (o == "COMM") {
  } else if (o == "FOBS") {
    std::string name;
    if (c.file_name(2, x.obsfil.size(), name)) {
      x.obsfil = name;
      run.cntrol.lcobs = 1;
    }
  } else if (o == "FORM") {
    x.obsfmt = reading_layout(c.rest_typed(2));
  } else if (o == "POWE") {
    read_power(c, 3, 2);
  } else if (o == "REJE") {
    read_cutoffs(c, 3, 2);
  } else if (o == "SYMM") {
    symtns(run, c.rest(2), 3);
  } else {
    put(run.log(), "(' CXTINT> *Warning* ','Unrecognized CXTAl Option > ',A,'. IGNORED')", o);
  }
}

}  // namespace

// True means that the command belongs here, even if its arguments were refused; false means that
// c.cmd is none of the cases and nothing was changed.
bool job_command(CommandLine& c) {
  RunContext& run = c.run;
  Cntrol& f = run.cntrol;
  switch (c.cmd) {
    case kLocs:
      local_axis(c);
      break;
    case kLocr:
      angle_set(c, run.shouit.locrls, kGtLocr);
      break;
    case kMatr:
      angle_set(c, run.shouit.matrls, kGtMatr);
      break;
    case kAngl:
      angle_set(c, run.shouit.anglls, kGtAngl);
      break;
    case kSyms:
      angle_set(c, run.shosym.symsls, kGtSyms);
      break;
    case kLoca:
      f.lloca = 1;
      // LOCA alone keeps the angles already in place; with any argument, three are needed, or the
      // run ends.
      if (c.has(1)) {
        c.need(3);
        float* t = run.loksym.tstang();
        for (int k = 0; k < 3; ++k) t[k] = mod360(c.real(k + 1));
      }
      break;
    case kTfun:
      translation_search(c);
      break;
    case kLocf: {
      f.llocf = 1;
      // The step and the half-width of the fit are taken without their signs.
      float v = run.miscel.lfstep;
      // v starts as the current step, so a refused value leaves it alone. fabs is applied
      // afterwards: -0.1 passes the test on |step| and is stored as 0.1.
      c.take_real(
          1, v, [](float x) { return std::fabs(x) > 0.05f; }, "|step| > 0.05", "step of the fit");
      run.miscel.lfstep = std::fabs(v);
      v = run.miscel.lfrang;
      c.take_real(
          2, v, [](float x) { return std::fabs(x) > 0.5f; }, "|range| > 0.5", "range of the fit");
      run.miscel.lfrang = std::fabs(v);
      break;
    }
    case kLoce:
      // With an argument, F means off and any other letter on; without one the switch flips.
      if (c.has(1))
        f.lloce = c.first(1) == 'F' ? 0 : 1;
      else
        f.lloce = 1 - f.lloce;
      break;
    case kLocu:
      f.llocu = 1;
      update_set(c, run.updati.updang, run.updati.updtyp, kGtLocu);
      break;
    case kLoco:
      update_set(c, run.updati.orang, run.updati.ortyp, kGtLoco);
      break;
    case kLoci:
      // With false, a missing argument does not flip the switch as a bare LOCE does.
      set_switch(c, f.lloci, false);
      break;
    case kPrer:
      prerotation(c);
      break;
    case kOrba:
      if (c.has(1)) {
        // arg gives the upper-case form, unlike file_name: map.dat is stored as MAP.DAT.
        run.fitfit.orbfil = c.arg(1);
        run.fitfit.lorba = 1;
        c.take_integer(
            2, run.acryst.nrefin, [](int v) { return v > 0; }, "> 0",
            "reflection count of crystal A");
        c.take_integer(
            3, run.bcryst.nrefin, [](int v) { return v >= 1; }, ">= 1",
            "reflection count of crystal B");
      }
      break;
    case kCntf:
      if (c.has(1)) {
        std::string name;
        if (c.file_name(1, run.contor.pltfil.size(), name)) run.contor.pltfil = name;
      }
      break;
    case kCntl:
      contour_levels(c);
      break;
    case kCnts:
      c.take_integer(
          1, run.contor.isfirst, [](int v) { return v > 0; }, "> 0", "first section");
      c.take_integer(
          2, run.contor.islast, [](int v) { return v >= 1; }, ">= 1", "last section");
      break;
    case kCxta:
      cxtint(c);
      break;
    case kRsrf:
      real_space(c);
      break;
    case kCoor:
      coordinates(c);
      break;
    case kP1pc:
      p1pc(c);
      break;
    case kGrou:
      rigid_group(c);
      break;
    case kGltf:
      gltf(c);
      break;
    case kXcor:
      set_switch(c, f.lxcor, false);
      c.take_integer(
          2, run.shouit.nxcor, [](int v) { return v >= 2 && v <= 50; }, "2 to 50",
          "number of cross solutions");
      break;
    case kSymr:
      set_switch(c, f.lsymr, false);
      break;
    default:
      return false;
  }
  return true;
}

}  // namespace zent

// The commands of the jobs beyond the rotation search.
#include <algorithm>
#include <cmath>

#include "crystal/symtns.h"
#include "driver/command_ids.h"
#include "driver/command_line.h"
#include "driver/intprt.h"
#include "driver/messages.h"
#include "geometry/gtmatx.h"

namespace zent {

namespace {

// An angle reduced into [0, 360).
float mod360(float a) {
  // fmod keeps the sign of its argument: -30 stays -30 and becomes 330 on the next line.
  float r = std::fmod(a, 360.0f);
  if (r < 0.0f) r += 360.0f;
  // A tiny negative remainder plus 360 can round to exactly 360 in float; this brings it back to
  // 0.
  if (r >= 360.0f) r -= 360.0f;
  return r;
}

// LOCR, MATR, ANGL, SYMS: one more angle set with its type letter (E by default),
// and its matrix.
void angle_set(const CommandLine& c, AngleList& list, int mode) {
  // Makes sure the three angles exist before they are read. A missing fourth argument is allowed
  // and leaves the type letter E.
  c.need(3);
  // Checked before the append, as list.n is also the index of the next free slot.
  if (list.n >= kMaxSho)
    fatal(c.run,
          "(/,' INTPRT> *Fatal* ','Too many input angles. ','Maximum is ',I2,/,' PROGRAM ABORT')",
          kMaxSho);
  // The angles are converted before the count goes up, so the list does not grow until all three
  // values are in hand.
  const float a[3] = {c.real(1), c.real(2), c.real(3)};
  const int i = list.n++;
  std::copy(a, a + 3, list.ang[i]);
  list.code[i] = "EZXZ";
  // Replaces the first letter and keeps the rest, so P turns EZXZ into PZXZ.
  if (c.has(4)) list.code[i][0] = c.first(4);
  // gtmatx gets just the run and a mode, so the angles, the code and the new count must already be
  // stored.
  gtmatx(c.run, mode);
}

// LOCU, LOCO: the single angle set of an update or orientation rotation.
void update_set(const CommandLine& c, float ang[3], Text<4>& code, int mode) {
  c.need(3);
  const float a[3] = {c.real(1), c.real(2), c.real(3)};
  // Nothing is appended here: a repeated command overwrites the earlier angles, and the type falls
  // back to E unless given again.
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
    if (v >= 1.0f && v < 10.0f) {
      // The fraction is dropped, so 2.9 is a 2-fold axis.
      fold = static_cast<int>(v);
    } else if (v >= 10.0f) {
      const float r = std::fmod(v, 360.0f);
      // Rounds to the nearest fold: 120 gives 3, 72 gives 5, and 400 is first reduced to 40 and
      // gives 9. For 360 the remainder is 0 and fold stays 0.
      if (r > 0.0f) fold = static_cast<int>(360.0f / r + 0.5f);
    }
  }
  // The axis is stored even when no fold was found; nfold is then 0.
  const int i = x.nlax++;
  std::copy(s, s + 3, x.axspec[i]);
  x.nfold[i] = fold;
  // The axis type is one letter, P when argument 5 is absent.
  x.axtyp[i] = c.has(5) ? c.arg(5).substr(0, 1) : std::string("P");
  gtmatx(c.run, kGtLocs);
}

// Arguments are the function number, three angles and then parameters whose number and range
// depend on the function. With fewer than four the command is dropped without a message and the
// flag stays as it was.
void translation_search(const CommandLine& c) {
  if (c.nargs() < 4) return;
  Tfuncn& t = c.run.tfuncn;
  c.run.cntrol.ltfun = 1;
  const int n = c.integer(1);
  // A number outside 1 to 3 keeps the earlier function, and the parameter checks below follow that
  // one.
  if (n >= 1 && n <= 3) t.ntfun = n;
  for (int k = 0; k < 3; ++k) t.tfang[k] = mod360(c.real(k + 2));
  if (t.ntfun == 1 && c.has(5)) {
    const float p = c.real(5);
    if (p > 0.0f) t.tfpar[0] = p;
  } else if (t.ntfun == 2 && c.has(5)) {
    const float p = c.real(5);
    if (std::fabs(p) < 100.0f) t.tfpar[0] = p;
  } else if (t.ntfun == 3 && c.has(7)) {
    for (int k = 0; k < 3; ++k) {
      const float p = c.real(k + 5);
      if (std::fabs(p) < 2.0f) t.tfpar[k] = p;
    }
  }
}

// Reads two orientations of three values each, the first into prdira and the second into prdirb.
// Fewer than six arguments leave everything unchanged, without a message.
void prerotation(const CommandLine& c) {
  if (c.nargs() < 6) return;
  float v[6];
  for (int k = 1; k <= 6; ++k) {
    // A third value starting with P marks the first two as polar angles.
    v[k - 1] = (k % 3 == 0 && c.first(k) == 'P') ? -999.0f : c.real(k);
  }
  Proret& p = c.run.proret;
  std::copy(v, v + 3, p.prdira);
  std::copy(v + 3, v + 6, p.prdirb);
  c.run.cntrol.lprer = 1;
}

// Appends one set of contour levels with its line type. A full table gives a warning and drops the
// set, unlike the angle lists, which end the run.
void contour_levels(const CommandLine& c) {
  if (c.nargs() < 3) return;
  Contor& t = c.run.contor;
  if (t.ncl >= kMaxLvl) {
    put(c.run.log(), "(' INTPRT> *Warning* ','Too many contour types -- ','IGNORED')");
    return;
  }
  const float lo = c.real(1), hi = c.real(2), step = c.real(3);
  // Line type 1 is used when argument 4 is missing or outside 1 to kMaxLin.
  int type = 1;
  if (c.has(4)) {
    const int v = c.integer(4);
    if (v >= 1 && v <= kMaxLin) type = v;
  }
  const int i = t.ncl++;
  t.cllow[i] = lo;
  t.clhigh[i] = hi;
  t.clstep[i] = step;
  t.ltype[i] = type;
}

// Stores three parameters in the row for R, A or B, and with a fifth argument starting with S also
// selects that row for the search.
void real_space(const CommandLine& c) {
  if (c.nargs() < 4) return;
  const char ch = c.first(1);
  const int opt = ch == 'R' ? 1 : ch == 'A' ? 2 : ch == 'B' ? 3 : 0;
  if (opt == 0) {
    put(c.run.log(),
        "(' INTPRT> *Warning* ','Unrecognized ',A,' command ','option >',A,'. -- IGNORED')", "RSRF",
        std::string(1, ch));
    return;
  }
  Miscel& m = c.run.miscel;
  // The parameters are stored before the S check, so a later command can still change them when
  // its search request is refused.
  for (int k = 0; k < 3; ++k) m.rsrfpr[opt - 1][k] = c.real(k + 2);
  if (c.has(5) && c.first(5) == 'S') {
    // The first request wins: once nrsrf is nonzero, a later S gives a warning, even for the same
    // row.
    if (m.nrsrf != 0)
      put(c.run.log(),
          "(' INTPRT> *Warning* ','RSRF search option already ','activated. This one is ignored.')");
    else
      m.nrsrf = opt;
  }
}

void coordinates(const CommandLine& c) {
  if (c.nargs() < 2) return;
  // Two letters decide the item, so OUTPUT and OU mean the same. An unknown item is ignored
  // without a message.
  const std::string item = c.arg(1).substr(0, 2);
  Atmdat& a = c.run.atmdat;
  Pcrefi& p = c.run.pcrefi;
  std::string name;
  if (item == "BO" || item == "BZ") {
    const float v = c.real(2);
    // The conditional yields the field itself, so BO and BZ share one range check, above 2 and
    // below 50.
    if (v > 2.0f && v < 50.0f) (item == "BO" ? a.bover : a.bdefl) = v;
  } else if (item == "IN") {
    if (c.file_name(2, p.modfil.size(), name)) p.modfil = name;
  } else if (item == "OU") {
    if (c.file_name(2, p.outfil.size(), name)) p.outfil = name;
  }
}

void p1pc(const CommandLine& c) {
  Pcrefi& p = c.run.pcrefi;
  // The flag goes on even without arguments. Each later value that is out of range keeps its
  // earlier setting.
  c.run.cntrol.lp1pc = 1;
  if (c.has(1)) {
    const int v = c.integer(1);
    if (v >= 1 && v <= 200) p.npc1pk = v;
  }
  if (c.has(2)) {
    const int v = c.integer(2);
    if (v >= 1 && v <= 20) p.ncycle = v;
  }
  if (c.has(3)) {
    const float v = c.real(3);
    if (v >= 0.1f && v <= 3.0f) p.pcbcut = v;
  }
}

// Adds one residue range to a rigid group. Repeating the command with the same group number
// collects further ranges, up to kMaxRng per group.
void rigid_group(const CommandLine& c) {
  if (c.nargs() < 3) return;
  const int g = c.integer(1);
  // Numbers below 1 are dropped silently, while those above the maximum get a warning. Both checks
  // must precede the use of g - 1 as an index.
  if (g < 1) return;
  if (g > kMaxGrp) {
    put(c.run.log(),
        "(' INTPRT> *Warning* ','Rigid group number [',I2,'] exceeds the maximum',/,' INTPRT> ','This rigid group will be ignored')",
        g);
    return;
  }
  Pcrefi& p = c.run.pcrefi;
  // A reference to the group's own counter, so the increment at the end updates the record. Until
  // then n is the next free slot.
  int& n = p.nrange[g - 1];
  if (n >= kMaxRng) {
    put(c.run.log(),
        "(' INTPRT> *Warning* ','Number of residue ranges ','exceeded the maximum [',I2,']',/,' INTPRT> ','This residue range will be ignored')",
        kMaxRng);
    return;
  }
  // Residue names are cut to six characters.
  p.rngbeg[g - 1][n] = c.arg(2).substr(0, 6);
  p.rngend[g - 1][n] = c.arg(3).substr(0, 6);
  ++n;
}

// GLTF options; the option is the first four characters of argument 1.
void gltf(const CommandLine& c) {
  RunContext& run = c.run;
  // The flag is set by the bare command too; everything below handles options.
  run.cntrol.lgltf = 1;
  if (c.nargs() < 2) return;
  const std::string opt = c.arg(1);
  if (opt.size() < 4) return;
  const std::string o = opt.substr(0, 4);
  Glpctf& g = run.glpctf;
  // Accepted as an option that does nothing, so it escapes the warning for unknown options.
  if (o == "0000") {
  } else if (o == "CUTO") {
    const float v = c.real(2);
    if (v > 0.9f && v < 3.1f) g.ltfcut = v;
  } else if (o == "DIRE" || o == "PACK") {
    const char ch = c.first(2);
    // One reference serves both options. Letters other than T and F leave the flag as it is.
    int& flag = o == "DIRE" ? run.cntrol.ldire : run.cntrol.lpack;
    if (ch == 'T') flag = 1;
    if (ch == 'F') flag = 0;
  } else if (o == "MAPF") {
    std::string name;
    if (c.file_name(2, g.ltfmap.size(), name)) g.ltfmap = name;
  } else if (o == "OUTP") {
    const int i = c.integer(2);
    if (i >= 1 && i <= 2) g.ltfsel = i;
    // The peak count is read on its own, so it can take effect even when the selection in argument
    // 2 was out of range.
    if (c.has(3)) {
      const int j = c.integer(3);
      if (j >= 1 && j <= 5) g.ltfnpk = j;
    }
  } else if (o == "OVER") {
    const int n = c.integer(2);
    if (n >= 2 && n <= 500) g.mxcont = n;
    if (c.has(3)) {
      const float d = c.real(3);
      if (d > 2.4f && d < 10.1f) g.dcont = d;
    }
  } else if (o == "RADI") {
    const float rmax = c.real(2);
    if (rmax > 5.0f && rmax <= 150.1f) g.rmaxlt = rmax;
    if (c.has(3)) {
      const float rmin = c.real(3);
      if (rmin > 5.0f && rmin < 40.0f) g.rminlt = rmin;
    }
  } else if (o == "RFPE") {
    // A count of peaks, or a fraction of the map maximum coded above 2000.
    const float v = c.real(2);
    // Tested first, so 0.995 counts as one peak and not as a fraction.
    if (v > 0.99f && v < 201.0f)
      g.nrfpk = static_cast<int>(v + 0.5f);
    else if (v > -1.01f && v < 0.999f)
      g.nrfpk = static_cast<int>((v + 2.0f) * 100.0f + 2000.0f);
  } else if (o == "SLIM") {
    if (c.nargs() < 5) return;
    const int i = c.integer(2);
    // An angle number outside 1 to 3 drops the whole option, since it serves as the row index. A
    // limit out of range loses just that one value.
    if (i < 1 || i > 3) return;
    for (int k = 0; k < 3; ++k) {
      const float v = c.real(k + 3);
      if (v > -151.0f && v < 150.1f) g.ltflim[i - 1][k] = v;
    }
  } else {
    put(run.log(),
        "(' INTPRT> *Warning* ','Unrecognized ',A,' command ','option >',A,'. -- IGNORED')", "GLTF",
        o);
  }
}

// CXTA options: crystal C, its data and its relationships to crystal B.
void cxtint(const CommandLine& c) {
  RunContext& run = c.run;
  const std::string opt = c.arg(1);
  // Argument 1 is read without a check, so the caller must have made sure that it exists.
  if (opt.size() < 4) {
    put(run.log(),
        "(' CXTINT> *Warning* ','Options must be more ','than 3 letters  > ',A,'   IGNORED')", opt);
    return;
  }
  const std::string o = opt.substr(0, 4);
  // Values after the option word; the first of them is argument 2.
  const int nvals = c.nargs() - 1;
  Ccryst& x = run.ccryst;
  constexpr const char* kFew =
      "(' CXTINT> *Warning* ','Not enough arguments to Option ',A,'. Option ignored')";
  if (o == "BTOC") {
    if (nvals < 3) {
      put(run.log(), kFew, o);
      return;
    }
    // Tested before the append, as nbtoc is the index of the next free slot. A full table drops
    // the new relationship and the run goes on.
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
    // The count is checked above because read_cell does not do it. The 2 makes it start after the
    // option word.
    read_cell(c, 3, 2);
  } else if (o == "COMM") {
  } else if (o == "FOBS") {
    std::string name;
    // Unlike AOBS and BOBS, a second FOBS does not switch the data off; it replaces the name.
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

// Handles the commands core_command did not recognize and returns false when the number is unknown
// here too.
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
      if (c.has(1)) {
        // Without arguments the stored test angles stay; once one is given, all three are
        // required, and fewer end the run.
        c.need(3);
        float* t = run.loksym.tstang();
        for (int k = 0; k < 3; ++k) t[k] = mod360(c.real(k + 1));
      }
      break;
    case kTfun:
      translation_search(c);
      break;
    case kLocf:
      f.llocf = 1;
      if (c.has(1)) {
        // The sign is dropped, so -2 counts as 2. A step of 0.05 or less keeps the earlier one.
        const float v = std::fabs(c.real(1));
        if (v > 0.05f) run.miscel.lfstep = v;
      }
      if (c.has(2)) {
        const float v = std::fabs(c.real(2));
        if (v > 0.5f) run.miscel.lfrang = v;
      }
      break;
    case kLoce:
      // Differs from set_switch: every argument that does not start with F turns the flag on,
      // while a bare command flips it.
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
      // Stores the orientation angles and their matrix but sets no job flag, unlike LOCU above.
      update_set(c, run.updati.orang, run.updati.ortyp, kGtLoco);
      break;
    case kLoci:
      set_switch(c, f.lloci, false);
      break;
    case kPrer:
      prerotation(c);
      break;
    case kOrba:
      if (c.has(1)) {
        run.fitfit.orbfil = c.arg(1);
        run.fitfit.lorba = 1;
        if (c.has(2)) {
          const int v = c.integer(2);
          if (v > 0) run.acryst.nrefin = v;
        }
        if (c.has(3)) {
          const int v = c.integer(3);
          if (v >= 1) run.bcryst.nrefin = v;
        }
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
      // Both section numbers are needed; each is checked for being positive, but they are not
      // compared with each other.
      if (c.nargs() >= 2) {
        const int first = c.integer(1);
        if (first > 0) run.contor.isfirst = first;
        const int last = c.integer(2);
        if (last >= 1) run.contor.islast = last;
      }
      break;
    case kCxta:
      // cxtint relies on this check, as it reads the option word and at least one value.
      if (c.nargs() >= 2) cxtint(c);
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
      // Needs an explicit T to switch on. The number in argument 2 is read whatever the flag says,
      // and is kept when it lies in 2 to 50.
      set_switch(c, f.lxcor, false);
      if (c.has(2)) {
        const int v = c.integer(2);
        if (v >= 2 && v <= 50) run.shouit.nxcor = v;
      }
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

/*
 * Turns one tokenized command line into changes of the run parameters. initss puts each record at
 * its defaults and loads the keyword table, and must run before the first intprt call. intprt
 * looks up the first token, checks the number of arguments and lets core_command act; what that
 * does not know goes to job_command. Both work through a CommandLine, which reads arguments from
 * the upper-cased line or, for names and titles, from the line as typed. A bad value mostly gives
 * a warning and leaves the setting as it was, while missing required arguments can end the run.
 */
#include "driver/intprt.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

#include "crystal/spgtab.h"
#include "crystal/symtns.h"
#include "driver/command_ids.h"
#include "driver/command_line.h"
#include "driver/core/messages.h"
#include "driver/core/numeric.h"
#include "driver/core/threads.h"
#include "driver/core/tokenizer.h"
#include "driver/results_file.h"

namespace zent {

namespace {

// The reflection-screening settings of crystal icrys (1 A, 2 B, 3 C): power and
// rejection cut-offs. The three crystal records share these field names.
struct Screening {
  // These are references, so a value stored through a Screening lands in the crystal's own record,
  // and a Screening must not outlive the run it was made from.
  float& fpower;
  float& sigcut;
  float& fmincu;
  float& fmaxcu;
};

// The three records are different types, hence the generic lambda. Any icrys other than 1 or 2
// selects crystal C.
Screening screening(RunContext& run, int icrys) {
  auto of = [](auto& x) { return Screening{x.fpower, x.sigcut, x.fmincu, x.fmaxcu}; };
  if (icrys == 1) return of(run.acryst);
  if (icrys == 2) return of(run.bcryst);
  return of(run.ccryst);
}

// Reflection-file data switch and name (AOBS, BOBS): a second command switches the
// data off again.
void data_file(const CommandLine& c, int& flag, FileName& obsfil, const char* crystal) {
  // Switching off keeps the stored name. After AOBS x and AOBS y the data are off and the name is
  // still x; a third AOBS without a name switches x on again.
  if (flag) {
    flag = 0;
    // A name given here would be read by nobody.
    if (c.has(1))
      put(c.run.log(),
          "(' INTPRT> *Warning* ','A second ',A,' switches the data of crystal ',A,' off; the file ',A,' is not read -- IGNORED')",
          c.name(), crystal, c.typed(1));
    return;
  }
  if (c.has(1)) {
    std::string name;
    // Leaving here keeps the flag at 0, so a name that is too long does not switch on the data
    // under an earlier name.
    if (!c.file_name(1, obsfil.size(), name)) return;
    obsfil = name;
  }
  flag = 1;
}

// Fit-file switch, name, use switch and number (AFIT, BFIT).
void fit_file(const CommandLine& c, int& fg, Text<8>& fl, int& sw, int& nn) {
  if (fg) {
    fg = 0;
    if (c.has(1))
      put(c.run.log(),
          "(' INTPRT> *Warning* ','A second ',A,' switches the fit file off; its arguments are not used -- IGNORED')",
          c.name());
    return;
  }
  fg = 1;
  if (c.has(1)) fl = c.typed(1);
  if (c.has(2)) {
    // Only the first letter counts. Anything but T or F inverts the switch, so 0 becomes 1.
    const char ch = c.first(2);
    sw = ch == 'T' ? 1 : ch == 'F' ? 0 : 1 - sw;
  }
  // The range stands twice, as the test and as the text of the warning; change both together. The
  // same holds for the other take_ calls.
  c.take_integer(
      3, nn, [](int k) { return k >= 1 && k <= 7; }, "1 to 7", "fit-file number");
}

// POLA, EULE, ORTH: a code of the field's length from the first characters of
// argument 1; a shorter argument is refused.
template <std::size_t N>
void code(const CommandLine& c, Text<N>& field, std::string_view setting) {
  const std::string v = c.arg(1);
  // Characters beyond the field are dropped: with N = 3, XYZAB sets XYZ.
  if (v.size() >= N) {
    field = v.substr(0, N);
    return;
  }
  // The wording covers fields of 3 and 5 letters; a field of another length needs its own text
  // here.
  const std::string accepted = N == 3 ? "a code of 3 letters" : "a code of 5 letters";
  c.refuse(1, accepted, CommandLine::stays(setting, field.trimmed()));
}

// SLIM: limits and step of one search angle.
void search_limit(const CommandLine& c) {
  // Stops the run when fewer than four arguments are given, so the reads below need no check of
  // their own.
  c.need(4);
  Slimtz& s = c.run.slimtz;
  int j = 0;
  // Counting down leaves the lowest unset angle in j, a step below -999 marking an angle as unset.
  // With only angle 1 set, j goes 3, then 2, and stays 2.
  for (int i = 3; i >= 1; --i)
    if (s.anginc[i - 1] < -999.0f) j = i;
  // Once the three angles have steps, further SLIM commands are dropped, even those that name an
  // angle.
  if (j == 0) {
    put(c.run.log(),
        "(' INTPRT> *Warning* ','Unnecessary definition of ','search limit -- IGNORED')");
    return;
  }
  // While some angle is unset, an explicit 1 to 3 may also redefine one that is already set.
  // Another number such as 7 draws a warning, but its limits are still used, for angle j.
  const int i = c.integer(1);
  if (i >= 1 && i <= 3)
    j = i;
  else if (i != 0)  // 0: the first unset angle, as for any other number
    c.refuse(1, "1, 2 or 3", "the limits go to angle " + std::to_string(j) + ", the first unset");
  // Taken only now because j may have changed just above.
  float* target[3] = {&s.angbeg[j - 1], &s.angend[j - 1], &s.anginc[j - 1]};
  static constexpr const char* kWhat[3] = {"start", "end", "step"};
  // Each value is judged alone, so one refused value does not hold back the others. If the step is
  // refused for an unset angle, that angle stays unset and the next SLIM finds it again.
  for (int k = 0; k < 3; ++k) {
    const float v = c.real(k + 2);
    if (v > -1000.0f && v < 1000.0f)
      *target[k] = v;
    else
      c.refuse(k + 2, "-1000 < v < 1000",
               CommandLine::stays(std::string(kWhat[k]) + " of angle " + std::to_string(j),
                                  *target[k] < -999.0f ? "unset" : CommandLine::shown(*target[k])));
  }
}

// SECT: the angle constant on a map section, the angle across and the angle down.
void sectioning(const CommandLine& c) {
  if (!c.has(1)) return;
  const std::string d = c.arg(1);
  // Accepts the digits 1 to 3; fatal leaves by an exception, so the return is reached only with a
  // valid digit.
  auto index = [&c](char ch) {
    if (ch < '1' || ch > '3')
      fatal(c.run, "(/,' INTPRT> *Fatal* ','Unrecognized sectioning index ',A,/,' PROGRAM ABORT')",
            std::string(1, ch));
    return ch - '0';
  };
  Miscel& m = c.run.miscel;
  m.isectn = index(d[0]);
  // A single digit takes the other two angles from the tables: SECT 1 gives across 3 and down 2.
  if (d.size() == 1) {
    static constexpr int kAcross[3] = {3, 1, 2};
    static constexpr int kDown[3] = {2, 3, 1};
    m.iacros = kAcross[m.isectn - 1];
    m.idown = kDown[m.isectn - 1];
  } else {
    m.iacros = index(d[1]);
    // The three indices add up to 6, so two give the third: 13 leaves 6 - 1 - 3 = 2 for down. A
    // repeated digit such as 11 gives 4 here, but the test below stops the run.
    m.idown = 6 - m.isectn - m.iacros;
    // A third digit replaces the derived one, which makes a repeat such as 122 possible; this too
    // is caught below.
    if (d.size() >= 3) m.idown = index(d[2]);
  }
  if (m.isectn == m.iacros || m.isectn == m.idown || m.iacros == m.idown)
    fatal(c.run, "(/,' INTPRT> *Fatal* ','Illegal sectioning information ',3I4,/,' PROGRAM ABORT')",
          m.iacros, m.idown, m.isectn);
}

// The number of arguments without which a command does nothing at all (0: it acts
// without any). Commands that stop the run when arguments are missing check for
// themselves.
int min_arguments(int cmd) {
  // clang-format off
  switch (cmd) {
    case kPrer:
      return 6;
    case kRsrf:
    case kTfun:
      return 4;
    case kCntl:
    case kGrou:
      return 3;
    case kCnts:
    case kCxta:
    case kCoor:
      return 2;
    case kTitl: case kReso: case kRadi: case kAsym: case kBsym: case kPrin: case kPola:
    case kEule: case kAfor: case kBfor: case kApow: case kBpow: case kOrth: case kAcut:
    case kBcut: case kCuto: case kNshe: case kSang: case kOang: case kPeak: case kMapf:
    case kBoxs: case kGeva: case kRcut: case kSect: case kFast: case kNorm: case kPkfi:
    case kCntf: case kLoci: case kXcor: case kSymr: case kOrba: case kThre:
      return 1;
    // ACEL, BCEL and SLIM belong here because they call need, which ends the run. A count for them
    // above would turn that stop into a warning.
    default:
      return 0;
  }
  // clang-format on
}

// The commands of the core rotation-function pipeline. False when cmd is none.
bool core_command(const CommandLine& c, int& n) {
  // True means that the command was recognized, not that its values were accepted. Refused values
  // are reported on the way and still return true.
  RunContext& run = c.run;
  Acryst& a = run.acryst;
  Bcryst& b = run.bcryst;
  Cntrol& f = run.cntrol;
  switch (c.cmd) {
    case kTitl:
      if (c.has(1)) set_header(run, c.rest_typed(1));
      break;
    case kReso:
      c.take_real(
          1, a.reslow, [](float r) { return r > 0.0f; }, "> 0", "low-resolution limit");
      if (c.has(2)) {
        c.take_real(
            2, a.reshig, [](float r) { return r > 0.0f; }, "> 0", "high-resolution limit");
        // The limits may come in either order; the larger number becomes the low-resolution limit.
        // RESO=3.0,10.0 ends with reslow 10 and reshig 3.
        if (a.reshig > a.reslow) std::swap(a.reshig, a.reslow);
      }
      break;
    case kAcel:
    case kBcel:
      // The three edges are required, the angles optional.
      c.need(3);
      read_cell(c, c.cmd == kAcel ? 1 : 2, 1);
      break;
    case kRadi:
      c.take_real(
          1, run.slimtz.radint, [](float r) { return r > 0.0f; }, "> 0", "radius of integration");
      break;
    case kOrig:
      set_switch(c, f.lorig, true);
      break;
    case kAsym:
    case kBsym:
      if (c.has(1)) symtns(run, c.rest(1), c.cmd == kAsym ? 1 : 2);
      break;
    case kComm:
      // Nothing to set, but the case must stay: without it COMM would be passed on to job_command.
      break;
    case kPrin:
      if (c.has(1)) {
        std::string name;
        // A name that does not fit leaves the earlier one in place.
        if (c.file_name(1, run.lunits.prtfil.size(), name)) run.lunits.prtfil = name;
      }
      break;
    case kAobs:
      data_file(c, f.laobs, a.obsfil, "A");
      break;
    case kBobs:
      data_file(c, f.lbobs, b.obsfil, "B");
      break;
    case kPola:
      code(c, run.angtyp.polcnv, "polar-angle convention");
      break;
    case kEule:
      code(c, run.angtyp.eulcnv, "Eulerian-angle convention");
      break;
    case kAfor:
      if (c.has(1)) a.obsfmt = reading_layout(c.rest_typed(1));
      break;
    case kBfor:
      if (c.has(1)) b.obsfmt = reading_layout(c.rest_typed(1));
      break;
    case kApow:
    case kBpow:
      read_power(c, c.cmd == kApow ? 1 : 2, 1);
      break;
    case kOrth:
      code(c, run.angtyp.ortcod, "orthogonalization code");
      break;
    case kAcut:
    case kBcut:
      read_cutoffs(c, c.cmd == kAcut ? 1 : 2, 1);
      break;
    case kCuto:
      c.take_real(
          1, run.slimtz.bigcut, [](float v) { return v >= 0.1f; }, ">= 0.1", "large-term cut-off");
      break;
    case kThre:
      c.take_integer(
          1, run.cntrol.nthreads, [](int v) { return v >= 1 && v <= kMaxThreads; }, "1 to 64",
          "number of threads");
      break;
    case kNshe:
      c.take_integer(
          1, run.dshell.nshell, [](int v) { return v > 0; }, "> 0", "number of shells");
      // A count that is positive but too large is reduced to the maximum instead of being refused,
      // which is why the test above has no upper bound.
      if (run.dshell.nshell > kMaxShl) {
        put(run.log(),
            "(' INTPRT> *Warning* ',A,' value ',A,' above the maximum of ',I2,' -- ',I2,' shells used')",
            c.name(), c.arg(1), kMaxShl, kMaxShl);
        run.dshell.nshell = kMaxShl;
      }
      break;
    case kSang:
      if (c.has(1)) run.angtyp.santyp = c.arg(1).substr(0, 1);
      break;
    case kOang:
      if (c.has(1)) run.angtyp.oantyp = c.arg(1).substr(0, 1);
      if (c.has(2)) run.angtyp.oancnv = c.arg(2).substr(0, 3);
      break;
    case kSlim:
      search_limit(c);
      break;
    case kCros:
      set_switch(c, f.lcros, true);
      break;
    case kSelf:
      set_switch(c, f.lself, true);
      break;
    case kPeak:
      c.take_real(
          1, run.slimtz.pkcut, [](float v) { return v > 0.0f && v < 10.0f; }, "0 < cut < 10",
          "peak threshold");
      c.take_integer(
          2, run.slimtz.npeaks, [](int v) { return v > 0 && v < 2001; }, "1 to 2000",
          "number of peaks");
      if (c.has(3)) {
        std::string name;
        // The map flag goes on only with an accepted name; otherwise both the flag and the earlier
        // name stay.
        if (c.file_name(3, run.lunits.mapfil.size(), name)) {
          run.lunits.mapfil = name;
          f.lmapin = 1;
        }
      }
      break;
    case kMapf:
      if (c.has(1)) {
        std::string name;
        if (c.file_name(1, run.lunits.mapfil.size(), name)) run.lunits.mapfil = name;
      }
      break;
    case kBoxs:
      for (int k = 1; k <= std::min(c.nargs(), 3); ++k) {
        // Even sizes go up to the next odd one: 2 gives 2 - 0 + 1 = 3, 4 gives 5, while 3 gives 3
        // - 1 + 1 = 3.
        const int v = c.integer(k);
        int& size = run.slimtz.boxsiz[k - 1];
        // Box sizes are odd: 1, 3 or 5.
        if (v > 0 && v < 6)
          size = v - v % 2 + 1;
        else
          c.refuse(k, "1 to 5",
                   CommandLine::stays("box size " + std::to_string(k), std::to_string(size)));
      }
      break;
    case kStop:
      // The signal to the caller that no more commands are wanted; the other cases here leave n
      // alone.
      n = -1;
      break;
    case kAfit: {
      Fitfit& t = run.fitfit;
      fit_file(c, t.afitfg, t.afitfl, t.afitsw, t.afitnn);
      break;
    }
    case kBfit: {
      Fitfit& t = run.fitfit;
      fit_file(c, t.bfitfg, t.bfitfl, t.bfitsw, t.bfitnn);
      break;
    }
    case kGeva:
      c.take_integer(
          1, run.geegee.igeval, [](int v) { return v >= 1 && v <= 4; }, "1 to 4",
          "interference-function mode");
      break;
    case kRcut:
      c.take_real(
          1, run.slimtz.rcutlo, [](float v) { return v >= -10000.0f && v <= 5000.0f; },
          "-10000 to 5000", "RCUTLO", "unset (the default of the search)");
      c.take_real(
          2, run.slimtz.rcuthi, [](float v) { return v > 0.0f && v <= 30.0f; }, "0 < hi <= 30",
          "RCUTHI", "unset (the default of the search)");
      break;
    case kSect:
      sectioning(c);
      break;
    case kFast:
      // Without an argument FAST changes nothing, unlike SELF or CROS, which then invert their
      // flag.
      set_switch(c, f.lfast, false);
      break;
    case kNorm:
      set_switch(c, f.lnorm, false);
      c.take_real(
          2, run.frfdat.emax, [](float e) { return e > 3.0f && e < 20.0f; }, "3 < e < 20", "Emax");
      break;
    case kPkfi:
      // Set before the arguments are checked, so peak fitting is on even if the number or the
      // cut-off is refused.
      f.lpkfit = 1;
      c.take_integer(
          1, run.svpeak.nfit, [](int v) { return v >= 1 && v <= 100; }, "1 to 100",
          "number of peaks fitted");
      c.take_real(
          2, run.svpeak.fitcut, [](float x) { return x > 0.29f && x < 5.1f; }, "0.29 < c < 5.1",
          "large-term cut-off of the fit");
      break;
    default:
      return false;
  }
  return true;
}

}  // namespace

void read_cell(const CommandLine& c, int icrys, int first) {
  // icrys must be 1 to 3, as it indexes both the cell table and the letters ABC.
  float* cell = c.run.celdim.cell[icrys - 1];
  // Reads six values at the most and fewer if the line ends early; parameters not given keep their
  // values.
  const int last = std::min(c.nargs(), first + 5);
  static constexpr const char* kParameter[6] = {"a", "b", "c", "alpha", "beta", "gamma"};
  const std::string of = std::string(" of crystal ") + "ABC"[icrys - 1];
  for (int k = first; k <= last; ++k) {
    const int i = k - first;
    const std::string setting = std::string(kParameter[i]) + of;
    // The first three are edges. The angles are only tested against 0, so a negative angle is
    // taken.
    if (i < 3)
      c.take_real(
          k, cell[i], [](float v) { return v > 0.0f; }, "> 0", setting);
    else
      c.take_real(
          k, cell[i], [](float v) { return v != 0.0f; }, "not 0", setting);
  }
}

// Crystal B's and C's settings left at 0 are taken from crystal A by the input check.
std::string_view unset_of(int icrys) { return icrys == 1 ? "" : "unset (crystal A's is used)"; }

void read_power(const CommandLine& c, int icrys, int k) {
  // The test is on the size alone: -2 and 0.5 are accepted, 0 is not.
  c.take_real(
      k, screening(c.run, icrys).fpower, [](float p) { return std::fabs(p) > 0.3f; }, "|p| > 0.3",
      std::string("power of crystal ") + "ABC"[icrys - 1], unset_of(icrys));
}

void read_cutoffs(const CommandLine& c, int icrys, int k) {
  // The three limits are checked one by one and not against each other, so a refused sigma cut-off
  // does not block the two F limits after it.
  const Screening x = screening(c.run, icrys);
  const std::string of = std::string(" of crystal ") + "ABC"[icrys - 1];
  c.take_real(
      k, x.sigcut, [](float s) { return s > 0.0f && s < 30.0f; }, "0 < s < 30",
      "sigma cut-off" + of, unset_of(icrys));
  c.take_real(
      k + 1, x.fmincu, [](float lo) { return lo > 0.0f; }, "> 0", "lowest F" + of, unset_of(icrys));
  // An upper limit of 0 means none, for every crystal.
  c.take_real(
      k + 2, x.fmaxcu, [](float hi) { return hi > 0.0f; }, "> 0", "highest F" + of,
      icrys == 1 ? "0 (no upper limit)" : unset_of(icrys));
}

void set_header(RunContext& run, const std::string& title) {
  std::string h(132, ' ');
  if (title.empty()) {
    h.replace(41, 12, "PROGRAM ZENT");
  } else {
    // Centred near column 64: with L = length - 1, columns p+1 .. p+L+1, p = 64 - L/2.
    int len = static_cast<int>(title.size());
    // p is an offset from 0. A title of 12 characters gives p = 64 - 11 / 2 = 59 and so starts in
    // column 60.
    int p = 64 - (len - 1) / 2;
    h.replace(static_cast<std::size_t>(p), static_cast<std::size_t>(len), title);
    h.resize(132);
  }
  // Written after the title, so that a title reaching column 111 loses its end there and the
  // version stays whole.
  h.replace(110, 22, run.lunits.versn.view());
  run.lunits.header = h;
}

void initss(RunContext& run) {
  // Every record to its default (the member initialisers of the records): the run
  // parameters, flags, lists of given angles and axes, and the identity matrices.
  run.finish_results = finish_results;
  // Has to come before set_header below, which reads the version text from this record and stores
  // the header in it.
  run.lunits = Lunits{};
  run.parsin = Parsin{};
  run.comand = Comand{};
  run.cntrol = Cntrol{};
  run.angtyp = Angtyp{};
  run.acryst = Acryst{};
  run.bcryst = Bcryst{};
  run.ccryst = Ccryst{};
  run.celdim = Celdim{};
  run.slimtz = Slimtz{};
  run.dshell = Dshell{};
  run.geegee = Geegee{};
  run.frfdat = Frfdat{};
  run.miscel = Miscel{};
  run.loksym = Loksym{};
  run.locaxs = Locaxs{};
  run.updati = Updati{};
  run.proret = Proret{};
  run.svpeak = Svpeak{};
  run.shouit = Shouit{};
  run.shosym = Shosym{};
  run.fitfit = Fitfit{};
  run.atmdat = Atmdat{};
  run.glpctf = Glpctf{};
  run.pcrefi = Pcrefi{};
  run.tfuncn = Tfuncn{};
  inispg(run);
  run.comand.ncmnd = kNumCommands;
  // The position in this table is the command number the switches compare with, so the order of
  // kKeywords must match the command ids. The table counts from 1, the array from 0.
  for (int i = 1; i <= kNumCommands; ++i) run.comand.cmnd(i) = kKeywords[i - 1];
  set_header(run, "");
}

// ---------------------------------------------------------------------------
// CommandLine

CommandLine::CommandLine(RunContext& r, const std::string& line, const std::string& copy, int c)
    : run(r), cmd(c), line_(line), copy_(copy), nargs_(r.parsin.ntok - 1) {}

// The keyword is token 1, so argument k is token k + 1. Positions are looked up in run.parsin at
// each call, so a CommandLine is valid only until another line is tokenized.
std::string CommandLine::arg(int k) const { return token_text(run, line_, k + 1); }
std::string CommandLine::typed(int k) const { return token_text(run, copy_, k + 1); }
std::string CommandLine::rest(int k) const {
  return token_span(run, line_, k + 1, run.parsin.ntok);
}
std::string CommandLine::rest_typed(int k) const {
  return token_span(run, copy_, k + 1, run.parsin.ntok);
}
char CommandLine::first(int k) const { return arg(k)[0]; }
float CommandLine::real(int k) const { return rrread(run, arg(k)); }
int CommandLine::integer(int k) const { return iiread(run, arg(k)); }

// The strict counterpart of enough: too few arguments end the run through fatal instead of
// skipping the command.
void CommandLine::need(int k) const {
  if (nargs_ < k)
    fatal(run, "(/,' INTPRT> *Fatal* ','Not enough arguments  > ',A,/,' PROGRAM ABORT')",
          run.comand.cmnd(cmd));
}

bool CommandLine::file_name(int k, std::size_t field, std::string& name) const {
  // name is filled even when the result is false, so callers must test the result before storing
  // it.
  name = typed(k);
  if (name.size() <= field) return true;
  // A name cut to its field would name a different file.
  put(run.log(),
      "(' INTPRT> *Warning* ','File name longer than ',I4,' characters  > ',A,'   IGNORED')",
      static_cast<int>(field), name);
  return false;
}

std::string CommandLine::name() const {
  std::string key(run.comand.cmnd(cmd).trimmed());
  // For these commands the first argument is a keyword of its own, so a message names both, as in
  // CXTA CELL.
  if ((cmd == kCxta || cmd == kGltf || cmd == kCoor) && has(1)) {
    key += ' ';
    key += arg(1).substr(0, 4);
  }
  return key;
}

// Only writes the warning; keeping the old value is up to the caller. BOXS 9 is reported as "BOXS
// value 9 not accepted (1 to 5)", followed by what stays in force.
void CommandLine::refuse(int k, std::string_view accepted, std::string_view kept) const {
  put(run.log(), "(' ',A,'> *Warning* ',A,' value ',A,' not accepted (',A,') -- IGNORED, ',A)",
      cmd == kCxta ? "CXTINT" : "INTPRT", name(), arg(k), accepted, kept);
}

void CommandLine::take_switch(int k, int& flag) const {
  // A missing argument leaves the flag as it is, without a message.
  if (!has(k)) return;
  const char ch = first(k);
  if (ch == 'T')
    flag = 1;
  else if (ch == 'F')
    flag = 0;
  else
    refuse(k, "T or F", stays(name(), flag ? "on" : "off"));
}

bool CommandLine::enough(int k) const {
  if (nargs_ >= k) return true;
  // With a fatal context set the warning is left out, but the result is still false and the
  // command is skipped.
  if (run.fatal_context.empty())
    put(run.log(),
        "(' ',A,'> *Warning* ','Too few arguments for ',A,' (',I1,' needed) -- IGNORED')",
        cmd == kCxta ? "CXTINT" : "INTPRT", name(), k);
  return false;
}

std::string CommandLine::shown(float v) {
  char buf[32];
  // Gives the shortest text that reads back as the same float, so 0.1f shows as 0.1. to_chars adds
  // no terminator, hence the length from r.ptr; 32 characters are enough for any float.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

void set_switch(const CommandLine& c, int& flag, bool toggle) {
  if (!c.has(1)) {
    // With toggle on, a bare command inverts the flag, so giving it twice restores the first
    // state.
    if (toggle) flag = 1 - flag;
    return;
  }
  // T and F set the flag in both modes. Another letter inverts it when toggle is on; otherwise
  // take_switch writes the warning and the flag stays.
  const char ch = c.first(1);
  if (ch == 'T')
    flag = 1;
  else if (ch == 'F')
    flag = 0;
  else if (toggle)
    flag = 1 - flag;
  else
    c.take_switch(1, flag);
}

std::string reading_layout(const std::string& text) {
  // Adds the parentheses only when the text does not open with one: 3I4,F8.2 becomes (3I4,F8.2).
  return text[0] == '(' ? text : "(" + text + ")";
}

// ---------------------------------------------------------------------------

void intprt(RunContext& run, const std::string& line, const std::string& copy, int& n) {
  const Parsin& p = run.parsin;
  // Blank and comment-only lines have no tokens and are passed over silently.
  if (p.ntok == 0) return;
  std::string key = token_text(run, line, 1);
  if (key.size() < 4) {
    put(run.log(),
        "(' INTPRT> *Warning* ','Commands must be more ','than 3 letters  > ',A,'   IGNORED')",
        key);
    return;
  }
  // Only the first four letters take part in the search, so TITLE and TITL are the same command.
  Text<4> k4(key);
  int cmd = kNoCommand;
  for (int i = 1; i <= run.comand.ncmnd; ++i) {
    if (run.comand.cmnd(i) == k4) {
      cmd = i;
      break;
    }
  }
  if (cmd == kNoCommand) {
    put(run.log(), "(' INTPRT> *Warning* ','Unrecognized command  > ',A,'   IGNORED')", k4);
    return;
  }
  CommandLine c(run, line, copy, cmd);
  // Checked before either interpreter runs, so a command with too few arguments changes nothing.
  if (!c.enough(min_arguments(cmd))) return;
  if (!core_command(c, n)) job_command(c);
}

}  // namespace zent

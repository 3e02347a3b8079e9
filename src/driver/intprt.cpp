/*
 * Turns one tokenized command line into changes of the run records, and sets those records up
 * beforehand. initss has to come first, because it fills the keyword table that intprt searches;
 * the position found there becomes the command number. intprt wraps the line in a CommandLine,
 * tries core_command, and passes what that does not know to job_command. Handlers read arguments
 * through CommandLine and mostly leave the old value in place when a new one is out of range,
 * while some errors end the run through fatal.
 */
#include "driver/intprt.h"

#include <cmath>
#include <utility>

#include "crystal/spgtab.h"
#include "crystal/symtns.h"
#include "driver/command_ids.h"
#include "driver/command_line.h"
#include "driver/messages.h"
#include "driver/numeric.h"
#include "driver/tokenizer.h"

namespace zent {

namespace {

// The reflection-screening settings of crystal icrys (1 A, 2 B, 3 C): power and
// rejection cut-offs. The three crystal records share these field names.
struct Screening {
  // References, not copies: assigning through a Screening changes the crystal record itself.
  float& fpower;
  float& sigcut;
  float& fmincu;
  float& fmaxcu;
};

// The generic lambda binds the same four fields of whichever record type it gets. An icrys other
// than 1 or 2 selects crystal C.
Screening screening(RunContext& run, int icrys) {
  auto of = [](auto& x) { return Screening{x.fpower, x.sigcut, x.fmincu, x.fmaxcu}; };
  if (icrys == 1) return of(run.acryst);
  if (icrys == 2) return of(run.bcryst);
  return of(run.ccryst);
}

// Reflection-file data switch and name (AOBS, BOBS): a second command switches the
// data off again.
void data_file(const CommandLine& c, int& flag, Text<72>& obsfil) {
  // The command that switches the data off ignores its arguments, so a new name given with it is
  // not stored.
  if (flag) {
    flag = 0;
    return;
  }
  if (c.has(1)) {
    std::string name;
    // A name that is too long leaves the flag at 0 and the old name in place. Without a name the
    // data is switched on under the name already stored.
    if (!c.file_name(1, obsfil.size(), name)) return;
    obsfil = name;
  }
  flag = 1;
}

// Fit-file switch, name, use switch and number (AFIT, BFIT).
void fit_file(const CommandLine& c, int& fg, Text<8>& fl, int& sw, int& nn) {
  // As with the data files, a repeated command switches the fit file off and its other arguments
  // are not read.
  if (fg) {
    fg = 0;
    return;
  }
  fg = 1;
  if (c.has(1)) fl = c.typed(1);
  if (c.has(2)) {
    const char ch = c.first(2);
    // T and F set the use switch outright; another letter flips its current value.
    sw = ch == 'T' ? 1 : ch == 'F' ? 0 : 1 - sw;
  }
  if (c.has(3)) {
    const int k = c.integer(3);
    if (k >= 1 && k <= 7) nn = k;
  }
}

// SLIM: limits and step of one search angle.
void search_limit(const CommandLine& c) {
  c.need(4);
  Slimtz& s = c.run.slimtz;
  int j = 0;
  // A step below -999 marks an angle that has no limits yet. Counting down leaves j at the lowest
  // such angle, so successive commands fill 1, 2 and 3 in turn.
  for (int i = 3; i >= 1; --i)
    if (s.anginc[i - 1] < -999.0f) j = i;
  // This test comes before argument 1 is read, so once all three steps are set even an explicit
  // angle number is refused.
  if (j == 0) {
    put(c.run.log(),
        "(' INTPRT> *Warning* ','Unnecessary definition of ','search limit -- IGNORED')");
    return;
  }
  const int i = c.integer(1);
  // A valid angle number overrides the automatic choice; with 0 or 5, say, the lowest undefined
  // angle is used.
  if (i >= 1 && i <= 3) j = i;
  // Arguments 2, 3 and 4 go to begin, end and step in this order. A value outside -1000 to 1000
  // leaves its own target unchanged but does not stop the others.
  float* target[3] = {&s.angbeg[j - 1], &s.angend[j - 1], &s.anginc[j - 1]};
  for (int k = 0; k < 3; ++k) {
    const float v = c.real(k + 2);
    if (v > -1000.0f && v < 1000.0f) *target[k] = v;
  }
}

// SECT: the angle constant on a map section, the angle across and the angle down.
void sectioning(const CommandLine& c) {
  if (!c.has(1)) return;
  const std::string d = c.arg(1);
  // Converts one digit and ends the run for a character outside 1 to 3, so the table lookups below
  // stay in bounds.
  auto index = [&c](char ch) {
    if (ch < '1' || ch > '3')
      fatal(c.run, "(/,' INTPRT> *Fatal* ','Unrecognized sectioning index ',A,/,' PROGRAM ABORT')",
            std::string(1, ch));
    return ch - '0';
  };
  Miscel& m = c.run.miscel;
  m.isectn = index(d[0]);
  // One digit picks the other two from the tables: 1 gives across 3 and down 2, 2 gives across 1
  // and down 3, 3 gives across 2 and down 1.
  if (d.size() == 1) {
    static constexpr int kAcross[3] = {3, 1, 2};
    static constexpr int kDown[3] = {2, 3, 1};
    m.iacros = kAcross[m.isectn - 1];
    m.idown = kDown[m.isectn - 1];
  } else {
    m.iacros = index(d[1]);
    // The three indices add up to 6, so 31 gives down = 6 - 3 - 1 = 2. A repeated digit such as 11
    // gives 4 here and is caught by the comparison below.
    m.idown = 6 - m.isectn - m.iacros;
    if (d.size() >= 3) m.idown = index(d[2]);
  }
  if (m.isectn == m.iacros || m.isectn == m.idown || m.iacros == m.idown)
    fatal(c.run, "(/,' INTPRT> *Fatal* ','Illegal sectioning information ',3I4,/,' PROGRAM ABORT')",
          m.iacros, m.idown, m.isectn);
}

// The commands of the core rotation-function pipeline. False when cmd is none.
bool core_command(const CommandLine& c, int& n) {
  // The short names are references into the run, so assignments in the cases take effect at once.
  RunContext& run = c.run;
  Acryst& a = run.acryst;
  Bcryst& b = run.bcryst;
  Cntrol& f = run.cntrol;
  switch (c.cmd) {
    case kTitl:
      if (c.has(1)) set_header(run, c.rest_typed(1));
      break;
    case kReso:
      if (c.has(1)) {
        const float r = c.real(1);
        if (r > 0.0f) a.reslow = r;
      }
      if (c.has(2)) {
        const float r = c.real(2);
        if (r > 0.0f) a.reshig = r;
        // The low-resolution limit is the larger number. RESO 3 10 first stores 3 and 10 and is
        // then swapped to 10 and 3.
        if (a.reshig > a.reslow) std::swap(a.reshig, a.reslow);
      }
      break;
    case kAcel:
    case kBcel:
      c.need(3);
      // read_cell does not check the argument count, so need(3) must come first; three edges
      // without angles are enough.
      read_cell(c, c.cmd == kAcel ? 1 : 2, 1);
      break;
    case kRadi:
      if (c.has(1)) {
        const float r = c.real(1);
        if (r > 0.0f) run.slimtz.radint = r;
      }
      break;
    case kOrig:
      set_switch(c, f.lorig, true);
      break;
    case kAsym:
    case kBsym:
      // The operator text is handed over whole, from the first argument to the end of the line,
      // since it may span several tokens.
      if (c.has(1)) symtns(run, c.rest(1), c.cmd == kAsym ? 1 : 2);
      break;
    case kComm:
      break;
    case kPrin:
      if (c.has(1)) {
        std::string name;
        if (c.file_name(1, run.lunits.prtfil.size(), name)) run.lunits.prtfil = name;
      }
      break;
    case kAobs:
      data_file(c, f.laobs, a.obsfil);
      break;
    case kBobs:
      data_file(c, f.lbobs, b.obsfil);
      break;
    case kPola:
      // A code shorter than three letters is ignored rather than stored in part, and longer text
      // is cut to three.
      if (c.has(1) && c.arg(1).size() >= 3) run.angtyp.polcnv = c.arg(1).substr(0, 3);
      break;
    case kEule:
      if (c.has(1) && c.arg(1).size() >= 3) run.angtyp.eulcnv = c.arg(1).substr(0, 3);
      break;
    case kAfor:
      // Taken from the line as typed, so the letter case of the layout is kept.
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
      if (c.has(1) && c.arg(1).size() >= 5) run.angtyp.ortcod = c.arg(1).substr(0, 5);
      break;
    case kAcut:
    case kBcut:
      read_cutoffs(c, c.cmd == kAcut ? 1 : 2, 1);
      break;
    case kCuto:
      if (c.has(1)) {
        const float v = c.real(1);
        if (v >= 0.1f) run.slimtz.bigcut = v;
      }
      break;
    case kNshe:
      if (c.has(1)) {
        const int v = c.integer(1);
        // Too large a count is capped at kMaxShl instead of being ignored, unlike most range
        // checks here.
        if (v > 0) run.dshell.nshell = std::min(v, kMaxShl);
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
      if (c.has(1)) {
        const float v = c.real(1);
        if (v > 0.0f && v < 10.0f) run.slimtz.pkcut = v;
      }
      if (c.has(2)) {
        const int v = c.integer(2);
        if (v > 0 && v < 2001) run.slimtz.npeaks = v;
      }
      if (c.has(3)) {
        std::string name;
        // Naming a map here also sets lmapin, which select_job uses; MAPF below stores the same
        // name without that flag. A name that is too long changes neither.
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
        // An even size is raised to the next odd one: 2 gives 2 - 0 + 1 = 3 and 4 gives 5, while 3
        // gives 3 - 1 + 1 = 3.
        const int v = c.integer(k);
        // Box sizes are odd: 1, 3 or 5.
        if (v > 0 && v < 6) run.slimtz.boxsiz[k - 1] = v - v % 2 + 1;
      }
      break;
    case kStop:
      // The caller learns through n that no more commands are to be read.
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
      if (c.has(1)) {
        const int v = c.integer(1);
        if (v >= 1 && v <= 4) run.geegee.igeval = v;
      }
      break;
    case kRcut:
      if (c.has(1)) {
        const float v = c.real(1);
        if (v >= -10000.0f && v <= 5000.0f) run.slimtz.rcutlo = v;
      }
      if (c.has(2)) {
        const float v = c.real(2);
        if (v > 0.0f && v <= 30.0f) run.slimtz.rcuthi = v;
      }
      break;
    case kSect:
      sectioning(c);
      break;
    case kFast:
      set_switch(c, f.lfast, false);
      break;
    case kNorm:
      // With toggle off, a bare NORM or a letter other than T or F changes nothing; argument 2 is
      // still read.
      set_switch(c, f.lnorm, false);
      if (c.has(2)) {
        const float e = c.real(2);
        if (e > 3.0f && e < 20.0f) run.frfdat.emax = e;
      }
      break;
    case kPkfi:
      if (c.has(1)) {
        // The flag goes on as soon as there is an argument, even when the number is out of range
        // and nfit keeps its value.
        f.lpkfit = 1;
        const int v = c.integer(1);
        if (v >= 1 && v <= 100) run.svpeak.nfit = v;
        if (c.has(2)) {
          const float x = c.real(2);
          if (x > 0.29f && x < 5.1f) run.svpeak.fitcut = x;
        }
      }
      break;
    default:
      // Changes nothing and lets intprt try the job commands next.
      return false;
  }
  return true;
}

}  // namespace

void read_cell(const CommandLine& c, int icrys, int first) {
  float* cell = c.run.celdim.cell[icrys - 1];
  // At most six values are read. Crystal C passes first = 2 to skip its option word, so its values
  // are arguments 2 to 7.
  const int last = std::min(c.nargs(), first + 5);
  for (int k = first; k <= last; ++k) {
    const float v = c.real(k);
    const int i = k - first;
    // Slots 0-2 are edges and 3-5 angles. A rejected value keeps what the cell held before, so a
    // zero can stand in for a value that should not change.
    if (i < 3 ? v > 0.0f : v != 0.0f) cell[i] = v;
  }
}

void read_power(const CommandLine& c, int icrys, int k) {
  if (!c.has(k)) return;
  const float p = c.real(k);
  // The sign is kept: -1 passes the test and is stored as -1, while 0.2 is ignored.
  if (std::fabs(p) > 0.3f) screening(c.run, icrys).fpower = p;
}

void read_cutoffs(const CommandLine& c, int icrys, int k) {
  // The const covers the references, not the floats behind them, so the assignments below still
  // reach the crystal record.
  const Screening x = screening(c.run, icrys);
  if (c.has(k)) {
    const float s = c.real(k);
    if (s > 0.0f && s < 30.0f) x.sigcut = s;
  }
  if (c.has(k + 1)) {
    const float lo = c.real(k + 1);
    if (lo > 0.0f) x.fmincu = lo;
  }
  if (c.has(k + 2)) {
    const float hi = c.real(k + 2);
    if (hi > 0.0f) x.fmaxcu = hi;
  }
}

// Builds the 132-character header from blanks and stores it in run.lunits. Columns 2-19, where the
// printed page shows date and time, stay blank here.
void set_header(RunContext& run, const std::string& title) {
  std::string h(132, ' ');
  if (title.empty()) {
    h.replace(41, 12, "PROGRAM ZENT");
  } else {
    // Centred near column 64: with L = length - 1, columns p+1 .. p+L+1, p = 64 - L/2.
    int len = static_cast<int>(title.size());
    // p is a 0-based offset: 12 characters give 64 - 11 / 2 = 59, which is column 60. It stays at
    // 0 or above for titles of up to 130 characters.
    int p = 64 - (len - 1) / 2;
    h.replace(static_cast<std::size_t>(p), static_cast<std::size_t>(len), title);
    h.resize(132);
  }
  // Written last so that the version wins over a long title in columns 111-132. The version text
  // has to be 22 wide, or the header length changes.
  h.replace(110, 22, run.lunits.versn.view());
  run.lunits.header = h;
}

void initss(RunContext& run) {
  // Every record to its default (the member initialisers of the records): the run
  // parameters, flags, lists of given angles and axes, and the identity matrices.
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
  // Runs after the resets, so that what it sets up in the run is not overwritten by them.
  inispg(run);
  run.comand.ncmnd = kNumCommands;
  // cmnd counts from 1 and kKeywords from 0. The position becomes the command number in the
  // switches, so the keyword order must match the constants in command_ids.h.
  for (int i = 1; i <= kNumCommands; ++i) run.comand.cmnd(i) = kKeywords[i - 1];
  // Has to follow the Lunits reset, because it reads the version from that record and stores the
  // header there.
  set_header(run, "");
}

// ---------------------------------------------------------------------------
// CommandLine

CommandLine::CommandLine(RunContext& r, const std::string& line, const std::string& copy, int c)
    : run(r), cmd(c), line_(line), copy_(copy), nargs_(r.parsin.ntok - 1) {}

// Argument k is token k + 1, as token 1 is the keyword. The token positions in run.parsin serve
// both texts, so the upper-cased line and the typed copy must match column for column.
std::string CommandLine::arg(int k) const { return token_text(run, line_, k + 1); }
std::string CommandLine::typed(int k) const { return token_text(run, copy_, k + 1); }
std::string CommandLine::rest(int k) const {
  return token_span(run, line_, k + 1, run.parsin.ntok);
}
std::string CommandLine::rest_typed(int k) const {
  return token_span(run, copy_, k + 1, run.parsin.ntok);
}
// Reads the upper-cased line, so t and T count as the same answer. The argument must exist;
// callers check with has or need.
char CommandLine::first(int k) const { return arg(k)[0]; }
float CommandLine::real(int k) const { return rrread(run, arg(k)); }
int CommandLine::integer(int k) const { return iiread(run, arg(k)); }

// Does not return when arguments are missing, so code after it can read arguments 1 to k without
// checking.
void CommandLine::need(int k) const {
  if (nargs_ < k)
    fatal(run, "(/,' INTPRT> *Fatal* ','Not enough arguments  > ',A,/,' PROGRAM ABORT')",
          run.comand.cmnd(cmd));
}

// name is filled in even on failure, so callers must test the result before storing it. A name
// exactly as long as the field is accepted.
bool CommandLine::file_name(int k, std::size_t field, std::string& name) const {
  name = typed(k);
  if (name.size() <= field) return true;
  // A name cut to its field would name a different file.
  put(run.log(),
      "(' INTPRT> *Warning* ','File name longer than ',I2,' characters  > ',A,'   IGNORED')",
      static_cast<int>(field), name);
  return false;
}

// flag must be 0 or 1, since flipping is done as 1 - flag. With toggle set, a missing argument or
// an unknown letter flips it; otherwise both leave it alone.
void set_switch(const CommandLine& c, int& flag, bool toggle) {
  if (!c.has(1)) {
    if (toggle) flag = 1 - flag;
    return;
  }
  const char ch = c.first(1);
  if (ch == 'T')
    flag = 1;
  else if (ch == 'F')
    flag = 0;
  else if (toggle)
    flag = 1 - flag;
}

// Adds the outer parentheses when they are left out: 3I4,F8.2 becomes (3I4,F8.2). The text must
// not be empty.
std::string reading_layout(const std::string& text) {
  return text[0] == '(' ? text : "(" + text + ")";
}

// ---------------------------------------------------------------------------

void intprt(RunContext& run, const std::string& line, const std::string& copy, int& n) {
  const Parsin& p = run.parsin;
  // A line without tokens, such as a blank one, is accepted silently.
  if (p.ntok == 0) return;
  std::string key = token_text(run, line, 1);
  if (key.size() < 4) {
    put(run.log(),
        "(' INTPRT> *Warning* ','Commands must be more ','than 3 letters  > ',A,'   IGNORED')",
        key);
    return;
  }
  // Only four letters count, so TITLE and TITL find the same entry.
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
  // core_command goes first, and job_command sees the line only when it returns false.
  if (!core_command(c, n)) job_command(c);
}

}  // namespace zent

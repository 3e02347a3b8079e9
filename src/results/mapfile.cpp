#include "results/mapfile.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/core/input_file.h"
#include "driver/core/layout.h"
#include "driver/core/messages.h"
#include "driver/core/tokenizer.h"
#include "rotation/search_map.h"

namespace zent {

namespace {

constexpr int kMaxAcross = 200;  // values across one page of a map section
constexpr int kPerLine = 31;     // values on one line of a map file

// A map value as the file holds it: rounded, halves away from zero; -999 for a point
// without value. Values beyond any field are kept beyond it, so that they show as
// asterisks.
int file_value(float v) {
  if (v <= kNoValueLimit) return -999;
  if (!(v < 1.0e9f)) return 1000000000;
  if (!(v > -1.0e9f)) return -1000000000;
  return nint(static_cast<double>(v));
}

// ---------------------------------------------------------------------------
// Reading

// The commands that a map file's header holds; no other command is replayed from a
// file, so a map file cannot switch jobs or name output files.
// RSRF is not among them: its search option would turn the reading of a map into a
// real-space search.
constexpr std::array<std::string_view, 20> kReplayed = {
    "RADI", "GEVA", "RESO", "ORIG", "ACEL", "ASYM", "ACUT", "AFIT", "AOBS", "BCEL",
    "BSYM", "BCUT", "BFIT", "BOBS", "CXTA", "CUTO", "RCUT", "PRER", "TFUN", "STOP"};

// A number as mapout writes it: digits, sign, point and exponent only, finite and of
// modest size.
bool plain_number(std::string_view t) {
  if (t.empty() || t.find_first_not_of("0123456789+-.E") != std::string_view::npos) return false;
  if (t.front() == '+') t.remove_prefix(1);
  double v = 0.0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  return ec == std::errc() && p == t.data() + t.size() && std::fabs(v) < 1.0e9;
}

// The numeric arguments of a header command line must be plain numbers; the numeric
// fields of the command language would otherwise stop the run without naming the file.
// A cell is written as the run used it, every edge and angle positive: a cell command
// would pass over a value that is not and leave its default in place.
bool numbers_plain(const RunContext& run, const std::string& line, std::string_view key) {
  const int ntok = run.parsin.ntok;
  int first = 2;
  int last = ntok;
  bool cell = key == "ACEL" || key == "BCEL";
  if (key == "RSRF") {
    first = 3;
    last = std::min(ntok, 5);
  } else if (key == "CXTA") {
    if (ntok < 2) return true;
    const std::string opt = token_text(run, line, 2).substr(0, 4);
    if (opt != "CELL" && opt != "REJE") return true;
    cell = opt == "CELL";
    first = 3;
  } else if (key != "RADI" && key != "GEVA" && key != "RESO" && key != "ACEL" && key != "ACUT" &&
             key != "BCEL" && key != "BCUT" && key != "CUTO" && key != "RCUT" && key != "PRER" &&
             key != "TFUN") {
    return true;
  }
  for (int k = first; k <= last; ++k) {
    const std::string t = token_text(run, line, k);
    if (!plain_number(t)) return false;
    if (cell && !(std::strtod(t.c_str(), nullptr) > 0.0)) return false;
  }
  return true;
}

// The map file record by record; every failure is fatal and names the file and the
// line.
class MapReader {
 public:
  MapReader(RunContext& run, std::istream& in, std::string name)
      : run_(run), in_(in), name_(std::move(name)) {}

  std::string next() {
    std::string rec;
    if (!in_.next(rec)) {
      if (in_.broken()) {
        ++broken_line_;
        bad();
      }
      fatal(run_,
            "(/,' MAPINP> *Fatal* ','Map file ',A,' ends early, line ',I9,/,' PROGRAM ABORT')",
            name_, in_.records() + 1);
    }
    return rec;
  }
  // The next line, if any; false at the end of the file.
  bool more(std::string& rec) {
    if (in_.next(rec)) return true;
    if (in_.broken()) bad();
    return false;
  }
  void read(std::string_view layout, std::span<Target> targets) {
    const ReadStatus st = read_records(in_, layout_of(layout), targets);
    if (st == ReadStatus::kEnd)
      fatal(run_,
            "(/,' MAPINP> *Fatal* ','Map file ',A,' ends early, line ',I9,/,' PROGRAM ABORT')",
            name_, in_.records() + 1);
    if (st == ReadStatus::kError) bad();
  }
  [[noreturn]] void bad() {
    fatal(run_,
          "(/,' MAPINP> *Fatal* ','Error reading map file ',A,', line ',I9,/,' PROGRAM ABORT')",
          name_, line());
  }
  long line() const { return in_.records() + broken_line_; }
  const std::string& name() const { return name_; }

 private:
  RunContext& run_;
  RecordReader in_;
  std::string name_;
  long broken_line_ = 0;  // 1 when the last line had no end
};

// Column c (1-based) of a record, blank beyond its end.
char column(const std::string& rec, std::size_t c) { return c <= rec.size() ? rec[c - 1] : ' '; }

// The header commands, replayed through the command interpreter up to "Stop" or an
// empty line.
void replay_commands(RunContext& run, MapReader& in, CommandInterpreter interpret) {
  for (;;) {
    const std::string rec = in.next();
    // A header line that names a file may be longer than a card.
    std::string line = rec.size() > 1 ? rec.substr(1) : std::string();
    const int len = std::max(80, static_cast<int>(line.size()));
    line.resize(static_cast<std::size_t>(len), ' ');
    const std::string copy = line;
    parser(run, line, copy, -len);
    if (run.parsin.ntok == 0) return;
    const std::string key = token_text(run, line, 1).substr(0, 4);
    // A map file gives TFUN its type alone, which selects no job.
    const bool replayed = std::find(kReplayed.begin(), kReplayed.end(), key) != kReplayed.end() &&
                          (key != "TFUN" || run.parsin.ntok <= 2);
    if (!replayed) {
      put(run.log(),
          "(' MAPINP> *Warning* ','Command ',A,' in line ',I9,' of map file ',A,' is not replayed -- IGNORED')",
          key, in.line(), in.name());
      continue;
    }
    if (!numbers_plain(run, line, key)) in.bad();
    int n = len;
    // A damaged setting is refused by the routine that reads it; the log says where
    // that setting came from.
    run.fatal_context = "MAPINP> In the header of map file " + in.name() + ", line " +
                        std::to_string(in.line()) + " :";
    interpret(run, line, copy, n);
    run.fatal_context.clear();
    if (n < 0) return;
  }
}

}  // namespace

// ---------------------------------------------------------------------------

std::string symop_text(const Spgcym& sg, int n, int icrys) {
  // Translations in twelfths of a cell edge; those of no space group are blank.
  static constexpr std::string_view kFraction[12] = {"",    "   ", "1/6", "1/4", "1/3", "   ",
                                                     "1/2", "   ", "2/3", "3/4", "5/6", "   "};
  std::string text;
  for (int i = 1; i <= 3; ++i) {
    if (i > 1) text += ", ";
    bool written = false;
    const int t = (sg.isymt(i, n, icrys) % 12 + 12) % 12;
    if (t != 0) {
      text += kFraction[t];
      written = true;
    }
    for (int k = 1; k <= 3; ++k) {
      const int r = sg.isymr(i, k, n, icrys);
      const char letter = "xyz"[k - 1];
      if (r == -1) {
        text += '-';
      } else if (r == 1) {
        if (written) text += '+';
      } else {
        continue;
      }
      text += letter;
      written = true;
    }
  }
  return text;
}

void symout(RunContext& run, std::ostream& out, int icrys) {
  static constexpr std::string_view kLabel[3] = {"Asymmetry", "Bsymmetry", "Cxtal Symmetry"};
  if (icrys < 1 || icrys > 3) return;
  const Spgcym& sg = run.spgcym;
  for (int n = 1; n <= sg.nsym(icrys); ++n)
    put(out, "(1X,A,1X,A)", kLabel[icrys - 1], symop_text(sg, n, icrys));
}

void cvindx(RunContext& run, int& i1, int& i2, int& i3, int iacros, int idown) {
  const int isectn = 6 - iacros - idown;
  if (!is_section_order(iacros, idown, isectn))
    fatal(run, "(/,' CVINDX> *Fatal* ','Illegal sectioning information ',3I4,/,' PROGRAM ABORT')",
          iacros, idown, isectn);
  int g[3];
  g[iacros - 1] = i1;
  g[idown - 1] = i2;
  g[isectn - 1] = i3;
  i1 = g[0];
  i2 = g[1];
  i3 = g[2];
  static constexpr std::string_view kLetter[3] = {"I", "J", "K"};
  for (int a = 0; a < 3; ++a) {
    if (g[a] < 1 || g[a] > run.slimtz.ngrid[a])
      fatal(run,
            "(/,' CVINDX> *Fatal* ','Error converting ',A,' coordinate ',2I4,/,' PROGRAM ABORT')",
            kLetter[a], g[a], run.slimtz.ngrid[a]);
  }
}

void mapout(RunContext& run) {
  const auto [across, down, sect] = section_order(run);
  const int* n = run.slimtz.ngrid;
  const int nacross = n[across - 1];
  if (nacross > kMaxAcross) {
    put(run.log(),
        "(' MAPOUT> *Warning* ','Too many points across the ','page [',I4,']. Map will not be output')",
        nacross);
    return;
  }
  const std::string name(run.lunits.mapfil.trimmed());
  std::ofstream out(run_file(run, name));
  if (!out) {
    put(run.log(), "(' MAPOUT> *Warning* ','Error ',A,' map file : ',A)", "Opening", name);
    return;
  }

  const Cntrol& f = run.cntrol;
  const Angtyp& at = run.angtyp;
  const Acryst& a = run.acryst;
  const Bcryst& b = run.bcryst;
  const Ccryst& c = run.ccryst;
  const Celdim& cd = run.celdim;
  put(out, "(1X,A)", run.lunits.header.view().substr(0, 131));
  // Exactly one job line, which the reader expects.
  put(out, "(1X,A)", f.lcros ? "Cross-rotation Search" : "Self-rotation Search");
  const bool euler = at.santyp.view() == "E";
  put(out, "(1X,A,' Angles',/,1X,A,' Convention')", euler ? "Euler" : "Polar",
      euler ? at.eulcnv : at.polcnv);
  put(out, "(1X,A,2X,A)", at.ortcod, "Orthogonalization");
  const Slimtz& s = run.slimtz;
  for (int i = 1; i <= 3; ++i)
    put(out, "(1X,'Angle',I2,2X,3F9.4,2X,I4)", i, s.angbeg[i - 1], s.angend[i - 1], s.anginc[i - 1],
        n[i - 1]);
  put(out, "(1X,I6,2X,A)", a.nrefa, "A crystal reflections");
  put(out, "(1X,I6,2X,A)", b.nbig, "Large terms");

  // The header commands, each with the values in force.
  static constexpr std::string_view kReals = "(1X,A,2X,6F9.3)";
  static constexpr std::string_view kName = "(1X,A,2X,A)";
  put(out, kReals, "Radius", s.radint);
  put(out, "(1X,A,2X,3I6)", "Gevaluate", run.geegee.igeval);
  put(out, kReals, "Resolution", a.reslow, a.reshig);
  put(out, "(1X,A)", f.lorig ? "Origin true" : "Origin false");
  put(out, kReals, "Acell", cd.cell[0]);
  symout(run, out, 1);
  put(out, kReals, "Acutoff", a.sigcut, a.fmincu, a.fmaxcu);
  if (run.fitfit.afitfg)
    put(out, kName, "Afitfile", run.fitfit.afitfl.trimmed());
  else if (f.laobs)
    put(out, kName, "Aobsfile", a.obsfil.trimmed());
  if (f.lcros) {
    put(out, kReals, "Bcell", cd.cell[1]);
    symout(run, out, 2);
    put(out, kReals, "Bcutoff", b.sigcut, b.fmincu, b.fmaxcu);
    if (run.fitfit.bfitfg)
      put(out, kName, "Bfitfile", run.fitfit.bfitfl.trimmed());
    else if (f.lbobs)
      put(out, kName, "Bobsfile", b.obsfil.trimmed());
  }
  if (c.nbtoc > 0) {
    put(out, kReals, "Cxtal Cell", cd.cell[2]);
    symout(run, out, 3);
    put(out, kReals, "Cxtal Rejection", c.sigcut, c.fmincu, c.fmaxcu);
    if (!c.obsfil.blank()) put(out, kName, "Cxtal Fobsfile", c.obsfil.trimmed());
  }
  put(out, kReals, "Cutoff", s.bigcut);
  // RCUT accepts down to -10000, one digit more than the nine columns of the other
  // reals hold: such a value gets a wider field, which the reader takes as well (the
  // header is read by tokens), so that the map can be read back.
  if (s.rcutlo > -9999.9995f)
    put(out, kReals, "Rcutoff", s.rcutlo, s.rcuthi);
  else
    put(out, "(1X,A,2X,F11.3,F9.3)", "Rcutoff", s.rcutlo, s.rcuthi);
  if (f.lprer) put(out, kReals, "Prerot", run.proret.prdira, run.proret.prdirb);
  const int nrsrf = run.miscel.nrsrf;
  if (nrsrf >= 1 && nrsrf <= 3) {
    static constexpr std::string_view kItem[3] = {"Rsrf Rotation", "Rsrf Acenter", "Rsrf Bcenter"};
    for (int i = 1; i <= 3; ++i)
      put(out, "(1X,A,2X,3F12.5,2X,A)", kItem[i - 1], run.miscel.rsrfpr[i - 1],
          i == nrsrf ? "Search" : "");
  }
  if (run.tfuncn.ntfun != 0) put(out, "(1X,A,I3)", "TFUNction", run.tfuncn.ntfun);
  put(out, "(1X,A)", "Stop");

  // The sections, row by row down the page; a row of more than 31 values goes on over
  // continuation lines.
  std::span<float> map = current_map(run);
  std::vector<int> row(static_cast<std::size_t>(nacross));
  for (int sec = 1; sec <= n[sect - 1] && out; ++sec) {
    put(out,
        "(/,/,2X,'Section (in Angle ',I1,') = ',I4,' (with Angle ',I1,' across and Angle ',I1,' down the page)',/)",
        sect, sec, across, down);
    for (int r = 1; r <= n[down - 1]; ++r) {
      for (int col = 1; col <= nacross; ++col) {
        int i = col, j = r, k = sec;
        cvindx(run, i, j, k, across, down);
        row[static_cast<std::size_t>(col - 1)] = file_value(map[grid_offset(s, i, j, k)]);
      }
      const std::size_t first = std::min<std::size_t>(kPerLine, row.size());
      put(out, "(1X,I5,31I4)", r, std::span<const int>(row.data(), first));
      if (row.size() > first)
        put(out, "(6X,31I4)", std::span<const int>(row.data() + first, row.size() - first));
    }
  }
  // A map that could not be written whole (a full disk) must not pass for a saved one.
  out.flush();
  out.close();
  if (out.fail())
    fatal(run, "(/,' MAPOUT> *Fatal* ','Error ',A,' map file : ',A,/,' PROGRAM ABORT')", "Writing",
          name);
}

void mapinp(RunContext& run, CommandInterpreter interpret) {
  const std::string name(run.lunits.mapfil.trimmed());
  std::unique_ptr<std::istream> file;
  try {
    file = open_input(run_file(run, name));
  } catch (const InputFileError& e) {
    if (e.kind == InputFileError::kOpen)
      fatal(run, "(/,' MAPINP> *Fatal* ','Error opening map file ',A,/,' PROGRAM ABORT')", name);
    fatal(run, "(/,' MAPINP> *Fatal* ','Error reading map file ',A,' : ',A,/,' PROGRAM ABORT')",
          name, e.why);
  }
  mapinp(run, *file, name, interpret);
}

void mapinp(RunContext& run, std::istream& file, const std::string& name,
            CommandInterpreter interpret) {
  MapReader in(run, file, name);

  // Title: the page header of the run that wrote the map.
  std::string rec = in.next();
  run.lunits.header = rec.size() > 1 ? std::string_view(rec).substr(1) : std::string_view();

  // The search: self or cross, the angle type and its convention, the orthogonalization.
  rec = in.next();
  const char job = column(rec, 2);
  if (job == 'S')
    run.cntrol.lself = 1;
  else if (job == 'C')
    run.cntrol.lcros = 1;
  else
    in.bad();
  Angtyp& at = run.angtyp;
  rec = in.next();
  const char type = column(rec, 2);
  if (type != 'E' && type != 'P') in.bad();
  rec = in.next();
  const std::string conv = (rec + "    ").substr(1, 3);
  const bool known =
      type == 'E' ? (conv == "ZYZ" || conv == "ZXZ") : (conv == "XZK" || conv == "XYK");
  if (!known) in.bad();
  at.santyp = std::string(1, type);
  (type == 'E' ? at.eulcnv : at.polcnv) = conv;
  rec = in.next();
  at.ortcod = (rec + std::string(6, ' ')).substr(1, 5);

  // The grid: at least one point along each angle and no more points than the map holds.
  Slimtz& s = run.slimtz;
  long long total = 1;
  for (int a = 0; a < 3; ++a) {
    float beg = 0.0f, end = 0.0f, inc = 0.0f;
    int np = 0;
    std::array<Target, 4> t{beg, end, inc, np};
    in.read("(10X,3F9.4,I6)", t);
    total *= np;
    if (np < 1 || total > kMaxGrd) {
      fatal(
          run,
          "(/,' MAPINP> *Fatal* ','Unusable search grid in map file ',A,', line ',I9,/,' MAPINP> ','Points along angle ',I1,' : ',I9,', at most ',I8,' in all',/,' PROGRAM ABORT')",
          name, in.line(), a + 1, np, kMaxGrd);
    }
    s.angbeg[a] = beg;
    s.angend[a] = end;
    s.anginc[a] = inc;
    s.ngrid[a] = np;
  }
  {
    std::array<Target, 1> t{run.acryst.nrefa};
    in.read("(I7)", t);
    std::array<Target, 1> u{run.bcryst.nbig};
    in.read("(I7)", u);
  }

  replay_commands(run, in, interpret);

  // The section order of the file.
  in.next();
  in.next();
  int fsect = 0, facross = 0, fdown = 0;
  {
    std::array<Target, 3> t{fsect, facross, fdown};
    in.read("(20X,I1,21X,I1,18X,I1)", t);
  }
  if (!is_section_order(fsect, facross, fdown)) {
    fatal(
        run,
        "(/,' MAPINP> *Fatal* ','Unusable section order in map file ',A,', line ',I9,/,' MAPINP> ','Section, across and down angles ',3I4,/,' PROGRAM ABORT')",
        name, in.line(), fsect, facross, fdown);
  }
  in.next();
  const int* n = s.ngrid;
  const int nacross = n[facross - 1];
  if (nacross > kMaxAcross)
    fatal(
        run,
        "(/,' MAPINP> *Fatal* ','Too many points per line. Map ','will not be read in',/,' PROGRAM ABORT')");
  Miscel& m = run.miscel;
  if (m.iacros <= 0) {
    m.iacros = facross;
    m.idown = fdown;
    m.isectn = fsect;
  }

  // The values, each at its grid point; -999 marks a point without value. They reach
  // the search map only when the whole file has been read.
  // Every section and row carries its number, so that a grid count that does not match
  // the lines, or a line too many or too few, is found where it happens rather than
  // shifting every later value.
  auto mismatch = [&]() {
    fatal(
        run,
        "(/,' MAPINP> *Fatal* ','Map file ',A,' does not match its grid at line ',I9,/,' PROGRAM ABORT')",
        name, in.line());
  };
  auto blank = [](const std::string& r) { return r.find_first_not_of(' ') == std::string::npos; };
  std::vector<float> values(static_cast<std::size_t>(grid_points(run)));
  for (int sec = 1; sec <= n[fsect - 1]; ++sec) {
    if (sec > 1) {
      if (!blank(in.next()) || !blank(in.next())) mismatch();
      int number = 0, a = 0, b = 0, c = 0;
      rec = in.next();
      std::istringstream line(rec);
      RecordReader one(line);
      std::array<Target, 4> t{a, number, b, c};
      if (read_records(one, layout_of("(20X,I1,4X,I4,13X,I1,18X,I1)"), t) != ReadStatus::kOk ||
          rec.find("Section (in Angle") == std::string::npos || number != sec || a != fsect ||
          b != facross || c != fdown)
        mismatch();
      if (!blank(in.next())) mismatch();
    }
    for (int r = 1; r <= n[fdown - 1]; ++r) {
      int col = 1;
      while (col <= nacross) {
        const int count = std::min(kPerLine, nacross - col + 1);
        rec = in.next();
        // The first line of a row starts with its number, a continuation with blanks.
        const std::string head = rec.substr(0, std::min<std::size_t>(rec.size(), 6));
        int row_number = 0;
        if (col == 1 ? !read_int_field(
                           std::string_view(head).substr(std::min<std::size_t>(1, head.size())),
                           row_number) ||
                           row_number != r
                     : !blank(head))
          mismatch();
        for (int q = 0; q < count; ++q, ++col) {
          const std::size_t at_col = 6 + 4 * static_cast<std::size_t>(q);
          if (rec.size() < at_col + 4) in.bad();
          const std::string_view field = std::string_view(rec).substr(at_col, 4);
          int v = 0;
          if (field.find_first_not_of(' ') == std::string_view::npos || !read_int_field(field, v))
            in.bad();
          int i = col, j = r, k = sec;
          cvindx(run, i, j, k, facross, fdown);
          values[grid_offset(s, i, j, k)] = v < -998 ? kNoValue : static_cast<float>(v);
        }
      }
    }
  }
  // Nothing but blank lines may follow the last section.
  std::string rest;
  while (in.more(rest))
    if (!blank(rest)) mismatch();
  std::copy(values.begin(), values.end(), search_map(run, values.size()).begin());
}

}  // namespace zent

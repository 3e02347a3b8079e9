#include "reflections/readers.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>

#include "crystal/cell.h"
#include "crystal/spgtab.h"
#include "driver/core/input_file.h"
#include "driver/core/layout.h"
#include "driver/core/messages.h"
#include "reflections/hklfile.h"
#include "reflections/packing.h"
#include "reflections/repeats.h"
#include "reflections/shells.h"

namespace zent {

namespace {

std::string file_name_of(const FileName& t) { return std::string(t.trimmed()); }

// The screening parameters of one reader: the crystal's cut-offs and power, A's
// resolution limits, and the cell used for 1/d^2.
struct Screen {
  float sigcut, fmincu, fmaxcu, fpower;
  float s2min, s2max;
  int cell;
  bool sigma_test = true;  // off for values without a sigma
};

enum Verdict { kAccept, kResolution, kSigma, kFmin, kFmax };

Verdict screen(RunContext& run, const Screen& sc, int h, int k, int l, float f, float sig) {
  float s2 = s2_of(run, h, k, l, sc.cell);
  if (s2 < sc.s2min || s2 > sc.s2max) return kResolution;
  if (sc.sigma_test && sig > 0.0f && f / sig < sc.sigcut) return kSigma;
  if (f < sc.fmincu) return kFmin;
  if (sc.fmaxcu > 0.0f && f > sc.fmaxcu) return kFmax;
  return kAccept;
}

float intensity(float f, float power) {
  return static_cast<float>(std::pow(static_cast<double>(f), static_cast<double>(power)));
}

// `why`, when known, says what is wrong with the file; `what` is "opening", "reading"
// or "in the reading layout of".
using ReflectionFail = std::function<void(const char* what, const std::string& why)>;

// A reflection file opened by name (read whole, inflated when compressed); a folder or
// a file that cannot be read says so through `fail`, not "no reflections".
std::unique_ptr<std::istream> open_reflections(const std::string& name,
                                               const ReflectionFail& fail) {
  try {
    return open_input(name);
  } catch (const InputFileError& e) {
    fail(e.kind == InputFileError::kOpen ? "opening" : "reading",
         e.kind == InputFileError::kOpen ? std::string() : e.why);
  }
  return nullptr;  // not reached: fail ends the run
}

// One reflection file read record by record with the user's layout. Every failure
// (an unusable layout, a record the layout cannot read) calls `fail` with "reading" or
// "in the reading layout of"; `name` is the file's name for the messages and the listing.
class ReflectionFile {
 public:
  using Fail = ReflectionFail;
  using ColumnFail = std::function<void(const HklError&)>;
  ReflectionFile(std::istream& in, std::string_view name, const Text<72>& layout, bool with_phase,
                 Fail fail, ColumnFail column_fail)
      : name_(name), fail_(std::move(fail)) {
    // The content is read whole: a structured file is parsed from its bytes, and a
    // fixed-column file is read twice.
    std::string bytes;
    try {
      bytes = read_stream(in);
    } catch (const InputFileError& e) {
      fail_("reading", e.why);
    }
    format_ = layout.trimmed();
    // An MTZ or mmCIF file is read whole through its column labels; the reading layout
    // command then names the columns instead of giving a layout.
    const HklFormat kind = hkl_format_of(bytes);
    if (kind != HklFormat::kText) {
      try {
        ColumnNames names = column_labels(format_);
        // Columns assigned by name: a phase is read only where phases are used.
        if (names.assigned && !with_phase && names.labels.size() > 2) names.labels.resize(2);
        table_.emplace(read_hkl_bytes(bytes, kind, names.labels, with_phase));
      } catch (const HklError& e) {
        if (e.kind == HklError::kUnreadable) fail_("reading", e.why);
        if (e.kind == HklError::kTooManyLabels || e.kind == HklError::kBadNames)
          fail_("in the reading layout of", {});
        column_fail(e);
      }
      format_ = (kind == HklFormat::kMtz ? "MTZ columns " : "mmCIF items ") + table_->columns;
      return;
    }
    const bool empty = bytes.empty();
    file_ = std::make_unique<std::istringstream>(std::move(bytes));
    // The layout must give h, k, l as integers, then F, sigma (and phi); a layout that
    // cannot is reported as such, not as a fault of the file.
    static constexpr const char* kLayout = "in the reading layout of";
    try {
      layout_.emplace(layout.trimmed());
    } catch (const LayoutError&) {
      // Column labels given for a file that holds none: the file is the fault.
      bool labels = false;
      try {
        static const std::regex kDescriptor(
            "[0-9]*[IFEDAifeda][0-9]+(\\.[0-9]+)?|[0-9]*[Xx]|/|'.*'|[0-9]*\\(.*|.*\\)");
        for (const std::string& w : column_labels(format_).labels)
          if (!std::regex_match(w, kDescriptor)) labels = true;
      } catch (const HklError&) {
      }
      if (labels)
        fail_("reading", empty ? "the file is empty, not an MTZ or mmCIF file"
                               : "not an MTZ or mmCIF file, but the reading layout names "
                                 "columns");
      fail_(kLayout, {});
    }
    int need = with_phase ? 6 : 5;
    int seen = 0;
    for (const LayoutItem& it : layout_->items()) {
      if (!it.is_data()) continue;
      if (seen < 3 && it.kind != LayoutItem::kInt) fail_(kLayout, {});
      if (++seen == need) break;
    }
    if (seen < need) fail_(kLayout, {});
    rewind();
  }

  void rewind() {
    row_ = 0;
    if (table_) return;
    file_->clear();
    file_->seekg(0);
    reader_ = std::make_unique<RecordReader>(*file_);
  }

  // False at the end of the file.
  bool next(int& h, int& k, int& l, float& f, float& sig, float& phi, bool want_phase) {
    h = k = l = 0;
    f = sig = phi = 0.0f;
    if (table_) {
      if (row_ >= table_->rows.size()) return false;
      const HklRow& r = table_->rows[row_++];
      h = r.h;
      k = r.k;
      l = r.l;
      f = r.f;
      sig = r.sig;
      if (want_phase) phi = r.phi;
      too_large(h, k, l, f);
      return true;
    }
    std::vector<Target> t{h, k, l, f, sig};
    if (want_phase) t.emplace_back(phi);
    ReadStatus st = read_records(*reader_, *layout_, t);
    if (st == ReadStatus::kEnd) return false;
    if (st == ReadStatus::kError) fail_("reading", {});
    too_large(h, k, l, f);
    return true;
  }

  // An amplitude whose square overflows the sums of the rotation function: no data
  // reduction gives one, so the file is damaged or not in the layout given.
  void too_large(int h, int k, int l, float f) const {
    if (std::isfinite(f) && std::fabs(f) <= kMaxAmplitude) return;
    fail_("reading", "F value too large (" + format_exp(static_cast<double>(f), 10, 4) +
                         ") for reflection " + std::to_string(h) + " " + std::to_string(k) + " " +
                         std::to_string(l));
  }
  static constexpr float kMaxAmplitude = 1.0e9f;

  const std::string& name() const { return name_; }
  // The reading layout, or the columns read from a structured file.
  const std::string& format() const { return format_; }
  // The column read as F holds intensities (an MTZ or mmCIF intensity column).
  const HklTable* table() const { return table_ ? &*table_ : nullptr; }

 private:
  std::string name_;
  std::string format_;
  std::optional<HklTable> table_;
  std::size_t row_ = 0;
  Fail fail_;
  std::unique_ptr<std::istringstream> file_;
  std::unique_ptr<RecordReader> reader_;
  std::optional<Layout> layout_;
};

// The smallest and largest h, k, l seen, widened by one reflection.
void widen_index_range(Acryst& a, int h, int k, int l) {
  const int idx[3] = {h, k, l};
  for (int c = 0; c < 3; ++c) {
    a.hklmin[c] = std::min(a.hklmin[c], idx[c]);
    a.hklmax[c] = std::max(a.hklmax[c], idx[c]);
  }
}

struct Counts {
  int total = 0;
  int rejected[5] = {};
  int accepted = 0;
};

void report_rejections(RunContext& run, const Counts& c, const Screen& sc) {
  put(run.prt(), "(5X,'After Reading Through the Reflection File --',/,/)");
  put(run.prt(), "(9X,I9,' reflections total were read in')", c.total);
  put(run.prt(),
      "(9X,I9,' reflections were rejected for being outside ','the resolution range ',F5.2,' -',F5.2,' Angstroms')",
      c.rejected[kResolution], run.acryst.reslow, run.acryst.reshig);
  put(run.prt(), "(9X,I9,' reflections were rejected for F(input) < ',F5.2,' * Sigma(input)')",
      c.rejected[kSigma], sc.sigcut);
  put(run.prt(), "(9X,I9,' reflections were rejected for F(input) < ',F8.2)", c.rejected[kFmin],
      sc.fmincu);
  if (sc.fmaxcu > 0.0f)
    put(run.prt(), "(9X,I9,' reflections were rejected for F(input) > ',F8.2)", c.rejected[kFmax],
        sc.fmaxcu);
}

// One reading of a file, for the results file.
void note_read(RunContext& run, const std::string& crystal, const ReflectionFile& file,
               const Counts& c, int accepted) {
  run.results.reads.push_back(ReflectionRead{
      crystal, run.results.stage, file.name(), file.format(), c.total, c.rejected[kResolution],
      c.rejected[kSigma], c.rejected[kFmin], c.rejected[kFmax], accepted, std::nullopt});
}

Screen screen_for(const RunContext& run, float sigcut, float fmincu, float fmaxcu, float fpower,
                  int cell) {
  const float lo = run.acryst.reslow, hi = run.acryst.reshig;
  // A reflection exactly on a limit is accepted: allow for the rounding of 1/d^2 in
  // single precision (a few units in the last place).
  const float tol = 4.0e-6f;
  return Screen{sigcut,
                fmincu,
                fmaxcu,
                fpower,
                1.0f / (lo * lo) * (1.0f - tol),
                1.0f / (hi * hi) * (1.0f + tol),
                cell};
}

// The messages of a structured file's columns, one set per reader.
struct ColumnTexts {
  const char* prefix;
  const char* no_column;
  const char* wrong_type;
  const char* as_they_are;
  const char* powered;
  const char* no_sigma;
};

// clang-format off
const ColumnTexts kFobsinColumns{
    " FOBSIN> ",
    "(/,' FOBSIN> *Fatal* ','No column ',A,' in ',A,' crystal ','reflection file ',A,/,A,/,' PROGRAM ABORT')",
    "(/,' FOBSIN> *Fatal* ','Column ',A,' of ',A,' crystal ','reflection file ',A,' holds ',A,', not ',A,/,' PROGRAM ABORT')",
    "(' FOBSIN> ','Column ',A,' holds intensities, ','taken as they are')",
    "(' FOBSIN> *Warning* ','Column ',A,' holds intensities, ','raised to the power ',F5.2,' (a power of 1 takes them as they are)')",
    "(' FOBSIN> ','No sigma column for ',A,' : every sigma of crystal ',A,' is taken as 1, ','the sigma cut-off is off')"};
const ColumnTexts kBobsinColumns{
    " BOBSIN> ",
    "(/,' BOBSIN> *Fatal* ','No column ',A,' in ',A,' crystal ','reflection file ',A,/,A,/,' PROGRAM ABORT')",
    "(/,' BOBSIN> *Fatal* ','Column ',A,' of ',A,' crystal ','reflection file ',A,' holds ',A,', not ',A,/,' PROGRAM ABORT')",
    "(' BOBSIN> ','Column ',A,' holds intensities, ','taken as they are')",
    "(' BOBSIN> *Warning* ','Column ',A,' holds intensities, ','raised to the power ',F5.2,' (a power of 1 takes them as they are)')",
    "(' BOBSIN> ','No sigma column for ',A,' : every sigma of crystal ',A,' is taken as 1, ','the sigma cut-off is off')"};
const ColumnTexts kCobsinColumns{
    " COBSIN> ",
    "(/,' COBSIN> *Fatal* ','No column ',A,' in ',A,' crystal ','reflection file ',A,/,A,/,' PROGRAM ABORT')",
    "(/,' COBSIN> *Fatal* ','Column ',A,' of ',A,' crystal ','reflection file ',A,' holds ',A,', not ',A,/,' PROGRAM ABORT')",
    "(' COBSIN> ','Column ',A,' holds intensities, ','taken as they are')",
    "(' COBSIN> *Warning* ','Column ',A,' holds intensities, ','raised to the power ',F5.2,' (a power of 1 takes them as they are)')",
    "(' COBSIN> ','No sigma column for ',A,' : every sigma of crystal ',A,' is taken as 1, ','the sigma cut-off is off')"};
// clang-format on

// The columns of a file, folded into lines of the log after the reader's prefix.
std::string present_columns(const ColumnTexts& tx, const std::vector<std::string>& present) {
  std::string out = std::string(tx.prefix) + "Columns of the file:";
  std::size_t width = out.size();
  for (std::size_t i = 0; i < present.size(); ++i) {
    std::string item = " " + present[i] + (i + 1 < present.size() ? "," : "");
    if (width + item.size() > 100 && width > std::string_view(tx.prefix).size() + 2) {
      out += "\n" + std::string(tx.prefix) + "  ";
      width = std::string_view(tx.prefix).size() + 2;
    }
    out += item;
    width += item.size();
  }
  return out;
}

// The column failure of a reader: a fatal message naming the column and the file.
ReflectionFile::ColumnFail column_failure(RunContext& run, const ColumnTexts& tx,
                                          const std::string& letter, const std::string& name) {
  return [&run, &tx, letter, name](const HklError& e) {
    if (e.kind == HklError::kWrongType)
      fatal(run, tx.wrong_type, e.label, letter, name, e.found, e.wanted);
    fatal(run, tx.no_column, e.label, letter, name, present_columns(tx, e.present));
  };
}

// Says on the log that the values read as F are intensities, and what the power makes
// of them.
void note_intensities(RunContext& run, const ColumnTexts& tx, const HklTable* table, float power) {
  if (!table || !table->intensities) return;
  if (power == 1.0f)
    put(run.log(), tx.as_they_are, table->value_label);
  else
    put(run.log(), tx.powered, table->value_label, power);
}

// Values without a sigma: every sigma is 1, and the sigma cut-off, which would then
// reject by the size of F alone, is off.
void note_no_sigma(RunContext& run, const ColumnTexts& tx, const HklTable* table,
                   const std::string& letter, Screen& sc) {
  if (!table || !table->no_sigma) return;
  sc.sigma_test = false;
  put(run.log(), tx.no_sigma, table->value_label, letter);
}

// The failure of fobsin's file, naming the crystal and the file.
ReflectionFail fobsin_failure(RunContext& run, const std::string& letter, const std::string& name) {
  return [&run, letter, name](const char* what, const std::string& why) {
    if (!why.empty())
      fatal(
          run,
          "(/,' FOBSIN> *Fatal* ','Error ',2A,' crystal ','reflection file ',A,/,' FOBSIN> ',A,/,' PROGRAM ABORT')",
          std::string(what) + " ", letter, name, why);
    fatal(run,
          "(/,' FOBSIN> *Fatal* ','Error ',2A,' crystal ','reflection file ',A,/,' PROGRAM ABORT')",
          std::string(what) + " ", letter, name);
  };
}

std::string fobsin_letter(int which) { return which == 1 ? "A" : "B"; }

}  // namespace

void fobsin(RunContext& run, int which, void (*coefficients)(RunContext&, int)) {
  const std::string name = file_name_of(which == 1 ? run.acryst.obsfil : run.bcryst.obsfil);
  const std::unique_ptr<std::istream> in =
      open_reflections(run_file(run, name), fobsin_failure(run, fobsin_letter(which), name));
  fobsin(run, which, *in, name, coefficients);
}

void fobsin(RunContext& run, int which, std::istream& in, const std::string& name,
            void (*coefficients)(RunContext&, int)) {
  const std::string letter = fobsin_letter(which);
  const bool phases = phase_mode(run);
  Screen sc = which == 1 ? screen_for(run, run.acryst.sigcut, run.acryst.fmincu, run.acryst.fmaxcu,
                                      run.acryst.fpower, 1)
                         : screen_for(run, run.bcryst.sigcut, run.bcryst.fmincu, run.bcryst.fmaxcu,
                                      run.bcryst.fpower, 2);
  const Text<72>& layout = which == 1 ? run.acryst.obsfmt : run.bcryst.obsfmt;
  ReflectionFile file(in, name, layout, phases, fobsin_failure(run, letter, name),
                      column_failure(run, kFobsinColumns, letter, name));
  note_intensities(run, kFobsinColumns, file.table(), sc.fpower);
  note_no_sigma(run, kFobsinColumns, file.table(), letter, sc);

  Dshell& d = run.dshell;
  for (int j = 0; j < kMaxShl; ++j) {
    d.nrshel[j] = 0;
    d.avshel[j] = 0.0f;
  }
  // The list's counts, index range and average. Crystal B's list read for its
  // coefficients, after A's and into the same list, keeps its own: A's stay A's.
  Acryst b_counts = run.acryst;
  Acryst& a = which == 2 && coefficients ? b_counts : run.acryst;
  for (int c = 0; c < 3; ++c) {
    a.hklmin[c] = 999;
    a.hklmax[c] = -999;
  }
  a.nrefa = 0;

  // First pass: screen and count; the index range counts every accepted record as read.
  Counts cnt;
  int h, k, l;
  float f, sig, phi;
  while (file.next(h, k, l, f, sig, phi, false)) {
    ++cnt.total;
    Verdict v = screen(run, sc, h, k, l, f, sig);
    if (v != kAccept) {
      ++cnt.rejected[v];
      continue;
    }
    ++a.nrefa;
    widen_index_range(a, h, k, l);
  }
  file.rewind();
  nupage(run);
  put(run.prt(), "(5X,'Reading Reflection Data for Crystal ',A,/,/)", letter);
  if (phases) {
    put(run.prt(),
        "(10X,'Reading from reflection file           -- ',A,/,/,10X,'Reading format (h, k, l, F, sig, phi)  -- ',A,/,/)",
        file.name(), file.format());
  } else {
    put(run.prt(),
        "(10X,'Reading from reflection file           -- ',A,/,/,10X,'Reading format (h, k, l, F, sig     )  -- ',A,/,/)",
        file.name(), file.format());
  }
  report_rejections(run, cnt, sc);
  note_read(run, letter, file, cnt, a.nrefa);
  put(run.prt(),
      "(/,9X,I9,' reflections are available for calculation ','after all the above rejections')",
      a.nrefa);
  cmplet(run, a.nrefa, which);
  put(run.log(), "(' FOBSIN> ','Number of ',A,' crystal reflections ',I8)", letter, a.nrefa);
  if (a.nrefa <= 0)
    fatal(run,
          "(/,' FOBSIN> *Fatal* ','No reflections available for ','crystal ',A,/,' PROGRAM ABORT')",
          letter);
  if (a.nrefa > kMaxRef)
    fatal(
        run,
        "(/,' FOBSIN> *Fatal* ','Number of reflections exceeds ','the maximum [',I9,']',/,' PROGRAM ABORT')",
        kMaxRef);
  put(run.prt(), "(19X,'Minimum and Maximum H, K, L indices ',3I4,2X,3I4)", a.hklmin[0],
      a.hklmin[1], a.hklmin[2], a.hklmax[0], a.hklmax[1], a.hklmax[2]);
  put(run.prt(),
      "(/,/,5X,'Intensity data for crystal ',A,' is ','calculated as Ihkl = Fhkl(input) **',F5.2)",
      letter, sc.fpower);

  // Second pass: store the accepted reflections (amplitudes in the phase modes).
  const float power = phases ? 0.5f * sc.fpower : sc.fpower;
  Memory& m = run.memory;
  m.ipak.clear();
  m.fa.clear();
  m.pha.clear();
  a.nrefa = 0;
  RepeatCounter repeats(run, which);
  while (file.next(h, k, l, f, sig, phi, phases)) {
    if (phases && l < 0) phi = -phi;
    if (screen(run, sc, h, k, l, f, sig) != kAccept) continue;
    repeats.add(h, k, l, f, sig);
    // The file may have changed since the first pass: the capacity holds regardless.
    if (++a.nrefa > kMaxRef)
      fatal(
          run,
          "(/,' FOBSIN> *Fatal* ','Number of reflections exceeds ','the maximum [',I9,']',/,' PROGRAM ABORT')",
          kMaxRef);
    int hkl[3] = {h, k, l};
    int packed = 0;
    pakhkl(run, hkl, packed);
    m.ipak.push_back(packed);
    m.fa.push_back(intensity(f, power));
    if (phases) m.pha.push_back(phi);
  }
  if (a.nrefa <= 0)
    fatal(run,
          "(/,' FOBSIN> *Fatal* ','No reflections available for ','crystal ',A,/,' PROGRAM ABORT')",
          letter);
  repeats.report("FOBSIN");

  // Shell statistics of the stored list, kept for the large terms and the origin removal.
  ShellSums sums;
  int idx[3];
  for (std::size_t i = 0; i < m.ipak.size(); ++i) {
    unpack_hkl(m.ipak[i], idx);
    sums.add(run, idx[0], idx[1], idx[2], m.fa[i], which);
  }
  const ShellStats st = sums.stats();
  for (int j = 0; j < kMaxShl; ++j) {
    d.nrshel[j] = st.count[j];
    d.avshel[j] = st.avg[j];
  }
  a.avgint = st.overall;
  write_shell_table(run, "(/,/,5X,'Dividing the Reflections Into ',I2,' Shells',/)", st);

  if (which == 2) run.bcryst.nrefb = a.nrefa;
  if (run.cntrol.lfast) {
    nupage(run);
    gtnbig(run, which);
    if (coefficients) coefficients(run, which);
  }
}

namespace {

// The texts of bobsin and cobsin, which read the large terms of crystal B and of
// crystal C in the same way.
struct LargeTermTexts {
  const char* open_error;
  const char* title;
  const char* no_reflections;
  const char* reflections_log;
  const char* power;
  const char* cut;
  const char* too_many;
  const char* terms_log;
  const char* share;
};

// clang-format off
const LargeTermTexts kBobsinTexts{
    "(/,' BOBSIN> *Fatal* ','Error ',A,' reflection file ',A,/,' PROGRAM ABORT')",
    "(5X,'Reading Reflection Data for Crystal B ',/,/)",
    "(/,' BOBSIN> *Fatal* ','No reflections available from ','crystal B',/,' PROGRAM ABORT')",
    "(' BOBSIN> ','Number of B crystal reflections ',I8)",
    "(/,5X,'Intensity of crystal B is calculated as ',' Ihkl = Fhkl(input) ** ',F4.2)",
    "(/,5X,'Reflections with I > ',F5.2,' * I(average) ','will be saved as the large terms for crystal B')",
    "(/,' BOBSIN> *Fatal* ','NBIG [',I9,'] is zero or ','greater ','than MAXBIG [',I9,']',/,' PROGRAM ABORT')",
    "(' BOBSIN> ','Number of B crystal large terms ',I8)",
    "(5X,'This accounts for about',F6.2,'% of the ','available data of crystal B')"};

const LargeTermTexts kCobsinTexts{
    "(/,' COBSIN> *Fatal* ','Error ',A,' reflection file ',A,/,' PROGRAM ABORT')",
    "(5X,'Reading Reflection Data for Crystal C ',/,/)",
    "(/,' COBSIN> *Fatal* ','No reflections available from ','crystal C',/,' PROGRAM ABORT')",
    "(' COBSIN> ','Number of C crystal reflections ',I8)",
    "(/,5X,'Intensity of crystal C is calculated as ',' Ihkl = Fhkl(input) ** ',F4.2)",
    "(/,5X,'Reflections with I > ',F5.2,' * I(average) ','will be saved as the large terms for crystal C')",
    "(/,' COBSIN> *Fatal* ','nbigc [',I9,'] is zero or ','greater ','than MAXBIG [',I9,']',/,' PROGRAM ABORT')",
    "(' COBSIN> ','Number of C crystal large terms ',I8)",
    "(5X,'This accounts for about',F6.2,'% of the ','available data of crystal C')"};
// clang-format on

// Where the large terms of one crystal go: crystal B's also set the index range of
// the search (the packing of the expanded table) and may carry phases.
struct LargeTermTarget {
  const LargeTermTexts& texts;
  const ColumnTexts* columns;  // the messages about a structured file's columns
  int cell;                    // crystal number: 2 B, 3 C
  bool index_range;            // widen acryst's index range by each kept term
  bool phases;                 // read and keep a phase
  std::vector<BigTerm>& list;  // the large terms
  int& nbig;                   // their count
  float& avgint;               // their average intensity
  float cutoff;                // kept: stronger than cutoff times their shell's average
};

// The failure of a large-term reader's file, naming the file.
ReflectionFail large_term_failure(RunContext& run, const LargeTermTexts& tx,
                                  const std::string& name) {
  return [&run, &tx, name](const char* what, const std::string& why) {
    if (!why.empty()) {
      // The same message with the reason on a line of its own.
      std::string with_why = tx.open_error;
      const std::string tail = ",/,' PROGRAM ABORT')";
      with_why.replace(with_why.rfind(tail), tail.size(),
                       ",/,' " + with_why.substr(with_why.find('\'') + 2, 6) + "> ',A" + tail);
      fatal(run, with_why, what, name, why);
    }
    fatal(run, tx.open_error, what, name);
  };
}

void read_large_terms(RunContext& run, const LargeTermTarget& r, std::istream& in,
                      const std::string& name, const Text<72>& layout, Screen sc) {
  const LargeTermTexts& tx = r.texts;
  ReflectionFile file(in, name, layout, r.phases, large_term_failure(run, tx, name),
                      column_failure(run, *r.columns, r.cell == 2 ? "B" : "C", name));
  note_intensities(run, *r.columns, file.table(), sc.fpower);
  note_no_sigma(run, *r.columns, file.table(), r.cell == 2 ? "B" : "C", sc);
  Acryst& a = run.acryst;
  if (r.index_range) {
    for (int c = 0; c < 3; ++c) {
      a.hklmin[c] = 9999;
      a.hklmax[c] = -999;
    }
  }
  const float power = r.phases ? 0.5f * sc.fpower : sc.fpower;

  // First pass: shell averages of the accepted intensities, kept locally.
  Counts cnt;
  int h, k, l;
  float f, sig, phi;
  ShellSums accepted;
  RepeatCounter repeats(run, r.cell);
  while (file.next(h, k, l, f, sig, phi, false)) {
    ++cnt.total;
    Verdict v = screen(run, sc, h, k, l, f, sig);
    if (v != kAccept) {
      ++cnt.rejected[v];
      continue;
    }
    ++cnt.accepted;
    repeats.add(h, k, l, f, sig);
    accepted.add(run, h, k, l, intensity(f, power), r.cell);
  }
  file.rewind();
  nupage(run);
  put(run.prt(), tx.title);
  if (r.phases)
    put(run.prt(),
        "(10X,'Reading from reflection file      -- ',A,/,/,10X,'Reading format (h, k, l, F, sig, phi)  -- ',A,/,/)",
        file.name(), file.format());
  else
    put(run.prt(),
        "(10X,'Reading from reflection file      -- ',A,/,/,10X,'Reading format (h, k, l, F, sig)  -- ',A,/,/)",
        file.name(), file.format());
  report_rejections(run, cnt, sc);
  note_read(run, r.cell == 2 ? "B" : "C", file, cnt, cnt.accepted);
  if (cnt.accepted == 0) fatal(run, tx.no_reflections);
  put(run.prt(),
      "(/,9X,I9,' reflections are available for calculation ','after all the above rejections')",
      cnt.accepted);
  put(run.log(), tx.reflections_log, cnt.accepted);
  repeats.report(r.cell == 2 ? "BOBSIN" : "COBSIN");
  cmplet(run, cnt.accepted, r.cell);
  const ShellStats first = accepted.stats();
  const float* avg = first.avg;
  if (r.cell == 2) std::copy(avg, avg + kMaxShl, run.dshell.avshlb);
  std::vector<BigTerm>& list = r.list;
  list.clear();
  r.nbig = 0;
  put(run.prt(), tx.power, sc.fpower);
  put(run.prt(), tx.cut, r.cutoff);
  auto too_many = [&](long long n) { fatal(run, tx.too_many, n, kMaxBig); };

  // Second pass: keep the terms stronger than the cut-off times their shell's average.
  while (file.next(h, k, l, f, sig, phi, r.phases)) {
    if (l < 0) {
      h = -h;
      k = -k;
      l = -l;
      phi = -phi;
    }
    if (screen(run, sc, h, k, l, f, sig) != kAccept) continue;
    float inten = intensity(f, power);
    int j = shell_of(run, s2_of(run, h, k, l, r.cell));
    if (!(inten > r.cutoff * avg[j - 1])) continue;
    if (static_cast<int>(list.size()) >= kMaxBig) too_many(static_cast<long long>(list.size()) + 1);
    if (r.index_range) widen_index_range(a, h, k, l);
    list.push_back(BigTerm{h, k, l, inten, r.phases ? phi : 0.0f});
  }
  sort_large_terms(list);
  const int nbig = static_cast<int>(list.size());
  r.nbig = nbig;
  run.results.reads.back().large_terms = nbig;
  if (nbig == 0) too_many(0);
  put(run.prt(), "(/,I9,' strong reflections will be used in the ','calculation')", nbig);
  const float pct = 100.0f * static_cast<float>(nbig) / static_cast<float>(cnt.accepted);
  put(run.log(), tx.terms_log, nbig);
  put(run.prt(), tx.share, pct);
  ShellSums sums;
  for (const BigTerm& t : list) sums.add(run, t.h, t.k, t.l, t.f, r.cell);
  const ShellStats st = sums.stats();
  r.avgint = st.overall;
  write_shell_table(run, "(/,/,5X,'Dividing the Large Terms Into ',I2,' Shells',/)", st);
  if (r.index_range)
    put(run.prt(), "(/,12X,'Minimum and maximum indices ',3(2I4,4X),/)", a.hklmin[0], a.hklmax[0],
        a.hklmin[1], a.hklmax[1], a.hklmin[2], a.hklmax[2]);
}

}  // namespace

void bobsin(RunContext& run) { bobsin(run, run.slimtz.bigcut); }

void bobsin(RunContext& run, float cutoff) {
  const std::string name = file_name_of(run.bcryst.obsfil);
  const std::unique_ptr<std::istream> in =
      open_reflections(run_file(run, name), large_term_failure(run, kBobsinTexts, name));
  bobsin(run, *in, name, cutoff);
}

void bobsin(RunContext& run, std::istream& in, const std::string& name, float cutoff) {
  Bcryst& b = run.bcryst;
  Screen sc = screen_for(run, b.sigcut, b.fmincu, b.fmaxcu, b.fpower, 2);
  read_large_terms(run,
                   LargeTermTarget{kBobsinTexts, &kBobsinColumns, 2, true, phase_mode(run),
                                   run.memory.bigb, b.nbig, b.avgint, cutoff},
                   in, name, b.obsfmt, sc);
}

void cobsin(RunContext& run) {
  const std::string name = file_name_of(run.ccryst.obsfil);
  const std::unique_ptr<std::istream> in =
      open_reflections(run_file(run, name), large_term_failure(run, kCobsinTexts, name));
  cobsin(run, *in, name);
}

void cobsin(RunContext& run, std::istream& in, const std::string& name) {
  Ccryst& c = run.ccryst;
  Screen sc = screen_for(run, c.sigcut, c.fmincu, c.fmaxcu, c.fpower, 3);
  read_large_terms(run,
                   LargeTermTarget{kCobsinTexts, &kCobsinColumns, 3, false, false, run.memory.bigc,
                                   c.nbigc, c.avgint, run.slimtz.bigcut},
                   in, name, c.obsfmt, sc);
}

void copy_a_to_b(RunContext& run) {
  // The cell and everything derived from it.
  Celdim& cd = run.celdim;
  for (int i = 0; i < 6; ++i) {
    cd.cell[1][i] = cd.cell[0][i];
    cd.dmetr[1][i] = cd.dmetr[0][i];
    cd.rmetr[1][i] = cd.rmetr[0][i];
  }
  recell(run, 2);  // B's volume
  for (int i = 0; i < 6; ++i) cd.rcell[1][i] = cd.rcell[0][i];
  gtomdm(run, 2);
  // The symmetry operators.
  Spgcym& sp = run.spgcym;
  sp.nsym(2) = sp.nsym(1);
  sp.spgnam(2) = sp.spgnam(1);
  sp.nspg(2) = sp.nspg(1);
  for (int n = 0; n < kMaxSym; ++n) {
    for (int i = 0; i < 3; ++i) {
      sp.symt[1][n][i] = sp.symt[0][n][i];
      for (int k = 0; k < 3; ++k) sp.symr[1][n][i][k] = sp.symr[0][n][i][k];
    }
  }
}

void gtself(RunContext& run) {
  nupage(run);
  put(run.prt(),
      "(5X,'Local Symmetry Search (Self Search) -- ',/,/,10X,'Setting the cell parameters and symmetry ','operations of crystal B to be the same as crystal A')");
  copy_a_to_b(run);
  if (!run.cntrol.lfast && (run.cntrol.laobs || run.fitfit.afitfg)) gtnbig(run, 2);
}

}  // namespace zent

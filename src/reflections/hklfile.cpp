#include "reflections/hklfile.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>

#include "driver/core/input_file.h"
#include "driver/core/layout.h"
#include "reflections/hklgemmi.h"

namespace zent {

namespace {

constexpr std::size_t kRecord = 80;  // an MTZ header record
constexpr int kMissingIndex = INT_MIN;

// The kinds of column the readers care about.
enum class Kind { kIndex, kAmplitude, kIntensity, kSigma, kPhase, kOther, kUnknown };

const char* kind_name(Kind k) {
  switch (k) {
    case Kind::kIndex:
      return "Miller indices";
    case Kind::kAmplitude:
      return "amplitudes";
    case Kind::kIntensity:
      return "intensities";
    case Kind::kSigma:
      return "standard deviations";
    case Kind::kPhase:
      return "phases";
    default:
      return "other values";
  }
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The MTZ column types: H index, F amplitude, G F(+) or F(-), J intensity, K I(+) or
// I(-), Q and L their standard deviations, P phase.
Kind mtz_kind(char type) {
  switch (type) {
    case 'H':
      return Kind::kIndex;
    case 'F':
    case 'G':
      return Kind::kAmplitude;
    case 'J':
    case 'K':
      return Kind::kIntensity;
    case 'Q':
    case 'L':
      return Kind::kSigma;
    case 'P':
      return Kind::kPhase;
    default:
      return Kind::kOther;
  }
}

// The _refln items of the mmCIF dictionary by what they hold; items it does not know
// are taken for whatever the user names them.
Kind cif_kind(std::string_view item) {
  const std::string t = lower(item);
  static const char* const kAmplitudes[] = {"f_meas_au",   "f_meas",       "f_calc",  "f_calc_au",
                                            "pdbx_f_plus", "pdbx_f_minus", "pdbx_fwt"};
  static const char* const kIntensities[] = {"intensity_meas", "intensity_calc", "f_squared_meas",
                                             "f_squared_calc", "pdbx_i_plus",    "pdbx_i_minus"};
  static const char* const kPhases[] = {"phase_meas", "phase_calc", "pdbx_phwt", "pdbx_delphwt"};
  if (t == "index_h" || t == "index_k" || t == "index_l") return Kind::kIndex;
  if (t.find("sigma") != std::string::npos) return Kind::kSigma;
  for (const char* n : kAmplitudes)
    if (t == n) return Kind::kAmplitude;
  for (const char* n : kIntensities)
    if (t == n) return Kind::kIntensity;
  for (const char* n : kPhases)
    if (t == n) return Kind::kPhase;
  return Kind::kUnknown;
}

// One column of a structured file: its label as the file gives it, its kind and its
// values by row (NaN where the file has none).
struct Column {
  std::string label;
  Kind kind;
  char type = 0;  // the MTZ column type, 0 for an mmCIF item
};

// The columns and rows of either format, before the choice of columns.
struct Table {
  std::vector<Column> columns;
  std::size_t nrows = 0;
  int hkl[3] = {-1, -1, -1};
  // The value of a column in a row; nullopt when the file marks it missing. Throws
  // HklError when the file holds something that is not a number.
  std::function<std::optional<double>(std::size_t row, std::size_t col)> value;
  bool mtz = false;
};

[[noreturn]] void unreadable(std::string why = {}) {
  throw HklError{HklError::kUnreadable, {}, {}, {}, {}, std::move(why)};
}

// ---------------------------------------------------------------------------
// MTZ

std::int32_t word_at(const std::string& b, std::size_t pos, bool swap) {
  std::uint32_t w;
  std::memcpy(&w, b.data() + pos, 4);
  if (swap) w = ((w & 0xffu) << 24) | ((w & 0xff00u) << 8) | ((w >> 8) & 0xff00u) | (w >> 24);
  return static_cast<std::int32_t>(w);
}

// The words of a header record after its keyword.
std::vector<std::string_view> words_of(std::string_view rec) {
  std::vector<std::string_view> w;
  std::size_t p = rec.find(' ');
  while (p < rec.size()) {
    const std::size_t b = rec.find_first_not_of(' ', p);
    if (b == std::string_view::npos) break;
    const std::size_t e = std::min(rec.find(' ', b), rec.size());
    w.push_back(rec.substr(b, e - b));
    p = e;
  }
  return w;
}

// The integer fields of a header record (by its keyword) hold at most nine digits, so
// that no count can overflow when it is read.
bool short_numbers(std::string_view key, const std::vector<std::string_view>& w) {
  std::vector<std::size_t> at;
  if (key == "ncol") at = {0, 1, 2};
  if (key == "symi") at = {0, 1, 3};
  if (key == "ndif" || key == "proj" || key == "crys" || key == "data" || key == "dcel" ||
      key == "dwav")
    at = {0};
  if (key == "colu") at = {4};
  if (key == "sort") at = {0, 1, 2, 3, 4};
  for (std::size_t i : at) {
    if (i >= w.size()) continue;
    std::string_view t = w[i];
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) t.remove_prefix(1);
    std::size_t digits = 0;
    while (digits < t.size() && std::isdigit(static_cast<unsigned char>(t[digits]))) ++digits;
    if (digits > 9) return false;
  }
  return true;
}

long field(const std::vector<std::string_view>& w, std::size_t n) {
  long v = 0;
  if (n < w.size()) std::from_chars(w[n].data(), w[n].data() + w[n].size(), v);
  return v;
}

// The header records are checked before they are parsed: printable text, no number
// long enough to overflow, and counts that the file's size can hold. A damaged or
// hostile file is refused here rather than asking for gigabytes.
std::size_t checked_mtz_header(const std::string& b) {
  if (b.size() < kRecord + 20) unreadable("not an MTZ file (too short)");
  const bool little = (static_cast<unsigned char>(b[9]) >> 4) == 4;  // integer format
  const bool swap = little != (std::endian::native == std::endian::little);
  long long offset = word_at(b, 4, swap);
  if (offset == -1) unreadable();  // 8-byte offsets: no file of this program's size needs them
  const long long pos = 4 * (offset - 1);
  if (pos < static_cast<long long>(kRecord) || pos >= static_cast<long long>(b.size()))
    unreadable();
  const std::size_t head = static_cast<std::size_t>(pos);
  bool end = false;
  long long data = 0;  // bytes of reflection data the last NCOL record announces
  for (std::size_t p = head; p + kRecord <= b.size(); p += kRecord) {
    std::string_view rec(b.data() + p, kRecord);
    for (char c : rec)
      if (c < 0x20 || c > 0x7e) unreadable();
    const std::string key = lower(rec.substr(0, 4));
    const std::vector<std::string_view> w = words_of(rec);
    if (!short_numbers(key, w)) unreadable();
    if (key == "ncol") {
      // The counts as the MTZ parser reads them: one after the other from the end of the
      // keyword, each where the last one stopped. A stray character after a count would
      // make it read the following counts as 0 where the words above read numbers, so a
      // record that the two would read differently is refused.
      long counts[3] = {0, 0, 0};
      std::size_t q = std::min(rec.find(' '), rec.size());
      for (long& v : counts) {
        while (q < rec.size() && rec[q] == ' ') ++q;
        const std::size_t start = q;
        if (q < rec.size() && (rec[q] == '-' || rec[q] == '+')) ++q;
        while (q < rec.size() && std::isdigit(static_cast<unsigned char>(rec[q]))) ++q;
        if (q < rec.size() && rec[q] != ' ') unreadable();
        std::from_chars(rec.data() + start + (start < q && rec[start] == '+' ? 1 : 0),
                        rec.data() + q, v);
      }
      const long ncol = counts[0], nref = counts[1], nbatch = counts[2];
      const long long need = static_cast<long long>(ncol) * nref * 4;
      if (ncol < 0 || nref < 0 || nbatch < 0 || need > pos - static_cast<long long>(kRecord) ||
          nbatch > static_cast<long>(b.size() / (3 * kRecord)))
        unreadable();
      data = need;
    } else if (key == "symi") {
      if (field(w, 0) < 0 || field(w, 0) > 192) unreadable();
    } else if (key == "ndif") {
      if (field(w, 0) < 0 || field(w, 0) > static_cast<long>(b.size() / kRecord)) unreadable();
    }
    if (key.substr(0, 3) == "end") {
      end = true;
      break;
    }
  }
  // A file without reflections (or without its NCOL record) holds nothing to read.
  if (!end || data == 0) unreadable();
  return head;
}

Table mtz_table(const std::string& b, std::shared_ptr<void>& keep) {
  checked_mtz_header(b);
  GemmiColumns g = gemmi_mtz_columns(b);
  keep = g.keep;
  Table t;
  t.mtz = true;
  for (std::size_t i = 0; i < g.labels.size(); ++i)
    t.columns.push_back({g.labels[i], mtz_kind(g.mtz_types[i]), g.mtz_types[i]});
  t.nrows = g.nrows;
  if (t.columns.size() < 3) unreadable();
  for (int i = 0; i < 3; ++i) {
    if (t.columns[static_cast<std::size_t>(i)].kind != Kind::kIndex) unreadable();
    t.hkl[i] = i;
  }
  t.value = std::move(g.value);
  return t;
}

// ---------------------------------------------------------------------------
// mmCIF

Table cif_table(const std::string& b, std::shared_ptr<void>& keep) {
  GemmiColumns g = gemmi_refln_columns(b);
  keep = g.keep;
  Table t;
  for (const std::string& item : g.labels) t.columns.push_back({item, cif_kind(item)});
  for (std::size_t i = 0; i < t.columns.size(); ++i) {
    const std::string l = lower(t.columns[i].label);
    if (l == "index_h") t.hkl[0] = static_cast<int>(i);
    if (l == "index_k") t.hkl[1] = static_cast<int>(i);
    if (l == "index_l") t.hkl[2] = static_cast<int>(i);
  }
  if (t.hkl[0] < 0 || t.hkl[1] < 0 || t.hkl[2] < 0) unreadable();
  t.nrows = g.nrows;
  t.value = std::move(g.value);
  return t;
}

// ---------------------------------------------------------------------------
// The choice of columns

std::optional<std::size_t> find_label(const Table& t, const std::string& label) {
  for (std::size_t i = 0; i < t.columns.size(); ++i)
    if (t.columns[i].label == label) return i;
  // mmCIF item names are not case-sensitive, and may be given with their category.
  std::string want = lower(label);
  if (!t.mtz && want.rfind("_refln.", 0) == 0) want = want.substr(7);
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < t.columns.size(); ++i) {
    if (lower(t.columns[i].label) != want) continue;
    if (found) return std::nullopt;  // ambiguous without its case
    found = i;
  }
  return found;
}

// The file's columns with their types, for the message about a column that is not there.
std::vector<std::string> present(const Table& t) {
  std::vector<std::string> out;
  for (const Column& c : t.columns) {
    std::string type = kind_name(c.kind);
    if (c.type) type = std::string(1, c.type) + ", " + type;
    out.push_back(c.label + " (" + type + ")");
  }
  return out;
}

[[noreturn]] void no_column(const Table& t, const std::string& label) {
  throw HklError{HklError::kNoColumn, label, {}, {}, present(t)};
}

std::size_t named(const Table& t, const std::string& label, std::initializer_list<Kind> kinds,
                  const char* wanted) {
  const std::optional<std::size_t> i = find_label(t, label);
  if (!i) no_column(t, label);
  const Kind k = t.columns[*i].kind;
  if (k != Kind::kUnknown && std::find(kinds.begin(), kinds.end(), k) == kinds.end())
    throw HklError{HklError::kWrongType, t.columns[*i].label, kind_name(k), wanted, {}};
  return *i;
}

std::optional<std::size_t> first_of(const Table& t, Kind kind, std::size_t from = 0) {
  for (std::size_t i = from; i < t.columns.size(); ++i)
    if (t.columns[i].kind == kind) return i;
  return std::nullopt;
}

// The sigma of a value column: by the usual names (SIGFP for FP; F_meas_sigma_au for
// F_meas_au, intensity_sigma for intensity_meas), else the next sigma column after it.
std::optional<std::size_t> sigma_of(const Table& t, std::size_t value) {
  const std::string& v = t.columns[value].label;
  std::vector<std::string> names{"SIG" + v, v + "_sigma"};
  const std::string l = lower(v);
  if (const std::size_t m = l.find("meas"); m != std::string::npos) {
    names.push_back(l.substr(0, m) + "meas_sigma" + l.substr(m + 4));
    names.push_back(l.substr(0, m) + "sigma" + l.substr(m + 4));
  }
  for (const std::string& n : names)
    if (std::optional<std::size_t> i = find_label(t, n); i && t.columns[*i].kind == Kind::kSigma)
      return i;
  return first_of(t, Kind::kSigma, value + 1);
}

int index_value(const Table& t, std::size_t row, int c) {
  const std::optional<double> v = t.value(row, static_cast<std::size_t>(t.hkl[c]));
  if (!v) return kMissingIndex;
  if (!(std::fabs(*v) < 1.0e6) || *v != std::nearbyint(*v)) unreadable();
  return static_cast<int>(*v);
}

}  // namespace

// ---------------------------------------------------------------------------

HklFormat hkl_format_of(std::string_view head) {
  // An MTZ file: "MTZ ", the header position, then the machine stamp, whose first two
  // bytes give the number formats (1 big-endian, 4 little-endian IEEE) and whose last
  // two are zero, which no text holds.
  if (head.size() >= 12 && head.substr(0, 4) == "MTZ ") {
    const auto nib = [&](std::size_t i) { return static_cast<unsigned char>(head[i]) >> 4; };
    if ((nib(8) == 1 || nib(8) == 4) && (nib(9) == 1 || nib(9) == 4) && head[10] == 0 &&
        head[11] == 0)
      return HklFormat::kMtz;
  }
  // An mmCIF file: comments and blank lines, then a data block, with a _refln loop.
  std::size_t p = 0;
  while (p < head.size()) {
    while (p < head.size() && std::isspace(static_cast<unsigned char>(head[p]))) ++p;
    if (p < head.size() && head[p] == '#') {
      p = head.find('\n', p);
      if (p == std::string_view::npos) return HklFormat::kText;
      continue;
    }
    break;
  }
  if (lower(head.substr(p, 5)) != "data_") return HklFormat::kText;
  const std::string all = lower(head);
  for (std::size_t q = all.find("_refln."); q != std::string::npos; q = all.find("_refln.", q + 1))
    if (q == 0 || std::isspace(static_cast<unsigned char>(all[q - 1]))) return HklFormat::kMmcif;
  return HklFormat::kText;
}

HklFormat hkl_format(const std::string& path) {
  try {
    return hkl_format_of(read_input_file(path));
  } catch (const InputFileError&) {
    return HklFormat::kText;  // the reader says what is wrong with the file
  }
}

namespace {

[[noreturn]] void bad_names(const std::string& word) {
  throw HklError{HklError::kBadNames, word, {}, {}, {}};
}

// "F=FP SIGF=SIGFP PHI=PHIB": the assignments of a reading-layout command, blanks around
// the equals signs allowed, into value, sigma and phase labels.
ColumnNames assigned_labels(std::string_view s) {
  std::string text;
  for (char c : s) {
    if (c == ',') c = ' ';
    if (c == ' ' && !text.empty() && text.back() == '=') continue;  // "F= FP"
    if (c == '=')
      while (!text.empty() && text.back() == ' ') text.pop_back();  // "F =FP"
    text += c;
  }
  ColumnNames out;
  out.assigned = true;
  out.labels.assign(3, {});
  std::size_t p = 0;
  while (p < text.size()) {
    const std::size_t b = text.find_first_not_of(' ', p);
    if (b == std::string::npos) break;
    const std::size_t e = std::min(text.find(' ', b), text.size());
    const std::string word = text.substr(b, e - b);
    p = e;
    const std::size_t eq = word.find('=');
    if (eq == std::string::npos || eq + 1 == word.size()) bad_names(word);
    const std::string key = lower(word.substr(0, eq));
    const std::string label = word.substr(eq + 1);
    const std::size_t slot = key == "f" ? 0 : key == "sigf" ? 1 : key == "phi" ? 2 : 3;
    if (slot == 3 || label.find('=') != std::string::npos) bad_names(word);
    out.labels[slot] = label;
  }
  while (!out.labels.empty() && out.labels.back().empty()) out.labels.pop_back();
  return out;
}

}  // namespace

ColumnNames column_labels(std::string_view obsfmt) {
  std::string_view s = obsfmt;
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  try {
    const Layout layout(s);
    int ints = 0, data = 0;
    for (const LayoutItem& it : layout.items()) {
      if (!it.is_data()) continue;
      if (data < 3 && it.kind == LayoutItem::kInt) ++ints;
      ++data;
    }
    if (ints == 3 && data >= 5) return {};
  } catch (const LayoutError&) {
    // not a layout: labels
  }
  if (s.size() >= 2 && s.front() == '(' && s.back() == ')') s = s.substr(1, s.size() - 2);
  if (s.find('=') != std::string_view::npos) return assigned_labels(s);
  ColumnNames out;
  std::size_t p = 0;
  while (p < s.size()) {
    const std::size_t b = s.find_first_not_of(" ,", p);
    if (b == std::string_view::npos) break;
    const std::size_t e = std::min(s.find_first_of(" ,", b), s.size());
    out.labels.emplace_back(s.substr(b, e - b));
    p = e;
  }
  return out;
}

HklTable read_hkl_bytes(const std::string& bytes, HklFormat format,
                        const std::vector<std::string>& labels_in, bool with_phase) {
  std::shared_ptr<void> keep;  // what the values of the table live in
  const Table t = format == HklFormat::kMtz ? mtz_table(bytes, keep) : cif_table(bytes, keep);

  // The index columns may be named first, as in a layout that reads h, k, l.
  std::vector<std::string> labels = labels_in;
  if (labels.size() >= 3) {
    bool indices = true;
    for (int c = 0; c < 3; ++c) {
      const std::optional<std::size_t> i = find_label(t, labels[static_cast<std::size_t>(c)]);
      indices = indices && i && static_cast<int>(*i) == t.hkl[c];
    }
    if (indices) labels.erase(labels.begin(), labels.begin() + 3);
  }
  if (labels.size() > (with_phase ? 3u : 2u))
    throw HklError{HklError::kTooManyLabels, labels.back(), {}, {}, {}};

  const auto given = [&](std::size_t i) { return labels.size() > i && !labels[i].empty(); };
  std::size_t value, phase = 0;
  std::optional<std::size_t> sigma;
  if (given(0)) {
    value = named(t, labels[0], {Kind::kAmplitude, Kind::kIntensity}, "amplitudes or intensities");
  } else {
    const std::optional<std::size_t> f = first_of(t, Kind::kAmplitude);
    if (!f) no_column(t, "amplitude");
    value = *f;
  }
  // Calculated amplitudes come without a sigma: every sigma is then 1.
  if (given(1)) {
    if (lower(labels[1]) != "none" || find_label(t, labels[1]))
      sigma = named(t, labels[1], {Kind::kSigma}, "standard deviations");
  } else {
    sigma = sigma_of(t, value);
  }
  if (with_phase) {
    if (given(2)) {
      phase = named(t, labels[2], {Kind::kPhase}, "phases");
    } else {
      const std::optional<std::size_t> p = first_of(t, Kind::kPhase);
      if (!p) no_column(t, "phase");
      phase = *p;
    }
  }

  HklTable out;
  out.value_label = t.columns[value].label;
  out.intensities = t.columns[value].kind == Kind::kIntensity;
  out.no_sigma = !sigma;
  out.columns = t.columns[value].label + " " + (sigma ? t.columns[*sigma].label : "NONE");
  if (with_phase) out.columns += " " + t.columns[phase].label;
  out.rows.reserve(t.nrows);
  for (std::size_t r = 0; r < t.nrows; ++r) {
    const int h = index_value(t, r, 0), k = index_value(t, r, 1), l = index_value(t, r, 2);
    const std::optional<double> f = t.value(r, value);
    const std::optional<double> s = sigma ? t.value(r, *sigma) : 1.0;
    std::optional<double> p = 0.0;
    if (with_phase) p = t.value(r, phase);
    if (h == kMissingIndex || k == kMissingIndex || l == kMissingIndex || !f || !s || !p) continue;
    const auto real = [](double v) {
      if (!(std::fabs(v) < 1.0e30)) unreadable();
      return static_cast<float>(v);
    };
    out.rows.push_back({h, k, l, real(*f), real(*s), real(*p)});
  }
  return out;
}

HklTable read_hkl_table(const std::string& path, HklFormat format,
                        const std::vector<std::string>& labels, bool with_phase) {
  std::unique_ptr<std::istream> in;
  try {
    in = open_input(path);
  } catch (const InputFileError&) {
    unreadable();
  }
  return read_hkl_table(*in, format, labels, with_phase);
}

HklTable read_hkl_table(std::istream& in, HklFormat format, const std::vector<std::string>& labels,
                        bool with_phase) {
  std::string bytes;
  try {
    bytes = read_stream(in);
  } catch (const InputFileError&) {
    unreadable();
  }
  return read_hkl_bytes(bytes, format, labels, with_phase);
}

HklHeader read_hkl_header(const std::string& bytes, HklFormat format) {
  if (format == HklFormat::kMtz) checked_mtz_header(bytes);
  GemmiHeader g = format == HklFormat::kMtz ? gemmi_mtz_header(bytes) : gemmi_refln_header(bytes);
  HklHeader out;
  out.has_cell = g.has_cell;
  for (int i = 0; i < 6; ++i) out.cell[i] = g.cell[i];
  out.symmetry = g.symmetry;
  out.ops = g.ops;
  return out;
}

}  // namespace zent

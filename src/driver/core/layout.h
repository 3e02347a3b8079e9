// Record layouts: the edit-descriptor notation in which every formatted line of the
// program is written and every fixed-column record is read.
//
//   put(run.prt(), "(10X,'MAXH=',I3,', MAXK=',I3,', MAXL=',I3)", 150, 150, 150);
//
// One parser serves writing and reading; parsed layouts are cached by their text.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <iterator>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "driver/core/text.h"

namespace zent {

struct LayoutError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One primitive item of a layout after repeat counts have been expanded.
struct LayoutItem {
  enum Kind : std::uint8_t { kText, kSkip, kSlash, kInt, kFixed, kExp, kAlpha };
  Kind kind = kText;
  int w = 0;  // width (0 for a plain A); columns for X
  int d = 0;  // decimals (F, E); minimum digits for Iw.m (-1 when absent)
  std::string text;
  bool is_data() const { return kind == kInt || kind == kFixed || kind == kExp || kind == kAlpha; }
};

class Layout {
 public:
  // Parses the first parenthesized layout of the text; throws LayoutError when it
  // cannot be parsed.
  explicit Layout(std::string_view text);

  const std::vector<LayoutItem>& items() const { return items_; }
  // Where the layout starts again when it is used up and values remain: the first
  // item of the last top-level parenthesized group, or the beginning.
  std::size_t reversion() const { return reversion_; }
  // Data items in one pass of the layout, without reversion.
  int data_items() const { return ndata_; }
  // Data items from the reversion point to the end: none means that reverting would
  // start records that take no value, without end.
  int reverted_data_items() const { return ndata_reverted_; }

 private:
  std::vector<LayoutItem> items_;
  std::size_t reversion_ = 0;
  int ndata_ = 0;
  int ndata_reverted_ = 0;
};

// The parsed form of a layout text, parsed once and kept.
const Layout& layout_of(std::string_view text);

// Splits a stored constant holding several layouts one after another into its
// separate parenthesized layouts.
std::vector<std::string> split_layouts(std::string_view text);

// ---------------------------------------------------------------------------
// Writing

// A value handed to a layout: an integer, a real or a text.
struct Value {
  enum Kind : std::uint8_t { kInt, kReal, kStr } kind;
  long long i = 0;
  double r = 0.0;
  std::string_view s;
  Value(int v) : kind(kInt), i(v) {}                                    // NOLINT
  Value(long v) : kind(kInt), i(v) {}                                   // NOLINT
  Value(long long v) : kind(kInt), i(v) {}                              // NOLINT
  Value(unsigned v) : kind(kInt), i(v) {}                               // NOLINT
  Value(unsigned long v) : kind(kInt), i(static_cast<long long>(v)) {}  // NOLINT
  Value(float v) : kind(kReal), r(static_cast<double>(v)) {}            // NOLINT
  Value(double v) : kind(kReal), r(v) {}                                // NOLINT
  Value(std::string_view v) : kind(kStr), s(v) {}                       // NOLINT
  Value(const std::string& v) : kind(kStr), s(v) {}                     // NOLINT
  Value(const char* v) : kind(kStr), s(v) {}                            // NOLINT
  template <std::size_t N>
  Value(const Text<N>& t) : kind(kStr), s(t.view()) {}  // NOLINT
};

// Field conversions, exposed for their own tests.
std::string format_int(long long v, int w, int m = -1);
std::string format_fixed(double v, int w, int d);
std::string format_exp(double v, int w, int d);
std::string format_alpha(std::string_view v, int w);

// Formats the values by the layout; every record ends with a new-line.
std::string format_records(const Layout& layout, std::span<const Value> values);

namespace detail {
inline void add_values(std::vector<Value>&) {}
template <class T>
void add_one(std::vector<Value>& out, const T& v) {
  if constexpr (
      requires {
        std::begin(v);
        std::end(v);
      } &&
      !std::is_convertible_v<T, std::string_view> && !requires { v.view(); }) {
    for (const auto& e : v) out.emplace_back(e);
  } else {
    out.emplace_back(v);
  }
}
template <class T, class... Rest>
void add_values(std::vector<Value>& out, const T& v, const Rest&... rest) {
  add_one(out, v);
  add_values(out, rest...);
}
}  // namespace detail

// Writes one formatted output: scalars, texts, and whole containers of values (spans,
// vectors, arrays) in order.
template <class... Args>
void put(std::ostream& os, const Layout& layout, const Args&... args) {
  std::vector<Value> v;
  v.reserve(sizeof...(args));
  detail::add_values(v, args...);
  os << format_records(layout, v);
}
template <class... Args>
void put(std::ostream& os, std::string_view layout, const Args&... args) {
  put(os, layout_of(layout), args...);
}

// ---------------------------------------------------------------------------
// Reading

// A source of records: lines of a text file, with one trailing carriage return
// removed (files written on Windows).
class RecordReader {
 public:
  explicit RecordReader(std::istream& in) : in_(in) {}
  // False at end of file.
  bool next(std::string& line);
  // The number of records read so far.
  long records() const { return nrec_; }
  // True when reading stopped on a line without end rather than at the end of the input.
  bool broken() const;

 private:
  std::istream& in_;
  long nrec_ = 0;
};

// The most of a line that is kept (no record of the program is wider) and the most
// that may pass without a line end before the input counts as broken.
constexpr std::size_t kRecordKeep = 4096;
// The most decimals (Fw.d, Ew.d) or minimum digits (Iw.m) a layout item may ask for: far
// beyond any record the program writes, and within what the number conversions can hold.
constexpr int kMaxDigits = 255;
constexpr std::size_t kLineLimit = std::size_t{1} << 20;

// Reads one line of a stream without its line end and one trailing carriage return.
// Characters beyond kRecordKeep are skipped; more than kLineLimit without a line end
// leaves the stream failed (not at its end) and returns false.
bool read_line(std::istream& in, std::string& line);

// Where a value read from a record goes.
struct Target {
  enum Kind : std::uint8_t { kInt, kFloat, kDouble, kStr } kind;
  void* p;
  int len = 0;                                 // length of a text variable
  Target(int& v) : kind(kInt), p(&v) {}        // NOLINT
  Target(float& v) : kind(kFloat), p(&v) {}    // NOLINT
  Target(double& v) : kind(kDouble), p(&v) {}  // NOLINT
  Target(std::string& v, int n) : kind(kStr), p(&v), len(n) {}
};

enum class ReadStatus { kOk, kError, kEnd };

// Reads the targets from the next record(s) by the layout.
ReadStatus read_records(RecordReader& in, const Layout& layout, std::span<Target> targets);
// Reads without a layout: values separated by blanks, commas or line ends; r*value
// repeats a value; a / ends the read and leaves the remaining targets unchanged.
ReadStatus read_list(RecordReader& in, std::span<Target> targets);

// Field conversions on input, exposed for their own tests; false on a read error.
bool read_int_field(std::string_view field, int& out);
bool read_real_field(std::string_view field, int d, double& out, bool single);

}  // namespace zent

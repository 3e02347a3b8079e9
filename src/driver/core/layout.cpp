/*
 * Turns edit descriptors into a flat list of items, then walks that list to print values into
 * fixed-width records or to read records back into variables. Parser expands repeats and groups up
 * front, and Layout counts the items that take a value, so the walkers need no nesting.
 * format_records and read_records each pair an item index with a value or target index; when
 * values remain at the end of the list, they start a new record at the reversion point. A number
 * too wide for its output field becomes asterisks, while input that cannot be converted ends the
 * read with kError. read_list shares the field readers but needs no layout.
 */
#include "driver/core/layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace zent {

// ---------------------------------------------------------------------------
// Parsing

namespace {

// Nested repeats multiply, so a short text such as 1000(1000(I5)) would ask for a million items;
// push stops the expansion at this bound.
constexpr std::size_t kMaxItems = 200000;  // expanded items of one layout

// Recursive descent over one text with a single cursor. Groups are expanded while parsing, so the
// result holds no repeat counts or parentheses.
class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  // Parses "( list )" and returns the flat item list and the reversion point.
  void parse(std::vector<LayoutItem>& out, std::size_t& reversion) {
    skip_blanks();
    if (!eat('(')) fail("layout must start with '('");
    list(out, /*top=*/true, reversion);
    // Parsing ends at the matching parenthesis; whatever follows it in the text is not looked at.
    if (!eat(')')) fail("missing ')'");
  }

 private:
  [[noreturn]] void fail(const char* why) const {
    throw LayoutError(std::string("bad layout ") + std::string(s_) + ": " + why);
  }
  void skip_blanks() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t')) ++p_;
  }
  // Blanks are skipped before the test, so they mean nothing between tokens. Quoted and H text
  // read s_ directly instead, because there blanks count.
  bool at(char c) {
    skip_blanks();
    return p_ < s_.size() && s_[p_] == c;
  }
  bool eat(char c) {
    if (!at(c)) return false;
    ++p_;
    return true;
  }
  char peek_upper() {
    skip_blanks();
    if (p_ >= s_.size()) return '\0';
    char c = s_[p_];
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  }
  // Returns false and leaves v untouched when no digit is found, so callers can preset a default
  // such as a repeat count of 1. The limit is tested after each digit, which stops x long before
  // it could overflow.
  bool number(int& v) {
    skip_blanks();
    std::size_t b = p_;
    long long x = 0;
    while (p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '9') {
      x = x * 10 + (s_[p_] - '0');
      if (x > 1000000) fail("number too large");
      ++p_;
    }
    if (p_ == b) return false;
    v = static_cast<int>(x);
    return true;
  }
  void push(std::vector<LayoutItem>& out, const LayoutItem& it) {
    if (out.size() >= kMaxItems) fail("too many items");
    // For nX the width is the column move, so this also rejects a skip of more than kRecordKeep
    // columns.
    if (it.w > static_cast<int>(kRecordKeep)) fail("a field wider than a record");
    out.push_back(it);
  }

  // Reads items up to the closing parenthesis, which it leaves for the caller to eat. Each nested
  // group calls it again with its own vector, and the caller then copies that vector r times.
  void list(std::vector<LayoutItem>& out, bool top, std::size_t& reversion) {
    for (;;) {
      skip_blanks();
      if (at(')')) return;
      // Commas are skipped wherever they stand between items, so they are optional and several in
      // a row do no harm.
      if (eat(',')) continue;
      // Slashes and quoted text are handled before a count is read, so they take no repeat: 2/
      // ends in the unknown descriptor error.
      if (eat('/')) {
        push(out, LayoutItem{LayoutItem::kSlash, 0, 0, {}});
        continue;
      }
      if (at('\'')) {
        push(out, LayoutItem{LayoutItem::kText, 0, 0, quoted()});
        continue;
      }
      int r = 1;
      bool has_r = number(r);
      if (eat('(')) {
        std::vector<LayoutItem> inner;
        std::size_t dummy = 0;
        list(inner, false, dummy);
        if (!eat(')')) fail("missing ')'");
        // Taken before the copies are appended, so it marks the first copy, and a later top-level
        // group overwrites it. For (I5,2(F8.3,I2)) the list has five items and reversion is 1, so
        // reverting runs through both copies of the group.
        if (top) reversion = out.size();
        for (int k = 0; k < r; ++k)
          for (const auto& it : inner) push(out, it);
        continue;
      }
      char c = peek_upper();
      if (c == '\0') fail("unexpected end");
      ++p_;
      LayoutItem it;
      switch (c) {
        case 'X':
          // nX: the count is the column move, not a repeat.
          push(out, LayoutItem{LayoutItem::kSkip, has_r ? r : 1, 0, {}});
          continue;
        case 'H': {
          if (!has_r || r < 1) fail("H needs a count");
          // The count covers raw characters, including blanks, quotes and parentheses: 5HA (B)
          // yields the text A (B). The length must be checked first because the cursor jumps by
          // the full count.
          if (p_ + static_cast<std::size_t>(r) > s_.size()) fail("H text runs past the end");
          push(out, LayoutItem{LayoutItem::kText, 0, 0, std::string(s_.substr(p_, r))});
          p_ += static_cast<std::size_t>(r);
          continue;
        }
        case 'I':
          it.kind = LayoutItem::kInt;
          if (!number(it.w) || it.w < 1) fail("I needs a width");
          // Minus one tells format_int that no minimum was given, which differs from an explicit
          // Iw.0, where a zero prints as blanks.
          it.d = -1;
          if (eat('.') && !number(it.d)) fail("bad Iw.m");
          if (it.d > kMaxDigits) fail("too many minimum digits");
          break;
        case 'F':
        case 'E':
        case 'D':
          // D shares the kind of E, so output written through a D descriptor shows the letter E in
          // its exponent.
          it.kind = c == 'F' ? LayoutItem::kFixed : LayoutItem::kExp;
          if (!number(it.w) || it.w < 1) fail("F/E need a width");
          if (!eat('.') || !number(it.d)) fail("F/E need decimals");
          if (it.d > kMaxDigits) fail("too many decimals");
          break;
        case 'A':
          it.kind = LayoutItem::kAlpha;
          // The result is ignored on purpose: without digits the width stays 0, which means the
          // full text on output and the length of the target on input.
          number(it.w);
          break;
        default:
          fail("unknown descriptor");
      }
      if (r < 1) fail("repeat count must be positive");
      for (int k = 0; k < r; ++k) push(out, it);
    }
  }

  // Expects the cursor on the opening quote, as at() leaves it. A doubled quote stands for one
  // quote in the text, so 'DON''T' gives DON'T.
  std::string quoted() {
    ++p_;  // opening quote
    std::string t;
    for (;;) {
      if (p_ >= s_.size()) fail("unterminated text");
      char c = s_[p_++];
      if (c == '\'') {
        if (p_ < s_.size() && s_[p_] == '\'') {
          t.push_back('\'');
          ++p_;
          continue;
        }
        return t;
      }
      t.push_back(c);
    }
  }

  // Only a view: the text must outlive the parse, but the items copy their strings and do not
  // depend on it afterwards.
  std::string_view s_;
  std::size_t p_ = 0;
};

}  // namespace

// Counts data items twice, over the whole list and from the reversion point on. For
// (I5,2(F8.3,I2)) that gives 5 and 4. The second count lets the walkers detect a reversion that
// would never use up a value.
Layout::Layout(std::string_view text) {
  Parser(text).parse(items_, reversion_);
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const int d = items_[i].is_data() ? 1 : 0;
    ndata_ += d;
    if (i >= reversion_) ndata_reverted_ += d;
  }
}

const Layout& layout_of(std::string_view text) {
  // Layouts are immutable once parsed; the cache only saves parsing again. It is shared
  // by every run of the process, so runs in several threads take turns at it (a parsed
  // layout stays where it is: the reference handed out remains valid).
  static std::mutex guard;
  static std::unordered_map<std::string, std::unique_ptr<Layout>> cache;
  // Held during parsing as well, so two threads asking for the same new text cannot both insert
  // it.
  const std::lock_guard<std::mutex> lock(guard);
  auto it = cache.find(std::string(text));
  if (it != cache.end()) return *it->second;
  // If the parse throws, nothing has been stored yet, so a bad text is parsed again and fails
  // again at the next call.
  auto lay = std::make_unique<Layout>(text);
  const Layout& ref = *lay;
  cache.emplace(std::string(text), std::move(lay));
  return ref;
}

// Cuts at the parentheses that bring the depth back to zero, so (I5)(2(F4.1)) gives (I5) and
// (2(F4.1)). Characters between layouts are dropped, and an unclosed last layout is not returned.
std::vector<std::string> split_layouts(std::string_view text) {
  std::vector<std::string> out;
  int depth = 0;
  bool quote = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Parentheses inside quoted text must not change the depth. A doubled quote flips the flag
    // twice and so leaves the state as it was.
    if (c == '\'') quote = !quote;
    if (quote) continue;
    if (c == '(') {
      if (depth++ == 0) start = i;
    } else if (c == ')' && depth > 0 && --depth == 0) {
      out.emplace_back(text.substr(start, i - start + 1));
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Output conversions

namespace {

std::string stars(int w) { return std::string(static_cast<std::size_t>(std::max(w, 0)), '*'); }

std::string right(std::string s, int w) {
  if (static_cast<int>(s.size()) >= w) return s;
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

// The buffer has room for the longest results asked for: 309 integer digits plus kMaxDigits
// decimals in fixed notation, or the 800 decimals that sci_tie requests.
std::string chars(double v, std::chars_format f, int prec) {
  char buf[1600];
  auto r = std::to_chars(buf, buf + sizeof buf, v, f, prec);
  return std::string(buf, r.ptr);
}

// True when v (>= 0) lies exactly half-way between two values of prec decimals in
// fixed notation: v * 2^(prec+1) is an odd integer.
bool fixed_tie(double v, int prec) {
  // Scaling by a power of two is exact, so no rounding disturbs the test. For 0.125 and two
  // decimals, 0.125 * 8 = 1 is odd and a tie; 0.25 * 8 = 2 is even and not. An overflow to
  // infinity counts as no tie.
  double y = std::ldexp(v, prec + 1);
  return std::isfinite(y) && y == std::floor(y) && std::fmod(y, 2.0) == 1.0;
}

// True when v (> 0) lies exactly half-way between two values of prec+1 significant
// digits: the exact decimal expansion has a 5 right after them and nothing else.
bool sci_tie(double v, int prec) {
  // One digit more than wanted serves as a cheap first filter: unless that digit is a 5 there can
  // be no tie, and the long expansion is skipped.
  std::string s = chars(v, std::chars_format::scientific, prec + 1);
  auto e = s.find('e');
  if (e == std::string::npos || s[e - 1] != '5') return false;
  // No double has more than 767 significant decimal digits, so 800 decimals show its exact value.
  std::string exact = chars(v, std::chars_format::scientific, 800);
  std::size_t ee = exact.find('e');
  // digits after the candidate 5: positions from (prec+2) significant digits on
  std::size_t first = static_cast<std::size_t>(prec) + 3;  // "d." + prec + 1 digits
  // A mismatch means the 5 itself came from rounding. With prec 1, 0.1249999 prints as 1.25e-01
  // but its exact digits start with 1.24, so it is no tie; 0.125 matches and is followed by zeros
  // only.
  if (exact.compare(0, first, s, 0, first) != 0) return false;
  for (std::size_t i = first; i < ee; ++i)
    if (exact[i] != '0') return false;
  return true;
}

bool any_nonzero_digit(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return c >= '1' && c <= '9'; });
}

}  // namespace

std::string format_int(long long v, int w, int m) {
  char buf[32];
  // Negating in unsigned arithmetic keeps the most negative long long valid, whose magnitude does
  // not fit the signed type.
  unsigned long long mag =
      v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  auto r = std::to_chars(buf, buf + sizeof buf, mag);
  std::string digits(buf, r.ptr);
  if (m >= 0) {
    // With a minimum of zero digits, the value 0 leaves the whole field blank. Otherwise m pads
    // with zeros ahead of the sign: -7 with w 5 and m 3 gives a blank followed by -007.
    if (m == 0 && v == 0) digits.clear();
    if (static_cast<int>(digits.size()) < m)
      digits.insert(digits.begin(), static_cast<std::size_t>(m) - digits.size(), '0');
  }
  std::string s = (v < 0 ? "-" : "") + digits;
  if (static_cast<int>(s.size()) > w) return stars(w);
  return right(s, w);
}

std::string format_fixed(double v, int w, int d) {
  if (!std::isfinite(v)) return stars(w);
  double a = std::fabs(v);
  // Halves go away from zero, judged on the exact binary value.
  if (fixed_tie(a, d)) a = std::nextafter(a, std::numeric_limits<double>::infinity());
  std::string s = chars(a, std::chars_format::fixed, d);
  if (d == 0) s += '.';
  // The sign is decided after rounding, so -0.001 with two decimals prints 0.00 without a minus.
  bool neg = std::signbit(v) && any_nonzero_digit(s);
  const int len = static_cast<int>(s.size()) + (neg ? 1 : 0);
  std::string t(neg ? "-" : "");
  if (len > w) {
    // The optional leading zero gives way when that makes the field fit.
    if (len != w + 1 || s.size() < 2 || s[0] != '0' || s[1] != '.') return stars(w);
    t.append(s, 1, std::string::npos);
    return t;
  }
  t.append(s);
  return right(t, w);
}

// Writes the form 0.dddE+xx with d significant digits. For 1234.5 with w 12 and d 4, the tie is
// nudged up to 1.235e+03, the digits are 1235 and the exponent becomes 4, giving 0.1235E+04 after
// two blanks.
std::string format_exp(double v, int w, int d) {
  if (!std::isfinite(v) || d < 1) return stars(w);
  double a = std::fabs(v);
  std::string digits;
  int exp10 = 0;
  if (a == 0.0) {
    digits.assign(static_cast<std::size_t>(d), '0');
  } else {
    if (sci_tie(a, d - 1)) a = std::nextafter(a, std::numeric_limits<double>::infinity());
    std::string s = chars(a, std::chars_format::scientific, d - 1);  // "D.DDDe+XX"
    auto e = s.find('e');
    for (std::size_t i = 0; i < e; ++i)
      if (s[i] != '.') digits.push_back(s[i]);
    int x = 0;
    // from_chars accepts a minus but not a plus, so the plus is stepped over.
    std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), x);
    exp10 = x + 1;  // mantissa scaled into [0.1, 1)
  }
  std::string ex;
  int ax = std::abs(exp10);
  char sign = exp10 < 0 ? '-' : '+';
  // The exponent takes four characters either way: a three-digit one gives up the letter E, so
  // 1e100 ends in +101.
  if (ax <= 99) {
    ex = std::string("E") + sign + (ax < 10 ? "0" : "") + std::to_string(ax);
  } else if (ax <= 999) {
    ex = std::string(1, sign) + std::to_string(ax);
  } else {
    return stars(w);
  }
  bool neg = std::signbit(v) && any_nonzero_digit(digits);
  const int len = static_cast<int>(digits.size() + ex.size()) + 1 + (neg ? 1 : 0);
  if (len > w) return stars(w);
  std::string t(neg ? "-" : "");
  if (len < w) t += '0';  // the leading zero only when there is room for it
  t += '.';
  t += digits;
  t += ex;
  return right(t, w);
}

// Text that is too long keeps its left part, and short text is moved to the right: ABCDE under A3
// gives ABC, and ABC under A6 gets three blanks in front.
std::string format_alpha(std::string_view v, int w) {
  if (w <= 0) return std::string(v);
  if (static_cast<int>(v.size()) >= w) return std::string(v.substr(0, static_cast<std::size_t>(w)));
  return std::string(static_cast<std::size_t>(w) - v.size(), ' ') + std::string(v);
}

namespace {

// Integers are accepted by F and E and converted to double, but a real under I, or a number under
// A, throws LayoutError instead of being coerced.
std::string convert(const LayoutItem& it, const Value& v) {
  switch (it.kind) {
    case LayoutItem::kInt:
      if (v.kind != Value::kInt) throw LayoutError("I descriptor given a non-integer value");
      return format_int(v.i, it.w, it.d);
    case LayoutItem::kFixed:
    case LayoutItem::kExp: {
      if (v.kind == Value::kStr) throw LayoutError("F/E descriptor given a text");
      double x = v.kind == Value::kInt ? static_cast<double>(v.i) : v.r;
      return it.kind == LayoutItem::kFixed ? format_fixed(x, it.w, it.d)
                                           : format_exp(x, it.w, it.d);
    }
    case LayoutItem::kAlpha:
      if (v.kind != Value::kStr) throw LayoutError("A descriptor given a number");
      return format_alpha(v.s, it.w);
    default:
      return {};
  }
}

}  // namespace

// Walks the items until the values run out. Literal text is still written up to the first data
// item left without a value, so (I3,' A',I3) with one value prints the number and the A. Under
// (I3), three values give three records through reversion.
std::string format_records(const Layout& layout, std::span<const Value> values) {
  const auto& items = layout.items();
  std::string out;
  std::string rec;
  int pending = 0;  // an nX move becomes blanks only when something follows it
  std::size_t vi = 0;
  std::size_t i = 0;
  auto emit = [&](std::string_view s) {
    rec.append(static_cast<std::size_t>(pending), ' ');
    pending = 0;
    rec.append(s);
  };
  auto end_record = [&] {
    out += rec;
    out += '\n';
    rec.clear();
    pending = 0;
  };
  for (;;) {
    if (i == items.size()) {
      // Without a data item after the reversion point the loop would write records forever, so it
      // stops here and leaves the remaining values unwritten.
      if (vi >= values.size() || layout.reverted_data_items() == 0) {
        end_record();
        return out;
      }
      end_record();
      i = layout.reversion();
      continue;
    }
    const LayoutItem& it = items[i];
    if (it.is_data()) {
      if (vi >= values.size()) {
        end_record();
        return out;
      }
      emit(convert(it, values[vi++]));
    } else if (it.kind == LayoutItem::kText) {
      emit(it.text);
    } else if (it.kind == LayoutItem::kSkip) {
      pending += it.w;
    } else {
      end_record();
    }
    ++i;
  }
}

// ---------------------------------------------------------------------------
// Input

bool read_line(std::istream& in, std::string& line) {
  // Reads from the stream buffer directly, so the stream's state flags are not maintained for it
  // and have to be set by hand below.
  line.clear();
  if (!in) return false;
  std::streambuf* sb = in.rdbuf();
  // Counts every character, including those not stored, so that the line limit and the end-of-file
  // test still work once line has stopped growing.
  std::size_t length = 0;
  for (;;) {
    const int c = sb->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      // A last line without a line end is still delivered with only eofbit set. The next call
      // passes the check at the top, finds nothing and adds failbit.
      in.setstate(length == 0 ? std::ios::eofbit | std::ios::failbit : std::ios::eofbit);
      if (length == 0) return false;
      break;
    }
    if (c == '\n') break;
    // A "line" that never ends (a device, a binary file) is an error, not a record.
    if (++length > kLineLimit) {
      line.clear();
      in.setstate(std::ios::failbit);
      return false;
    }
    // Beyond a record's width the rest of the line is skipped, not stored.
    if (line.size() < kRecordKeep) line.push_back(static_cast<char>(c));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

bool RecordReader::next(std::string& line) {
  if (!read_line(in_, line)) return false;
  ++nrec_;
  return true;
}

// The end of input sets both flags, while an endless line sets failbit alone. A stream that had
// failed before the first read also counts as broken.
bool RecordReader::broken() const { return in_.fail() && !in_.eof(); }

// Blanks are ignored wherever they stand, so "1 2" reads as 12 and an all-blank field as 0. out is
// written only on success, which lets read_list pass its target directly.
bool read_int_field(std::string_view field, int& out) {
  long long v = 0;
  bool neg = false, sign = false, digit = false;
  for (char c : field) {
    if (c == ' ') continue;
    if ((c == '+' || c == '-') && !sign && !digit) {
      sign = true;
      neg = c == '-';
    } else if (c >= '0' && c <= '9') {
      digit = true;
      v = v * 10 + (c - '0');
      // Lets the magnitude of the smallest int through, because the sign is applied later; the
      // range check below then refuses +2147483648.
      if (v > 2147483648LL) return false;
    } else {
      return false;
    }
  }
  if (neg) v = -v;
  if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min()) return false;
  out = static_cast<int>(v);
  return true;
}

// Gathers digits, point and exponent separately, then rebuilds them as an integer with a power of
// ten for from_chars, so the value is rounded once. A blank field reads as 0.
bool read_real_field(std::string_view field, int d, double& out, bool single) {
  // Collect the characters that count (blanks are ignored).
  std::string s;
  for (char c : field)
    if (c != ' ') s.push_back(c);
  std::size_t p = 0;
  bool neg = false;
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) neg = s[p++] == '-';
  std::string digits;
  int point = -1;  // digits before the decimal point, if one was given
  for (; p < s.size(); ++p) {
    char c = s[p];
    if (c >= '0' && c <= '9') {
      digits.push_back(c);
    } else if (c == '.' && point < 0) {
      point = static_cast<int>(digits.size());
    } else {
      break;
    }
  }
  long long exp = 0;
  if (p < s.size()) {
    char c = s[p];
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
      // The letter may be missing when a sign follows the digits directly, so 1.5+3 means 1500.
      ++p;
    } else if (c != '+' && c != '-') {
      return false;
    }
    bool eneg = false;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) eneg = s[p++] == '-';
    bool any = false;
    for (; p < s.size(); ++p) {
      if (s[p] < '0' || s[p] > '9') return false;
      any = true;
      // Capped so that a long run of exponent digits cannot overflow; the cap lies far outside the
      // range of a double.
      exp = std::min<long long>(exp * 10 + (s[p] - '0'), 100000);
    }
    if (!any) return false;
    if (eneg) exp = -exp;
  }
  if (digits.empty()) {
    if (point >= 0 && s.size() == 1 + (neg ? 1u : 0u)) return false;  // a lone point
    out = 0.0;
    return true;
  }
  // Without a decimal point the last d digits are decimals.
  long long scale = point >= 0 ? -(static_cast<long long>(digits.size()) - point) : -d;
  std::string text = (neg ? "-" : "") + digits + "e" + std::to_string(exp + scale);
  // Parsing straight to float avoids rounding twice, through double and then float, and applies
  // the float range to the out-of-range check.
  if (single) {
    float f = 0.0f;
    auto r = std::from_chars(text.data(), text.data() + text.size(), f);
    if (r.ec == std::errc::result_out_of_range) return false;
    out = static_cast<double>(f);
  } else {
    auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    if (r.ec == std::errc::result_out_of_range) return false;
  }
  return true;
}

namespace {

bool store_real(const Target& t, double v) {
  if (t.kind == Target::kFloat)
    *static_cast<float*>(t.p) = static_cast<float>(v);
  else if (t.kind == Target::kDouble)
    *static_cast<double*>(t.p) = v;
  else
    return false;
  return true;
}

}  // namespace

// Fills targets in order and stops as soon as the last one is set, so items after it are not
// processed. One record is consumed even with no targets. After kError or kEnd, targets filled
// earlier keep their new values.
ReadStatus read_records(RecordReader& in, const Layout& layout, std::span<Target> targets) {
  const auto& items = layout.items();
  std::string rec;
  if (!in.next(rec)) return in.broken() ? ReadStatus::kError : ReadStatus::kEnd;
  std::size_t col = 0;
  auto field = [&](int w) {
    std::string f;
    // Columns past the end of the record read as blanks, so a short line gives zeros for numbers
    // and blanks for text.
    for (int k = 0; k < w; ++k, ++col) f.push_back(col < rec.size() ? rec[col] : ' ');
    return f;
  };
  std::size_t ti = 0;
  std::size_t i = 0;
  while (ti < targets.size()) {
    if (i == items.size()) {
      // Reverting with no data item ahead would consume records without filling a target.
      if (layout.reverted_data_items() == 0) return ReadStatus::kError;
      if (!in.next(rec)) return in.broken() ? ReadStatus::kError : ReadStatus::kEnd;
      col = 0;
      i = layout.reversion();
      continue;
    }
    const LayoutItem& it = items[i++];
    switch (it.kind) {
      // Literal text neither moves the column nor is compared with the record.
      case LayoutItem::kText:
        break;
      case LayoutItem::kSkip:
        col += static_cast<std::size_t>(it.w);
        break;
      case LayoutItem::kSlash:
        if (!in.next(rec)) return in.broken() ? ReadStatus::kError : ReadStatus::kEnd;
        col = 0;
        break;
      case LayoutItem::kInt: {
        Target& t = targets[ti++];
        int v = 0;
        if (!read_int_field(field(it.w), v)) return ReadStatus::kError;
        if (t.kind == Target::kInt)
          *static_cast<int*>(t.p) = v;
        else if (!store_real(t, v))
          return ReadStatus::kError;
        break;
      }
      case LayoutItem::kFixed:
      case LayoutItem::kExp: {
        Target& t = targets[ti++];
        double v = 0.0;
        if (t.kind != Target::kFloat && t.kind != Target::kDouble) return ReadStatus::kError;
        if (!read_real_field(field(it.w), it.d, v, t.kind == Target::kFloat))
          return ReadStatus::kError;
        store_real(t, v);
        break;
      }
      case LayoutItem::kAlpha: {
        Target& t = targets[ti++];
        if (t.kind != Target::kStr) return ReadStatus::kError;
        int w = it.w > 0 ? it.w : t.len;
        std::string f = field(w);
        auto* s = static_cast<std::string*>(t.p);
        // A field wider than the variable keeps its rightmost characters: ABCDEF under A6 into
        // length 4 stores CDEF. A narrower one is filled with blanks on the right, so the string
        // ends up len characters long.
        if (w >= t.len)
          *s = f.substr(static_cast<std::size_t>(w - t.len));
        else
          *s = f + std::string(static_cast<std::size_t>(t.len - w), ' ');
        break;
      }
    }
  }
  return ReadStatus::kOk;
}

// Starts on a fresh record at each call and drops whatever is left of the last one once the
// targets are full. With no targets it reads nothing, unlike read_records.
ReadStatus read_list(RecordReader& in, std::span<Target> targets) {
  std::size_t ti = 0;
  std::string rec;
  while (ti < targets.size()) {
    if (!in.next(rec)) return in.broken() ? ReadStatus::kError : ReadStatus::kEnd;
    std::size_t p = 0;
    bool after_value = false;  // a comma right after a value only separates
    while (p < rec.size() && ti < targets.size()) {
      char c = rec[p];
      if (c == ' ' || c == '\t') {
        ++p;
        continue;
      }
      if (c == '/') return ReadStatus::kOk;
      if (c == ',') {
        // In 1,,3 the first comma only closes the 1 and the second skips the second target, so 3
        // goes to the third.
        if (!after_value) ++ti;  // a null value leaves its target unchanged
        after_value = false;
        ++p;
        continue;
      }
      std::size_t b = p;
      while (p < rec.size() && rec[p] != ' ' && rec[p] != ',' && rec[p] != '/' && rec[p] != '\t')
        ++p;
      std::string_view tok(rec.data() + b, p - b);
      long long repeat = 1;
      auto star = tok.find('*');
      if (star != std::string_view::npos) {
        int r = 0;
        if (!read_int_field(tok.substr(0, star), r) || r < 1) return ReadStatus::kError;
        repeat = r;
        tok = tok.substr(star + 1);
      }
      // Repeats beyond the last target are dropped, so 5*0 with two targets left sets both and is
      // no error.
      for (long long k = 0; k < repeat && ti < targets.size(); ++k) {
        Target& t = targets[ti++];
        if (tok.empty()) continue;  // r* alone: r null values
        if (t.kind == Target::kInt) {
          if (!read_int_field(tok, *static_cast<int*>(t.p))) return ReadStatus::kError;
        } else if (t.kind == Target::kStr) {
          *static_cast<std::string*>(t.p) = std::string(tok);
        } else {
          double v = 0.0;
          // Zero decimals, so a number without a point is taken as whole.
          if (!read_real_field(tok, 0, v, t.kind == Target::kFloat)) return ReadStatus::kError;
          store_real(t, v);
        }
      }
      after_value = true;
    }
  }
  return ReadStatus::kOk;
}

}  // namespace zent

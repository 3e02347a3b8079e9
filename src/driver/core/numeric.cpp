/*
 * Converts number texts to int and float column by column, without the standard library's parsers.
 * Both readers first scan the text for bad characters and for the last point and E, then choose a
 * branch. They call each other: iiread hands texts with a point or E to rrread, and rrread hands
 * plain digit strings and exponents back to iiread. A failure writes its message and leaves
 * through stop_now, which throws RunEnd, so callers never see an error value.
 */
#include "driver/core/numeric.h"

#include <cmath>
#include <limits>

#include "driver/core/messages.h"

namespace zent {

namespace {

constexpr std::string_view kDigitSet = "1234567890+-.E";

// Signs, points and E count as zero but still occupy a column, so "1-2" has the digits 1, 0, 2.
int digit_value(char c) { return (c >= '1' && c <= '9') ? c - '0' : 0; }

// A position of -1 means the character is absent; with repeats the last one wins.
struct Scan {
  bool ok = true;
  long dot = -1;  // 0-based position of the last "."
  long exp = -1;  // 0-based position of the last "E"
  bool minus = false;
};

Scan scan(std::string_view t) {
  Scan s;
  for (std::size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (kDigitSet.find(c) == std::string_view::npos) s.ok = false;
    if (c == '.') s.dot = static_cast<long>(i);
    if (c == 'E') s.exp = static_cast<long>(i);
    if (c == '-') s.minus = true;
  }
  return s;
}

[[noreturn]] void out_of_range(RunContext& run, const char* layout, std::string_view text) {
  put_fatal(run, layout, text);
  stop_now(run);
}

}  // namespace

float pow10_single(long long k) {
  float base = k < 0 ? 0.1f : 10.0f;
  // Negating in unsigned arithmetic keeps even the lowest long long from overflowing.
  unsigned long long e =
      k < 0 ? 0ULL - static_cast<unsigned long long>(k) : static_cast<unsigned long long>(k);
  float r = 1.0f;
  while (e != 0) {
    // For k = 10, binary 1010, r picks up 10^2 and 10^8. Negative k multiplies rounded 0.1f
    // factors, so the last bits can differ from a division by 10^|k|.
    if (e & 1ULL) r *= base;
    base *= base;
    e >>= 1;
  }
  return r;
}

int iiread(RunContext& run, std::string_view text) {
  Scan s = scan(text);
  if (!s.ok) {
    put_fatal(
        run,
        "(/,' IIREAD> *Fatal* ','Unrecognized character in ','number > ',A,/,' PROGRAM ABORT')",
        text);
    stop_now(run);
  }
  constexpr const char* kRange =
      "(/,' IIREAD> *Fatal* ','Number out of range > ',A,/,' PROGRAM ABORT')";
  if (s.dot >= 0 || s.exp >= 0) {
    float x = rrread(run, text);
    // Adding half and truncating turns 2.5 into 3 and -2.5 into -3, while -0.4 becomes -0.9 and
    // then 0.
    double r = std::trunc(static_cast<double>(x) + (x >= 0.0f ? 0.5 : -0.5));
    // The check must precede the cast, because converting an out-of-range double to int is
    // undefined.
    if (!std::isfinite(r) || r > std::numeric_limits<int>::max() ||
        r < std::numeric_limits<int>::min())
      out_of_range(run, kRange, text);
    return static_cast<int>(r);
  }
  // Positional sum; 64 bits with a range check so that no digit string wraps.
  const long long limit = s.minus ? 2147483648LL : 2147483647LL;
  long long v = 0;
  for (char c : text) {
    // Since v is at most 2147483648 before each step, the product fits easily in 64 bits.
    v = v * 10 + digit_value(c);
    if (v > limit) out_of_range(run, kRange, text);
  }
  return static_cast<int>(s.minus ? -v : v);
}

float rrread(RunContext& run, std::string_view text) {
  Scan s = scan(text);
  if (!s.ok) {
    put_fatal(
        run,
        "(/,' RRREAD> *Fatal* ','Unrecognized character in ','number  > ',A,/,' PROGRAM ABORT')",
        text);
    stop_now(run);
  }
  const long n = static_cast<long>(text.size());
  if (s.exp >= 0 && s.dot > s.exp) {
    put_fatal(
        run,
        "(/,' RRREAD> *Fatal* ','Decimal points not allowed in ','exponents  > ',A,/,' PROGRAM ABORT')",
        text);
    stop_now(run);
  }
  float result = 0.0f;
  if (s.dot < 0 && s.exp < 0) {
    result = static_cast<float>(iiread(run, text));
  } else if (s.dot < 0) {
    float m = static_cast<float>(iiread(run, text.substr(0, static_cast<std::size_t>(s.exp))));
    int k = iiread(run, text.substr(static_cast<std::size_t>(s.exp) + 1));
    result = m * pow10_single(k);
  } else {
    const long d = s.dot;                   // 0-based position of the point
    const long f = s.exp >= 0 ? s.exp : n;  // fraction ends before f
    float sum = 0.0f;
    bool neg = false;
    for (long r = 0; r < d; ++r) {
      char c = text[static_cast<std::size_t>(r)];
      if (c == '-') neg = true;
      // The weight follows from the column: in "-1-.5" the 1 stands two columns before the point
      // and counts 10, giving -10.5.
      sum += static_cast<float>(digit_value(c)) * pow10_single(d - 1 - r);
    }
    for (long r = d + 1; r < f; ++r)
      sum +=
          static_cast<float>(digit_value(text[static_cast<std::size_t>(r)])) / pow10_single(r - d);
    // Only a minus before the point counts here: ".5-" stays 0.5.
    if (neg) sum = -sum;
    if (s.exp >= 0)
      sum *= pow10_single(iiread(run, text.substr(static_cast<std::size_t>(s.exp) + 1)));
    result = sum;
  }
  // Catches infinity, as from 1E99, and also the NaN of zero times an infinite power, as from
  // 0E99.
  if (!std::isfinite(result))
    out_of_range(run, "(/,' RRREAD> *Fatal* ','Number out of range > ',A,/,' PROGRAM ABORT')",
                 text);
  return result;
}

}  // namespace zent

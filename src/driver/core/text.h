// Fixed-length texts and small helpers shared by every subsystem.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zent {

// A fixed-length, blank-padded text field: assignment truncates or pads.
template <std::size_t N>
class Text {
 public:
  Text() { c_.fill(' '); }
  Text(std::string_view s) { assign(s); }    // NOLINT: implicit like a character variable
  Text(const char* s) { assign(s); }         // NOLINT
  Text(const std::string& s) { assign(s); }  // NOLINT
  Text& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  Text& operator=(const char* s) { return *this = std::string_view(s); }
  Text& operator=(const std::string& s) { return *this = std::string_view(s); }
  void assign(std::string_view s) {
    std::size_t n = s.size() < N ? s.size() : N;
    for (std::size_t i = 0; i < n; ++i) c_[i] = s[i];
    for (std::size_t i = n; i < N; ++i) c_[i] = ' ';
  }
  static constexpr std::size_t size() { return N; }
  std::string_view view() const { return {c_.data(), N}; }
  std::string str() const { return std::string(view()); }
  // The text without its trailing blanks.
  std::string_view trimmed() const {
    std::size_t n = N;
    while (n > 0 && c_[n - 1] == ' ') --n;
    return {c_.data(), n};
  }
  bool blank() const { return trimmed().empty(); }
  char& operator[](std::size_t i) { return c_[i]; }
  char operator[](std::size_t i) const { return c_[i]; }
  // 1-based column access, as the layouts and the records count columns.
  char& col(int i) { return c_[static_cast<std::size_t>(i - 1)]; }
  char col(int i) const { return c_[static_cast<std::size_t>(i - 1)]; }
  char* data() { return c_.data(); }
  const char* data() const { return c_.data(); }
  friend bool operator==(const Text& a, const Text& b) { return a.c_ == b.c_; }
  friend bool operator==(const Text& a, std::string_view b) { return a.view() == Text(b).view(); }
  friend bool operator==(const Text& a, const char* b) { return a == std::string_view(b); }

 private:
  std::array<char, N> c_;
};

// A file name: absolute paths on cluster scratch disks run to hundreds of characters.
constexpr std::size_t kMaxFileName = 1024;
using FileName = Text<kMaxFileName>;

// A fixed array addressed 1..N, as the records of the program number their entries.
template <class T, std::size_t N>
struct Array1 {
  std::array<T, N> a{};
  T& operator()(int i) { return a[static_cast<std::size_t>(i - 1)]; }
  const T& operator()(int i) const { return a[static_cast<std::size_t>(i - 1)]; }
  static constexpr int size() { return static_cast<int>(N); }
  void fill(const T& v) { a.fill(v); }
};

// Text as markup (SVG, HTML) character data or a double-quoted attribute value: & < > "
// as entities, and ' too when `apostrophe`; with `blank_controls`, control characters,
// which XML 1.0 does not allow, as blanks.
inline std::string escape_markup(std::string_view s, bool apostrophe, bool blank_controls) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += apostrophe ? "&#39;" : "'";
        break;
      default:
        out += blank_controls && static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
  }
  return out;
}

// Nearest integer with halves taken away from zero (2.5 -> 3, -2.5 -> -3).
inline int nint(double x) { return static_cast<int>(std::lround(x)); }

}  // namespace zent

#include "driver/commands.h"

#include <algorithm>
#include <array>
#include <string>

#include "driver/core/tokenizer.h"
#include "driver/intprt.h"

namespace zent {

namespace {

// The first two tokens of the card image (its first 80 columns), upper-cased, cut to
// four characters, as the interpreter will see them.
std::array<std::string, 2> leading_words(std::string_view raw) {
  std::array<std::string, 2> w;
  std::size_t k = 0;
  bool inside = false;
  for (char ch : raw.substr(0, kCardWidth)) {
    if (ch == '!') break;
    const bool sep = ch == ' ' || ch == ',' || ch == '=';
    if (sep) {
      if (inside && ++k == w.size()) break;
      inside = false;
      continue;
    }
    inside = true;
    if (w[k].size() < 4) w[k] += ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch;
  }
  return w;
}

}  // namespace

bool names_a_file(std::string_view raw) {
  const auto [key, option] = leading_words(raw);
  static constexpr std::string_view kFileCommands[] = {"AOBS", "BOBS", "PRIN", "MAPF",
                                                       "PEAK", "CNTF", "COOR"};
  if (std::find(std::begin(kFileCommands), std::end(kFileCommands), key) != std::end(kFileCommands))
    return true;
  return (key == "CXTA" && option == "FOBS") || (key == "GLTF" && option == "MAPF");
}

bool feed_command(RunContext& run, std::string_view raw) {
  // The card image: 80 columns, whatever the length of the line typed. A command that
  // names a file is kept whole, as a path may be longer than a card.
  const std::size_t width = names_a_file(raw) ? std::max(kCardWidth, raw.size()) : kCardWidth;
  std::string line(raw.substr(0, width));
  line.resize(width, ' ');
  const std::string copy = line;
  int n = static_cast<int>(width);
  parser(run, line, copy, n);
  intprt(run, line, copy, n);
  return n >= 0;
}

bool feed_commands(RunContext& run, std::string_view lines) {
  while (!lines.empty()) {
    const std::size_t nl = lines.find('\n');
    if (!feed_command(run, lines.substr(0, nl))) return false;
    lines = nl == std::string_view::npos ? std::string_view{} : lines.substr(nl + 1);
  }
  return true;
}

}  // namespace zent

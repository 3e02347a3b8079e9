/*
 * Feeds command text to the tokenizer and then the interpreter, a line at a time, until the text
 * runs out or n comes back negative.
 */
#include "driver/commands.h"

#include <string>

#include "driver/intprt.h"
#include "driver/tokenizer.h"

namespace zent {

bool feed_command(RunContext& run, std::string_view raw) {
  // The card image: 80 columns, whatever the length of the line typed.
  std::string line(raw.substr(0, 80));
  line.resize(80, ' ');
  // Taken before parser gets the line, so this copy keeps the characters as typed.
  const std::string copy = line;
  int n = 80;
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

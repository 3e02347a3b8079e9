#include "driver/core/results.h"

namespace zent {

namespace {

bool has(std::string_view line, std::string_view what) {
  return line.find(what) != std::string_view::npos;
}

// " PROGRAM ABORT" (or " Program Abort") closes a fatal message.
bool is_abort_line(std::string_view line) {
  const std::size_t b = line.find_first_not_of(' ');
  if (b == std::string_view::npos) return false;
  line.remove_prefix(b);
  return line == "PROGRAM ABORT" || line == "Program Abort";
}

}  // namespace

void RunResults::log_line(std::string_view line, bool first) {
  if (first) {
    in_warning_ = false;
    in_fatal_ = false;
  }
  // The echo of a command is no message, whatever the command says.
  if (line.rfind(" PARSER> ", 0) == 0) return;
  if (has(line, "*Fatal*")) {
    in_fatal_ = true;
    in_warning_ = false;
    fatal.emplace_back(line);
    return;
  }
  if (in_fatal_) {
    if (is_abort_line(line))
      in_fatal_ = false;
    else if (!line.empty())
      fatal.emplace_back(line);
    return;
  }
  if (has(line, "*Warning*")) {
    in_warning_ = true;
    warnings.push_back({std::string(line)});
    return;
  }
  // The further lines of a warning written at once.
  if (in_warning_ && !line.empty()) warnings.back().emplace_back(line);
}

}  // namespace zent

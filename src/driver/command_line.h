// The arguments of one command line, as the interpreter reads them: argument k is
// token k + 1; numbers, keywords, switches and codes come from the upper-cased line,
// names, titles and layouts from the copy as typed.
#pragma once

#include <string>

#include "driver/run_context.h"

namespace zent {

class CommandLine {
 public:
  CommandLine(RunContext& run, const std::string& line, const std::string& copy, int cmd);

  RunContext& run;
  int cmd;  // command number, the keyword's position in the table

  int nargs() const { return nargs_; }
  bool has(int k) const { return nargs_ >= k; }
  // Argument k from the upper-cased line, and as typed.
  std::string arg(int k) const;
  std::string typed(int k) const;
  // The text from the first character of argument k to the last character of the
  // line's last token (separators between tokens included).
  std::string rest(int k) const;
  std::string rest_typed(int k) const;
  char first(int k) const;   // first character of argument k (upper-cased)
  float real(int k) const;   // by rrread
  int integer(int k) const;  // by iiread
  // Stops the run with "Not enough arguments" when fewer than k arguments are given.
  void need(int k) const;
  // A file name of argument k for a field of the given length; a name that does not
  // fit draws a warning and false (the command is then ignored).
  bool file_name(int k, std::size_t field, std::string& name) const;

 private:
  const std::string& line_;
  const std::string& copy_;
  int nargs_;
};

// A switch by the first character of its argument: T on, F off. With `toggle` any
// other character, or no argument, toggles the flag; otherwise they leave it alone.
void set_switch(const CommandLine& c, int& flag, bool toggle);

// The commands of the jobs beyond the rotation search: local symmetry, given angle sets,
// translation searches, pre-rotation, crystal C, real-space rotation function,
// atomic model, P1PC, GLTF, contour plots and ORBA maps. False when cmd is none of
// them.
bool job_command(CommandLine& c);

// A reading layout as typed: stored unchanged when it starts with "(", otherwise
// enclosed in parentheses.
std::string reading_layout(const std::string& text);

}  // namespace zent

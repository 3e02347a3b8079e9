// The arguments of one command line, as the interpreter reads them: argument k is
// token k + 1; numbers, keywords, switches and codes come from the upper-cased line,
// names, titles and layouts from the copy as typed.
#pragma once

#include <string>
#include <string_view>

#include "driver/core/run_context.h"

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

  // The command as the warnings name it: the keyword, and for CXTA, GLTF and COOR the
  // option of argument 1.
  std::string name() const;
  // Argument k holds a value that the command does not take: a warning naming the
  // command, the value, the values accepted and what the run keeps instead, such as
  // stays("radius of integration", "30").
  void refuse(int k, std::string_view accepted, std::string_view kept) const;
  static std::string stays(std::string_view setting, std::string_view value) {
    return std::string(setting) + " stays " + std::string(value);
  }
  // Argument k (when given) into `field` when `ok` holds for its value, else refused. A
  // refused value equal to the one kept changes nothing and passes without a warning
  // (ACUT 1 1 0 with no upper limit set).
  // `unset` names a setting of 0 that stands for no value (crystal B's cut-offs, RCUT).
  template <class Ok>
  void take_real(int k, float& field, Ok ok, std::string_view accepted, std::string_view setting,
                 std::string_view unset = {}) const {
    if (!has(k)) return;
    const float v = real(k);
    if (ok(v))
      field = v;
    else if (v != field)
      refuse(k, accepted,
             stays(setting, field == 0.0f && !unset.empty() ? std::string(unset) : shown(field)));
  }
  template <class Ok>
  void take_integer(int k, int& field, Ok ok, std::string_view accepted,
                    std::string_view setting) const {
    if (!has(k)) return;
    const int v = integer(k);
    if (ok(v))
      field = v;
    else if (v != field)
      refuse(k, accepted, stays(setting, std::to_string(field)));
  }
  // A T/F switch of argument k that does not toggle: any other first character is
  // refused and the flag keeps its state.
  void take_switch(int k, int& flag) const;
  // Fewer than k arguments: a warning that the command is ignored, and false. Settings
  // that the program replays from a file it wrote (a map header) pass without one.
  bool enough(int k) const;

  // A setting's value as the warnings show it: the shortest decimal that reads back
  // as the same real.
  static std::string shown(float v);

 private:
  const std::string& line_;
  const std::string& copy_;
  int nargs_;
};

// A switch by the first character of its argument: T on, F off. With `toggle` any
// other character, or no argument, toggles the flag; otherwise another character is
// refused with a warning and the flag left alone.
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

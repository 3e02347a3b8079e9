// For tests: a run whose command lines go through the tokenizer and the interpreter
// as the driver sends them, with the log captured in a string.
#pragma once

#include <sstream>
#include <string>
#include <string_view>

#include "driver/intprt.h"
#include "driver/run_context.h"
#include "driver/tokenizer.h"

namespace zent::testing {

struct Session {
  std::istringstream in;
  std::ostringstream log_stream;
  RunContext run{in, log_stream};
  int n = 80;  // the length variable; -1 after STOP

  Session() { initss(run); }

  // Interprets the lines (separated by new-lines), each cut or padded to 80 columns.
  void operator()(std::string_view lines) {
    std::size_t pos = 0;
    while (pos <= lines.size()) {
      std::size_t nl = lines.find('\n', pos);
      if (nl == std::string_view::npos) nl = lines.size();
      std::string line(lines.substr(pos, nl - pos));
      line.resize(80, ' ');
      std::string copy = line;
      n = 80;
      parser(run, line, copy, n);
      intprt(run, line, copy, n);
      pos = nl + 1;
    }
  }

  std::string log() const { return log_stream.str(); }
  // The log without the echo of the commands.
  std::string messages() const {
    std::istringstream s(log_stream.str());
    std::string out, l;
    while (std::getline(s, l))
      if (l.rfind(" PARSER> ", 0) != 0) out += l + "\n";
    return out;
  }
};

}  // namespace zent::testing

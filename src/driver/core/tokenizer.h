// The command-line tokenizer and small text helpers.
#pragma once

#include <string>

#include "driver/core/run_context.h"

namespace zent {

// Upper-cases columns 1..|n| of the line, blanks it from the first "!" on, records
// the tokens in run.parsin and, for n >= 0, echoes the command (as typed in copy)
// to the log and to the command scratch file.
void parser(RunContext& run, std::string& line, const std::string& copy, int n);

void upcase(std::string& text, int n);
void ljstfy(std::string& text, int n);
void rjstfy(std::string& text, int n);

// The text of the copy spanning tokens first..last of the current line (1-based),
// as typed.
std::string token_span(const RunContext& run, const std::string& copy, int first, int last);
inline std::string token_text(const RunContext& run, const std::string& line, int k) {
  return token_span(run, line, k, k);
}

}  // namespace zent

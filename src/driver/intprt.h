// The command interpreter and the defaults of every run parameter.
#pragma once

#include <string>

#include "driver/run_context.h"

namespace zent {

// Every run parameter to its default; the keyword table; the page header.
void initss(RunContext& run);

// Interprets one tokenized command line (tokens in run.parsin). `line` is upper-cased,
// `copy` is as typed; n is set to -1 by STOP.
void intprt(RunContext& run, const std::string& line, const std::string& copy, int& n);

// The page header with the centred text "PROGRAM ZENT", or with a title.
void set_header(RunContext& run, const std::string& title);

}  // namespace zent

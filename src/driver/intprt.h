// The command interpreter and the defaults of every run parameter.
#pragma once

#include <string>

#include "driver/core/run_context.h"

namespace zent {

// Every run parameter to its default; the keyword table; the page header.
void initss(RunContext& run);

// Interprets one tokenized command line (tokens in run.parsin). `line` is upper-cased,
// `copy` is as typed; n is set to -1 by STOP.
void intprt(RunContext& run, const std::string& line, const std::string& copy, int& n);

// The page header with the centred text "PROGRAM ZENT", or with a title.
void set_header(RunContext& run, const std::string& title);

class CommandLine;

// The readers shared by the crystal commands (ACEL/BCEL, APOW/BPOW, ACUT/BCUT) and the
// options of crystal C (CXTA CELL, POWE, REJE), for crystal icrys (1 A, 2 B, 3 C) from
// argument k on. Values out of range are ignored without a message; the minimum number
// of arguments is the caller's to check, with its own message.
//   cell: up to six values a b c alpha beta gamma; edges when positive, angles when
//         not zero.
//   power: |p| > 0.3 sets the power to which F is raised.
//   cutoffs: s [lo [hi]]; 0 < s < 30 sets sigcut, lo > 0 fmincu, hi > 0 fmaxcu.
void read_cell(const CommandLine& c, int icrys, int k);
void read_power(const CommandLine& c, int icrys, int k);
void read_cutoffs(const CommandLine& c, int icrys, int k);

}  // namespace zent

// Command input: one line at a time through the tokenizer and the interpreter.
#pragma once

#include <cstddef>
#include <string_view>

#include "driver/core/run_context.h"

namespace zent {

// Columns of a command line; beyond them a line is not read, except the line of a
// command that names a file.
constexpr std::size_t kCardWidth = 80;

// Whether a command line names a file and is read whole: AOBS, BOBS, PRIN, MAPF, PEAK,
// CNTF, COOR, CXTA FOBS and GLTF MAPF (by their keyword and option in the first 80
// columns).
bool names_a_file(std::string_view raw);

// Interprets one command line as read: cut or blank-padded to 80 columns (a line that
// names a file is taken whole), echoed, tokenized and interpreted. False once STOP has
// ended the command input.
bool feed_command(RunContext& run, std::string_view raw);

// Interprets the new-line separated lines of a text in turn, up to a STOP. False when
// a STOP has ended the command input.
bool feed_commands(RunContext& run, std::string_view lines);

}  // namespace zent

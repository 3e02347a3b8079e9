// Command input: one line at a time through the tokenizer and the interpreter.
#pragma once

#include <string_view>

#include "driver/run_context.h"

namespace zent {

// Interprets one command line as read: cut or blank-padded to 80 columns, echoed,
// tokenized and interpreted. False once STOP has ended the command input.
bool feed_command(RunContext& run, std::string_view raw);

// Interprets the new-line separated lines of a text in turn, up to a STOP. False when
// a STOP has ended the command input.
bool feed_commands(RunContext& run, std::string_view lines);

}  // namespace zent

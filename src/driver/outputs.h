// Outputs that must never overwrite what the run reads: a listing named like the
// reflection file, or a map file named like the map being read, would be truncated
// before it is read.
#pragma once

#include <string>
#include <string_view>

#include "driver/run_context.h"

namespace zent {

// True when the two names are one file: by device and inode when both exist (so that
// "./a", "a" and a link to it match), otherwise by their absolute, normalized paths.
bool same_file(const std::string& a, const std::string& b);

// Checks one output name, given by `command`, against every input of the run (the
// reflection files, the map file read, the ORBA map, the fit files and the model that
// the run will read, and standard input when it is a file): a match is fatal, naming
// both commands, before anything is opened.
void check_output_name(RunContext& run, const std::string& name, std::string_view command);

// True when the name is one of the files the run reads (or standard input).
bool is_run_input(const RunContext& run, const std::string& name);

// Checks every output the run will write (the listing, the map file, the plot file, the
// output model, the coefficient files) against the inputs and against each other. Called
// once after the commands are read, before the listing is opened.
void check_outputs(RunContext& run);

}  // namespace zent

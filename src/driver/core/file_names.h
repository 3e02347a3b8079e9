// The files of a run by name: the ones it reads, whether two names are one file, and the
// check that an output never overwrites an input (a listing named like the reflection
// file, or a map file named like the map being read, would be truncated before it is
// read). Every job that opens an output of its own checks its name here first.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "driver/core/run_context.h"

namespace zent {

// A file and the command that names it.
struct NamedFile {
  std::string name;
  std::string_view command;
};

// The files the run will read (the reflection files, the map file read, the ORBA map,
// the fit files and the model), each with the command that names it.
std::vector<NamedFile> run_inputs(const RunContext& run);

// True when the two names are one file: by device and inode when both exist (so that
// "./a", "a" and a link to it match), otherwise by their absolute, normalized paths.
bool same_file(const std::string& a, const std::string& b);
// The same for two names of the run, each taken in the run's folder.
bool same_file(const RunContext& run, const std::string& a, const std::string& b);

// Checks one output name, given by `command`, against every input of the run (the
// reflection files, the map file read, the ORBA map, the fit files and the model that
// the run will read, and standard input when it is a file): a match is fatal, naming
// both commands, before anything is opened.
void check_output_name(RunContext& run, const std::string& name, std::string_view command);

// True when the name is one of the files the run reads (or standard input).
bool is_run_input(const RunContext& run, const std::string& name);

// A pipe, a socket, a block device or a folder in place of a file would block the run
// or fail it half way: fatal, naming the file and its command. An absent file, a plain
// file and a character device (/dev/null, a terminal) pass.
void check_plain_file(RunContext& run, const std::string& name, std::string_view command);

// The fatal end of an output named like another file of the run (`what` `other`, as
// "the input file of" "AOBS").
[[noreturn]] void output_clash(RunContext& run, const NamedFile& out, std::string_view what,
                               std::string_view other);

// The name of a file beside a listing file: the listing's extension replaced (or, without
// one, the name extended) by `suffix`.
std::string beside_listing(std::string_view listing, std::string_view suffix);

}  // namespace zent

// The results file beside the listing (zent.prt -> zent-results.json): the run's
// settings and results as one JSON document for a script to read, written once at the
// end of every run that got as far as its outputs, a fatal end included. docs/results.md
// describes every field; docs/results.schema.json is the same description as a schema.
#pragma once

#include <string>
#include <string_view>

#include "driver/run_context.h"

namespace zent {

// The name of a file beside a listing file: the listing's extension replaced (or, without
// one, the name extended) by `suffix`.
std::string beside_listing(std::string_view listing, std::string_view suffix);

// The name of the results file beside a listing file.
std::string results_file_name(std::string_view listing);

// The results file's text for a run ending with `status`.
std::string results_text(RunContext& run, int status);

// Writes the results file of a run ending with `status`, once: to the bound stream, or
// under results_file_name beside a listing file of the run's own (none when the listing
// is bound to a stream). False when the file could not be written.
bool write_results(RunContext& run, int status);

// The stage of the run that reads data from now on ("search" until a follow-on job
// re-reads the data for itself: "PKFI", "P1PC", "GLTF", "XCOR").
inline void set_stage(RunContext& run, std::string_view stage) { run.results.stage = stage; }

}  // namespace zent

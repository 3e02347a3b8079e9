// The results file beside the listing (zent.prt -> zent-results.json): the run's
// settings and results as one JSON document for a script to read, written once at the
// end of every run that got as far as its outputs, a fatal end included. docs/results.md
// describes every field; docs/results.schema.json is the same description as a schema.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "driver/core/file_names.h"
#include "driver/core/run_context.h"

namespace zent {

// The name of the results file beside a listing file.
std::string results_file_name(std::string_view listing);

// The name of the report page beside a listing file (zent.prt -> zent-report.html).
std::string report_file_name(std::string_view listing);

// The results of a run ending with `status`, as the results file holds them.
nlohmann::ordered_json results_json(RunContext& run, int status);

// The results file's text for a run ending with `status`.
std::string results_text(RunContext& run, int status);

// Writes the results file of a run ending with `status` and the report page made from
// the same values (driver/report.h), once: to the bound streams, or under
// results_file_name and report_file_name beside a listing file of the run's own (none
// when the listing is bound to a stream; a bound results stream without a bound report
// stream writes no report). False when a file could not be written, whose name then
// goes to `failed`.
bool write_results(RunContext& run, int status, std::string* failed = nullptr);

// Writes the results file and the report page of a run ending with `status` (the run's
// finish_results, installed by initss); one that cannot be written is a fatal message
// and the status becomes 1.
int finish_results(RunContext& run, int status);

}  // namespace zent

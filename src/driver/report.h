// The report page beside the listing (zent.prt -> zent-report.html): one HTML page that
// a browser opens, made from the values of the results file (driver/results_file.h):
// the title and settings, the data counts, the map statistics, the peaks with their
// symmetry classes, the fitted peaks, the results of the job, every plot (its SVG pages
// inline) and every warning. Self-contained: its style is inline and it has no script
// and no link to anything outside.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace zent {

// Reads the SVG page of a plot by its file name, for inlining: the document without its
// XML declaration; empty when the file cannot be read.
using SvgReader = std::function<std::string(const std::string&)>;
std::string read_svg_page(const std::string& file);

// The text with the characters that mean something in HTML written as references.
std::string html_escape(std::string_view text);

// The page for the results of a run (as results_json gives them).
std::string report_html(const nlohmann::ordered_json& results, const SvgReader& read_svg);

}  // namespace zent

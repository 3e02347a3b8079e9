/*
 * Keeps listed peaks in the results record and writes them as comma-separated rows to a table
 * beside the listing. The first call that needs the table opens it, and later calls append through
 * the same stream.
 */
#include "results/peak_table.h"

#include <fstream>
#include <memory>

#include "driver/core/file_names.h"
#include "driver/core/layout.h"
#include "driver/core/messages.h"

namespace zent {

namespace {

// A number by the listing's field, without its padding.
std::string number(float v, int decimals) {
  // The width only adds padding, which is cut off again: 12.5 with two decimals gives "12.50".
  const std::string s = format_fixed(static_cast<double>(v), 16, decimals);
  return s.substr(s.find_first_not_of(' '));
}

}  // namespace

std::string peak_table_name(std::string_view listing) {
  return beside_listing(listing, "-peaks.csv");
}

// An absent optional still adds its commas, so the columns stay aligned. Text goes in unquoted and
// must not contain a comma.
std::string peak_table_row(const PeakRow& r) {
  std::string s(r.kind);
  s += ',' + std::to_string(r.number);
  for (int c = 0; c < 3; ++c) s += ',' + (r.grid ? std::to_string((*r.grid)[c]) : std::string());
  for (float a : r.search) s += ',' + number(a, 3);
  for (int c = 0; c < 3; ++c) s += ',' + (r.output ? number((*r.output)[c], 3) : std::string());
  s += ',' + number(r.height, 2);
  s += ',' + (r.ratio ? number(*r.ratio, 2) : std::string());
  s += ',' + (r.old_height ? number(*r.old_height, 2) : std::string());
  s += ',' + std::string(r.symmetry_class);
  s += ',' + (r.equivalent_of ? std::to_string(*r.equivalent_of) : std::string());
  return s;
}

void write_peak_table(RunContext& run, std::span<const PeakRow> rows) {
  // The results file keeps every listed peak: search and fitted peaks of the map, and
  // the peaks of the locked translation function under its rotation peak.
  RunResults& res = run.results;
  for (const PeakRow& r : rows) {
    if (r.kind == "fitted")
      res.fitted.push_back(r);
    else if (r.kind == "gltf" && !res.gltf.empty())
      res.gltf.back().peaks.push_back(r);
    else if (r.kind == "search")
      res.peaks.push_back(r);
  }
  const std::string name = peak_table_name(run.lunits.prtfil.trimmed());
  auto failed = [&](std::string_view what) {
    fatal(run, "(/,' PKTABL> *Fatal* ','Error ',A,' the peak table ',A,/,' PROGRAM ABORT')", what,
          name);
  };
  if (!run.peak_table) {
    // The results record is already filled at this point; only the table is skipped.
    if (!run.listing_is_file()) return;
    run.peak_table_file =
        std::make_unique<std::ofstream>(run_file(run, name), std::ios::out | std::ios::trunc);
    if (!*run.peak_table_file) failed("opening");
    // Does not own the stream: peak_table_file has to live as long as this pointer is used.
    run.peak_table = run.peak_table_file.get();
  }
  // Position 0 means nothing has been written, so later calls don't repeat the header.
  if (run.peak_table->tellp() <= 0) put(*run.peak_table, "(A)", kPeakTableHeader);
  for (const PeakRow& r : rows) put(*run.peak_table, "(A)", peak_table_row(r));
  // Pushes buffered rows out, so that a failed write shows in the test below.
  run.peak_table->flush();
  if (!*run.peak_table) failed("writing");
  put(run.prt(), "(/,5X,'These peaks are also written to the table ',A)", name);
}

}  // namespace zent

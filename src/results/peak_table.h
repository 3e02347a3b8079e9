// The peak table: every peak listing of a run also written as CSV beside the listing
// file (zent.prt -> zent-peaks.csv), one header line and one row per peak, for a
// pipeline or a spreadsheet to read instead of the paged listing.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "driver/core/run_context.h"

namespace zent {

// The rows are the PeakRow records of driver/core/results.h: the results file keeps them too.

// The header line of the table.
inline constexpr std::string_view kPeakTableHeader =
    "kind,number,i,j,k,search_1,search_2,search_3,output_1,output_2,output_3,height,"
    "height_sigma,old_height,class,equivalent_of";

// The name of the table beside a listing file: its extension replaced (or, without one,
// the name extended) by "-peaks.csv".
std::string peak_table_name(std::string_view listing);

// One CSV row, the numbers with the decimals of the listing (angles 3, heights 2); a
// rotation peak's class and the peak whose solution it repeats close the row.
std::string peak_table_row(const PeakRow& row);

// Appends the rows of one peak listing to the run's table (opened, with its header, by
// the first listing of the run) and says on the listing where they went. Does nothing
// when the listing is not a file of its own (a listing bound to a stream) and no table
// stream is bound either. A table that cannot be written is fatal, naming it.
void write_peak_table(RunContext& run, std::span<const PeakRow> rows);

}  // namespace zent

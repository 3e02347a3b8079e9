// The peak table: every peak listing of a run also written as CSV beside the listing
// file (zent.prt -> zent-peaks.csv), one header line and one row per peak, for a
// pipeline or a spreadsheet to read instead of the paged listing.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "driver/run_context.h"

namespace zent {

// One listed peak. `kind` names the listing ("search", "fitted", "gltf"); the angles are
// the listing's two sets (search and output angles; x, y, z and nothing for a
// translation map); what a listing does not give stays empty.
struct PeakRow {
  std::string_view kind;
  int number = 0;
  std::optional<std::array<int, 3>> grid;  // 1-based grid indices
  std::array<float, 3> search{};
  std::optional<std::array<float, 3>> output;
  float height = 0.0f;
  std::optional<float> ratio;       // height / sigma of the map
  std::optional<float> old_height;  // a fitted peak's height before the fit
};

// The header line of the table.
inline constexpr std::string_view kPeakTableHeader =
    "kind,number,i,j,k,search_1,search_2,search_3,output_1,output_2,output_3,height,"
    "height_sigma,old_height";

// The name of the table beside a listing file: its extension replaced (or, without one,
// the name extended) by "-peaks.csv".
std::string peak_table_name(std::string_view listing);

// One CSV row, the numbers with the decimals of the listing (angles 3, heights 2).
std::string peak_table_row(const PeakRow& row);

// Appends the rows of one peak listing to the run's table (opened, with its header, by
// the first listing of the run) and says on the listing where they went. Does nothing
// when the listing is not a file of its own (a listing bound to a stream) and no table
// stream is bound either. A table that cannot be written is fatal, naming it.
void write_peak_table(RunContext& run, std::span<const PeakRow> rows);

}  // namespace zent

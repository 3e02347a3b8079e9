// Reflection data in the two binary and dictionary formats that data reduction and the
// structure archives hand out: MTZ files and structure-factor mmCIF files. Both are
// recognised by their content and read into plain rows of h, k, l, F, sigma (and phi),
// which the readers then screen exactly as they screen a fixed-column file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zent {

enum class HklFormat { kText, kMtz, kMmcif };

// The format of a file by its first bytes: "MTZ " followed by a machine stamp that
// names a byte order is an MTZ file; a text whose first data block holds a _refln
// loop is an mmCIF file; anything else (a file that merely starts with the letters
// "MTZ" included) is text for the user's layout.
HklFormat hkl_format_of(std::string_view head);
HklFormat hkl_format(const std::string& path);

// The labels of a reading-layout command given for a structured file: the words of the
// text without the parentheses the command adds. Empty when the text is a layout that
// reads a fixed-column file (the default one included): the default columns are then
// taken.
std::vector<std::string> column_labels(std::string_view obsfmt);

struct HklRow {
  int h, k, l;
  float f, sig, phi;
};

struct HklTable {
  std::vector<HklRow> rows;  // in file order, rows with a missing value left out
  std::string columns;       // the columns used, for the report: "FP SIGFP"
  std::string value_label;   // the amplitude (or intensity) column
  bool intensities = false;  // the value column holds intensities
};

// Why a structured file could not be read. `label` is the column concerned (or empty),
// `found` and `wanted` the column kinds of a wrong-type column.
struct HklError {
  enum Kind { kUnreadable, kNoColumn, kWrongType, kNoAmplitude, kTooManyLabels } kind;
  std::string label;
  std::string found;
  std::string wanted;
};

// Reads a structured file: the value column (an amplitude, or an intensity when named),
// its sigma and, with `with_phase`, a phase, by the given labels or by default the first
// amplitude column, its sigma and the first phase column. Throws HklError.
HklTable read_hkl_table(const std::string& path, HklFormat format,
                        const std::vector<std::string>& labels, bool with_phase);
// The same from the bytes of a file (for the tests and the fuzzing).
HklTable read_hkl_bytes(const std::string& bytes, HklFormat format,
                        const std::vector<std::string>& labels, bool with_phase);

}  // namespace zent

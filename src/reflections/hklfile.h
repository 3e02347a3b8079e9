// Reflection data in the two binary and dictionary formats that data reduction and the
// structure archives hand out: MTZ files and structure-factor mmCIF files. Both are
// recognised by their content and read into plain rows of h, k, l, F, sigma (and phi),
// which the readers then screen exactly as they screen a fixed-column file.
#pragma once

#include <array>
#include <istream>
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

// The columns that a reading-layout command names for a structured file. By position:
// the value column, its sigma and its phase, optionally after the three index columns
// ("FP SIGFP", "H K L FP SIGFP PHI"). By assignment: "F=FP SIGF=SIGFP PHI=PHIB", in any
// order, each one optional; `labels` then holds value, sigma and phase in that order, an
// empty label where the command leaves the column to its default.
struct ColumnNames {
  std::vector<std::string> labels;
  bool assigned = false;
};

// The columns named by a reading-layout command given for a structured file: the words
// of the text without the parentheses the command adds. No labels when the text is a
// layout that reads a fixed-column file (the default one included): the default
// columns are then taken. A sigma named NONE (when the file has no column of that name)
// means that the file's values have no sigma. Throws HklError (kBadNames) for an
// assignment to anything but F, SIGF and PHI, or one without a label.
ColumnNames column_labels(std::string_view obsfmt);

struct HklRow {
  int h, k, l;
  float f, sig, phi;
};

struct HklTable {
  std::vector<HklRow> rows;  // in file order, rows with a missing value left out
  std::string columns;       // the columns used, for the report: "FP SIGFP"
  std::string value_label;   // the amplitude (or intensity) column
  bool intensities = false;  // the value column holds intensities
  bool no_sigma = false;     // no sigma column: every sigma is 1
};

// Why a structured file could not be read. `label` is the column concerned (or empty),
// `found` and `wanted` the column kinds of a wrong-type column; for a column that is not
// there, `present` lists the file's columns, each with its type ("FP (F, amplitudes)").
struct HklError {
  enum Kind { kUnreadable, kNoColumn, kWrongType, kNoAmplitude, kTooManyLabels, kBadNames } kind;
  std::string label;
  std::string found;
  std::string wanted;
  std::vector<std::string> present;
  std::string why = {};  // for an unreadable file: what is wrong, where it is known
};

// Reads a structured file: the value column (an amplitude, or an intensity when named),
// its sigma and, with `with_phase`, a phase, by the given labels (value, sigma, phase, an
// empty label for the default) or by default the first amplitude column, its sigma and
// the first phase column. Without a sigma column for the value (or with the sigma
// named NONE) every sigma is 1. Throws HklError.
HklTable read_hkl_table(const std::string& path, HklFormat format,
                        const std::vector<std::string>& labels, bool with_phase);
// The same from a stream of the file's content (an MTZ file's bytes as they stand).
HklTable read_hkl_table(std::istream& in, HklFormat format, const std::vector<std::string>& labels,
                        bool with_phase);
// The same from the bytes of a file (for the tests and the fuzzing).
HklTable read_hkl_bytes(const std::string& bytes, HklFormat format,
                        const std::vector<std::string>& labels, bool with_phase);

// One symmetry operation x' = R x + t: the rows of R, then t in 24ths of a cell edge,
// reduced to 0..23.
using SymOp24 = std::array<int, 12>;

// The crystal a structured file describes in its header: the cell and the space group.
struct HklHeader {
  bool has_cell = false;
  double cell[6] = {};       // a, b, c (Angstrom), alpha, beta, gamma (degrees)
  std::string symmetry;      // the space group as the file names it ("P 21 21 21"); empty if none
  std::vector<SymOp24> ops;  // every operation of the group, centring included; empty when
                             // the file names a group that is not known
};

// The header of a structured file from its bytes. Throws HklError (kUnreadable).
HklHeader read_hkl_header(const std::string& bytes, HklFormat format);

}  // namespace zent

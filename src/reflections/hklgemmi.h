// The two places where reflection files are handed to gemmi's readers. Kept apart, with
// an interface of plain standard types, so that this one translation unit can be built
// in the language mode gemmi's headers are written for (every compiler the project
// uses accepts them as C++17, not all as C++20).
// internal: only reflections/hklfile.cpp calls these; the rest of the program reads
// structured files through hklfile.h.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zent {

// The columns of a file as gemmi reads them: labels in file order, the MTZ column type
// letters (empty for mmCIF), the row count and the value of a column in a row (nullopt
// where the file marks it missing). `keep` holds whatever the values live in.
struct GemmiColumns {
  std::vector<std::string> labels;
  std::vector<char> mtz_types;
  std::size_t nrows = 0;
  std::function<std::optional<double>(std::size_t row, std::size_t col)> value;
  std::shared_ptr<void> keep;
};

// An MTZ file from its bytes (its header already checked). Throws HklError (kUnreadable)
// when gemmi refuses it.
GemmiColumns gemmi_mtz_columns(const std::string& bytes);

// The _refln loop of the first data block that has one, items without their category.
// Throws HklError (kUnreadable) when the file does not parse or has no such loop; the
// value function throws it for a value that is not a number.
GemmiColumns gemmi_refln_columns(const std::string& bytes);

// The crystal a file's header describes: the cell (when it has one), the space group as
// the file names it, and every operation of the group (centring included; the rows of
// the rotation, then the translation in 24ths reduced to 0..23), empty when the file
// names a group gemmi does not know.
struct GemmiHeader {
  bool has_cell = false;
  double cell[6] = {};
  std::string symmetry;
  std::vector<std::array<int, 12>> ops;
};

// The header of an MTZ file (its header already checked): the cell of the CELL record
// (or of the first dataset's DCELL), the group named by SYMINF as gemmi knows it, or by
// the SYMM operators when the name is missing or unknown. Throws HklError (kUnreadable).
GemmiHeader gemmi_mtz_header(const std::string& bytes);

// The cell (_cell) and the space group (_symmetry or _space_group, by name or number)
// of the first data block with a _refln loop. Throws HklError (kUnreadable).
GemmiHeader gemmi_refln_header(const std::string& bytes);

// The operations of a space group by its name or number, as gemmi knows it; empty when
// it does not (for the tests of the table against gemmi's groups).
std::vector<std::array<int, 12>> gemmi_group_ops(const std::string& name);

}  // namespace zent

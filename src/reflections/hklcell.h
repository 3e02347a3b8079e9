// The cell and the space group that MTZ and structure-factor mmCIF files carry in their
// headers, for the crystals whose reflections the run reads from such a file: taken
// where the commands give none, compared where they do.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "driver/core/run_context.h"
#include "reflections/hklfile.h"

namespace zent {

// What the input check learnt from the files before the cells were completed.
struct FileCrystals {
  struct One {
    std::string file;                 // the structured reflection file of the crystal
    std::optional<HklHeader> header;  // its header (none: no such file is read)
    bool cell_given = false;          // the commands gave the cell
    bool symmetry_given = false;      // the commands gave a name, a number or cards
  };
  std::array<One, 3> crystal;
};

// The header of a reflection file, when it is an MTZ or mmCIF file that can be read
// (a file that cannot is left to the reader, which says what is wrong with it).
std::optional<HklHeader> hkl_file_header(const std::string& path);

// Before the cells are completed, with the job flags reconciled: each crystal whose
// reflections the run reads from an MTZ or mmCIF file (A with AOBS; B with BOBS in a run
// that reads A; C with CXTA FOBS) takes the file's cell where no cell was given, and
// the file's space group, as the group of the built-in table with the same operations,
// where no symmetry was given; each is said on the log. A group that the table does not
// hold (another setting or origin included) is fatal.
FileCrystals take_file_crystals(RunContext& run);

// After the cells and the operators are complete: a given cell with an edge or an angle
// more than 0.5 % from the file's, and a given space group whose operations are not the
// file's, are warnings on the log; the run goes on with what the commands gave.
void compare_file_crystals(RunContext& run, const FileCrystals& files);

}  // namespace zent

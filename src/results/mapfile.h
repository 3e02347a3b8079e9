// Map files: the scaled search map written as text with a header of commands that
// restates the run, and read back in a later run; the page and grid orders of the
// map sections.
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "driver/core/run_context.h"

namespace zent {

// Writes the current map to the file named by run.lunits.mapfil. A map more than 200
// points across, or a file that cannot be opened or written, draws a warning and the
// run goes on.
void mapout(RunContext& run);

// The command interpreter that replays the header commands of a map file: the caller
// (the driver) hands it in, so that reading a map needs nothing above this folder.
using CommandInterpreter = void (*)(RunContext& run, const std::string& line,
                                    const std::string& copy, int& n);

// Reads the map file named by run.lunits.mapfil: the title, the search type and grid,
// the commands of its header (only those a map file holds, each through interpret),
// and the map values. Anything that does not fit is fatal, naming the file and the line.
void mapinp(RunContext& run, CommandInterpreter interpret);
// The same from a stream of the map file's content, `name` the file name the messages give.
void mapinp(RunContext& run, std::istream& in, const std::string& name,
            CommandInterpreter interpret);

// One line "label text" per symmetry operator of crystal icrys (1 A, 2 B, 3 C; any
// other number writes nothing), with the label of that crystal's header command.
void symout(RunContext& run, std::ostream& out, int icrys);

// The text of operator n of crystal icrys as written by symout: "-x, 1/2+y, -z".
std::string symop_text(const Spgcym& sg, int n, int icrys);

// Page order to grid order: on entry i1, i2, i3 are the positions across, down and
// along the sections; on return the grid indices along search angles 1, 2, 3, each
// checked against its grid count.
void cvindx(RunContext& run, int& i1, int& i2, int& i3, int iacros, int idown);

}  // namespace zent

// Rotation-function maps computed by the ORBA program, read from its list of angles
// and values.
#pragma once

#include <istream>
#include <string>

#include "driver/core/run_context.h"

namespace zent {

// Reads the ORBA map file run.fitfit.orbfil onto the search grid, scales its largest
// magnitude to 999 and hands the map to the map statistics.
void orbain(RunContext& run);
// The same from a stream of the file's content, `name` the file name the listing and the
// messages give.
void orbain(RunContext& run, std::istream& in, const std::string& name);

}  // namespace zent

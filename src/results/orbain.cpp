/*
 * Turns a text list of rotation angles and function values into a map on the search grid. Both
 * entry points run orbain_grid first, so that conventions and grid limits stand before
 * read_orba_values places a record. Reading gathers the largest magnitude on the way, and a last
 * pass scales the valued points by it. Input that can't be opened or read, or that leaves nothing
 * to scale, ends the run through fatal.
 */
#include "results/orbain.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/core/input_file.h"
#include "driver/core/layout.h"
#include "driver/core/messages.h"
#include "rotation/limits.h"
#include "rotation/search_map.h"

namespace zent {

namespace {

bool blank(const std::string& rec) { return rec.find_first_not_of(" \t") == std::string::npos; }

// The listing's account of the file and the grid of the search, before the file is read.
void orbain_grid(RunContext& run, const std::string& name) {
  Angtyp& at = run.angtyp;
  at.polcnv = "XYK";
  at.eulcnv = "ZXZ";
  at.ortcod = "BYBCX";
  run.geegee.igeval = 4;
  nupage(run);
  put(run.prt(),
      "(5X,'Reading the Rotation Function Values from the ','ORBA Program',/,/,10X,'Map file name                   --   ',A,/,10X,'Reading format (Th3, Th2, Th1)  --   (3F10.2, F20.4)')",
      name);
  cklmts(run, 1);
}

// The values of the file onto the grid, scaled so that the largest magnitude is 999.
void read_orba_values(RunContext& run, std::istream& file, const std::string& name) {
  // Every grid point starts without a value; the file supplies the values it holds.
  std::span<float> map = current_map(run);
  // Kept apart from the map because any finite number, zero included, can be a value from the
  // file.
  std::vector<char> supplied(map.size(), 0);
  const Slimtz& s = run.slimtz;
  static const Layout record{"(3F10.2,F20.4)"};
  RecordReader in(file);
  float largest = 0.0f;  // the largest magnitude read
  long outside = 0;
  std::string rec;
  while (in.next(rec)) {
    if (blank(rec)) continue;  // a blank record holds no point
    float ang[3] = {};
    float value = 0.0f;
    std::istringstream one(rec);
    RecordReader line(one);
    // A record starts with the third angle, so the targets run backwards and ang[a] belongs to
    // axis a.
    std::array<Target, 4> t{ang[2], ang[1], ang[0], value};
    // An infinite value would become the largest magnitude and bring the scale to zero.
    if (read_records(line, record, t) != ReadStatus::kOk || !std::isfinite(value) ||
        !std::isfinite(ang[0]) || !std::isfinite(ang[1]) || !std::isfinite(ang[2]))
      fatal(run, "(/,' ORBAIN> *Fatal* ','Error ',A,' ORBA file ',A,/,' PROGRAM ABORT')", "reading",
            name);
    int idx[3];
    bool inside = true;
    for (int a = 0; a < 3; ++a) {
      idx[a] = 1;
      // A zero increment leaves the index at 1 and must not reach the division.
      if (s.anginc[a] != 0.0f) {
        // Nearest grid point, counted from 1: with start 0 and step 30, angle 46 gives 3.03, index
        // 3, and angle 44 gives 2.97, index 2.
        const float x = (ang[a] - s.angbeg[a]) / s.anginc[a] + 1.5f;
        // The range is tested before the cast, since converting a float too large for int is
        // undefined; 0 marks the index as off the grid.
        idx[a] = x >= 1.0f && x < 2.0e9f ? static_cast<int>(x) : 0;
      }
      if (idx[a] < 1 || idx[a] > s.ngrid[a]) inside = false;
    }
    if (!inside) {
      ++outside;
      continue;
    }
    const std::size_t p = grid_offset(s, idx[0], idx[1], idx[2]);
    // A later record for the same point replaces the earlier value.
    map[p] = value;
    supplied[p] = 1;
    largest = std::max(largest, std::fabs(value));
  }
  long missing = 0;
  for (std::size_t p = 0; p < map.size(); ++p) {
    if (!supplied[p]) {
      map[p] = kNoValue;
      ++missing;
    }
  }
  if (outside > 0)
    put(run.log(),
        "(' ORBAIN> *Warning* ',I9,' records of the ORBA file lie outside ','the search grid -- IGNORED')",
        outside);
  if (missing > 0) {
    put(run.log(),
        "(' ORBAIN> *Warning* ',I9,' grid points are not in the ORBA file ','and have no value')",
        missing);
    put(run.prt(), "(/,10X,'Grid points without a value in the file   ',I9)", missing);
  }
  // Also reached when the file is empty or all its records lie off the grid; it keeps the division
  // below from a zero divisor.
  if (largest < 0.001f)
    fatal(run, "(/,' ORBAIN> *Fatal* ','Maximum value of the map is 0.',/,' PROGRAM ABORT')");
  put(run.prt(),
      "(/,/,10X,'Maximum value of the map is ',F20.4,/,10X,'This will be re-scaled to 999.0')",
      largest);
  // A largest magnitude of 600 gives 1.665, so 500 becomes 832.5 and -600 becomes -999.
  const float scale = 999.0f / largest;
  for (float& v : map)
    if (v > kNoValueLimit) v *= scale;
}

}  // namespace

void orbain(RunContext& run) {
  const std::string name(run.fitfit.orbfil.trimmed());
  orbain_grid(run, name);
  std::unique_ptr<std::istream> file;
  try {
    file = open_input(run_file(run, name));
  } catch (const InputFileError& e) {
    fatal(run, "(/,' ORBAIN> *Fatal* ','Error ',A,' ORBA file ',A,/,' PROGRAM ABORT')",
          e.kind == InputFileError::kOpen ? "opening" : "reading", name);
  }
  read_orba_values(run, *file, name);
}

void orbain(RunContext& run, std::istream& in, const std::string& name) {
  orbain_grid(run, name);
  read_orba_values(run, in, name);
}

}  // namespace zent

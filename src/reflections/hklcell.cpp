/*
 * Fills in or checks a crystal's cell and space group from the header of its reflection file.
 * take_file_crystals runs first: it writes header values into the run only where the commands left
 * a gap, and records in FileCrystals what had been given. compare_file_crystals uses that record
 * later, once the operators are complete, to warn about given values that disagree with the file.
 * A crystal without a header passes through both unchanged.
 */
#include "reflections/hklcell.h"

#include <cmath>
#include <span>
#include <string_view>
#include <vector>

#include "crystal/spgtab.h"
#include "driver/core/input_file.h"
#include "driver/core/layout.h"
#include "driver/core/messages.h"

namespace zent {

namespace {

constexpr std::string_view kLetter[3] = {"A", "B", "C"};

// The reflection file of crystal c when the run reads it, else empty.
std::string read_file_of(const RunContext& run, int c) {
  const Cntrol& f = run.cntrol;
  switch (c) {
    case 1:
      return f.laobs ? std::string(run.acryst.obsfil.trimmed()) : std::string();
    case 2:
      return f.laobs && f.lbobs ? std::string(run.bcryst.obsfil.trimmed()) : std::string();
    default:
      return f.lcobs ? std::string(run.ccryst.obsfil.trimmed()) : std::string();
  }
}

bool symmetry_given(const Spgcym& sg, int c) {
  // Any one of a name, a table number or operators is enough. take_file_crystals has to ask before
  // it fills in spgnam, or the file's own group would look like a given one.
  return !sg.spgnam(c).blank() || sg.nspg(c) > 0 || sg.nsym(c) > 0;
}

// The pure translations among a group's operations: its centring vectors.
std::vector<std::array<int, 3>> centring_of(const std::vector<SymOp24>& ops) {
  std::vector<std::array<int, 3>> out;
  for (const SymOp24& o : ops) {
    bool identity = true;
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k)
        identity = identity && o[static_cast<std::size_t>(3 * i + k)] == (i == k ? 1 : 0);
    // Entries 0 to 8 are the rotation by rows and 9 to 11 the translation, so the identity
    // operation itself adds the zero vector.
    if (identity) out.push_back({o[9], o[10], o[11]});
  }
  if (out.empty()) out.push_back({0, 0, 0});
  return out;
}

std::string symmetry_name(const HklHeader& h) {
  return h.symmetry.empty() ? std::string("without a name") : h.symmetry;
}

}  // namespace

std::optional<HklHeader> hkl_file_header(const std::string& path) {
  std::string bytes;
  try {
    bytes = read_input_file(path);
  } catch (const InputFileError&) {
    return std::nullopt;
  }
  const HklFormat format = hkl_format_of(bytes);
  // The format is judged from the bytes, not from the file name. Plain text has no header to offer
  // and is not an error here.
  if (format == HklFormat::kText) return std::nullopt;
  try {
    return read_hkl_header(bytes, format);
  } catch (const HklError&) {
    return std::nullopt;
  }
}

FileCrystals take_file_crystals(RunContext& run) {
  FileCrystals out;
  Spgcym& sg = run.spgcym;
  for (int c = 1; c <= 3; ++c) {
    FileCrystals::One& one = out.crystal[static_cast<std::size_t>(c - 1)];
    one.file = read_file_of(run, c);
    if (one.file.empty()) continue;
    one.header = hkl_file_header(run_file(run, one.file));
    if (!one.header) continue;
    const HklHeader& h = *one.header;
    // This points into run.celdim, so cell_given must be settled before the loop below writes the
    // file's values through it.
    float* cell = run.celdim.cell[c - 1];
    // A first edge of 1.0 is the value of a cell never given.
    one.cell_given = cell[0] != 1.0f;
    one.symmetry_given = symmetry_given(sg, c);
    if (!one.cell_given && h.has_cell) {
      for (int i = 0; i < 6; ++i) cell[i] = static_cast<float>(h.cell[i]);
      put(run.log(), "(' CHEKIN> ','Cell of crystal ',A,' taken from ',A,' :',6F9.3)",
          kLetter[c - 1], one.file, std::span<const float>(cell, 6));
    }
    if (!one.symmetry_given && !h.symmetry.empty()) {
      // The operations alone choose the group; the file's name for it only shows that it has one
      // and goes into the messages. A result of 0 means that no table group matches, which stops
      // the run only here, since given symmetry skips this block.
      const int n = table_group_of(h.ops);
      if (n == 0)
        fatal(
            run,
            "(/,' CHEKIN> *Fatal* ','Space group ',A,' of ',A,' crystal reflection file ',A,' is not a group of the built-in table (the 65 groups without mirrors or inversions, in their standard settings)',/,' PROGRAM ABORT')",
            symmetry_name(h), kLetter[c - 1], one.file);
      // The table's name, so that the group is listed as if the command had named it.
      sg.spgnam(c) = run.symspg.spgtab(n);
      put(run.log(),
          "(' CHEKIN> ','Space group of crystal ',A,' taken from ',A,' : ',A,' (',A,', number',I4,')')",
          kLetter[c - 1], one.file, h.symmetry, run.symspg.spgtab(n).trimmed(), n);
    }
  }
  return out;
}

void compare_file_crystals(RunContext& run, const FileCrystals& files) {
  const Spgcym& sg = run.spgcym;
  for (int c = 1; c <= 3; ++c) {
    const FileCrystals::One& one = files.crystal[static_cast<std::size_t>(c - 1)];
    if (!one.header) continue;
    const HklHeader& h = *one.header;
    if (one.cell_given && h.has_cell) {
      const float* cell = run.celdim.cell[c - 1];
      bool differs = false;
      float file[6];
      for (int i = 0; i < 6; ++i) {
        file[i] = static_cast<float>(h.cell[i]);
        // The tolerance is relative to the file's value. For an edge of 30 it is 0.15, so 30.1
        // passes and 30.6 differs; for an angle of 90 it is 0.45, so 90.4 passes and 91.8 differs.
        // The loop does not stop at the first difference, because the warning prints all six file
        // values.
        differs = differs || std::fabs(cell[i] - file[i]) > 0.005f * std::fabs(file[i]);
      }
      if (differs)
        put(run.log(),
            "(' CHEKIN> *Warning* ','Cell of crystal ',A,' differs from the cell in ',A,' by more than 0.5 %',/,' CHEKIN> ','  given ',6F9.3,/,' CHEKIN> ','  file  ',6F9.3)",
            kLetter[c - 1], one.file, std::span<const float>(cell, 6),
            std::span<const float>(file, 6));
    }
    if (one.symmetry_given && !h.symmetry.empty()) {
      // The commands' operators with their lattice's centring: a named or numbered
      // group's own, the file's for operator cards (which list no centring).
      std::string given;
      std::vector<std::array<int, 3>> centring;
      // A name takes precedence over a number, and a number over operator cards. The first letter
      // of the group symbol selects the centring vectors; the symbol is not blank here, so
      // given[0] exists.
      if (!sg.spgnam(c).blank()) {
        given = sg.spgnam(c).trimmed();
        centring = centring_vectors(given[0]);
      } else if (sg.nspg(c) > 0) {
        given = "number " + std::to_string(sg.nspg(c));
        centring = centring_vectors(run.symspg.spgtab(sg.nspg(c)).view()[0]);
      } else {
        given = "operator cards";
        centring = centring_of(h.ops);
      }
      // A file that names a group but yields no operations cannot be matched, so it is reported as
      // different without comparing.
      if (h.ops.empty() || crystal_ops(run, c, centring) != normalized_ops(h.ops))
        put(run.log(),
            "(' CHEKIN> *Warning* ','Space group of crystal ',A,' (',A,') differs from the space group ',A,' in ',A)",
            kLetter[c - 1], given, symmetry_name(h), one.file);
    }
  }
}

}  // namespace zent

// Coordinate models in mmCIF form, the archive's own format: the atoms of the first
// model as the fields of PDB atom records, so that one set of rules (hydrogens,
// alternate positions, B values) serves both forms. The values go across as numbers,
// never through the fixed PDB columns, which cannot hold every value mmCIF can. Kept in
// a source of its own, built as C++17 for gemmi's headers, with an interface of plain
// standard types.
#pragma once

#include <string>
#include <vector>

namespace zent {

// True when the text is an mmCIF file: its first word, after blank and comment lines,
// opens a data block ("data_...").
bool is_mmcif_text(const std::string& text);

// One atom site as the fields of a PDB atom record: the name as in columns 13-16 (a
// leading blank for a one-letter element with a short name), the alternate position,
// the residue name, chain, residue number (as text) and insertion code.
struct ModelAtom {
  std::string name;
  char alt = ' ';
  std::string resn;
  char chain = ' ';
  std::string resnum;
  char icode = ' ';
  double x = 0.0, y = 0.0, z = 0.0, occ = 1.0, b = 0.0;
};

// The atom sites of the first model of an mmCIF coordinate file. Returns false, with a
// reason in `why`, when gemmi cannot read the file, an integer item of the atom sites is
// beyond the range of a 4-byte integer (refused before it is converted), or there are
// no atom sites.
bool mmcif_atoms(const std::string& text, std::vector<ModelAtom>& atoms, std::string& why);

}  // namespace zent

// Coordinate models in mmCIF form, the archive's own format: the atoms of the first
// model turned into PDB atom records, so that one reader (with its rules for hydrogens,
// alternate positions and B values) serves both forms. Kept in a source of its own,
// built as C++17 for gemmi's headers, with an interface of plain standard types.
#pragma once

#include <string>

namespace zent {

// True when the text is an mmCIF file: its first word, after blank and comment lines,
// opens a data block ("data_...").
bool is_mmcif_text(const std::string& text);

// The ATOM and HETATM records (PDB columns) of the first model of an mmCIF coordinate
// file. Returns false, with a reason in `why`, when gemmi cannot read the file or it
// holds no atom sites.
bool mmcif_atoms_as_pdb(const std::string& text, std::string& records, std::string& why);

}  // namespace zent

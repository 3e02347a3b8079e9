/*
 * Recognizes mmCIF text by its opening word and rewrites the atoms of its first model as
 * fixed-column PDB records. gemmi parses the text, then every atom becomes one formatted line
 * appended to the caller's string. The two public functions share no state, and the second does
 * not call the first.
 */
#include "translation/modelcif.h"

#include <cctype>
#include <cstdio>
#include <exception>
#include <gemmi/cif.hpp>
#include <gemmi/mmcif.hpp>

namespace zent {

bool is_mmcif_text(const std::string& text) {
  std::size_t p = 0;
  while (p < text.size()) {
    const std::size_t b = text.find_first_not_of(" \t\r\n", p);
    if (b == std::string::npos) return false;
    if (text[b] != '#') {
      if (text.size() - b < 5) return false;
      std::string head = text.substr(b, 5);
      for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return head == "data_";
    }
    // A last comment line without a newline sets p to npos, which ends the loop with the answer
    // false.
    p = text.find('\n', b);
  }
  return false;
}

namespace {

// An atom name in columns 13-16: a name of four characters, or of an element with a
// two-letter symbol, starts in column 13; others start in column 14 (" CA " is an
// alpha carbon, "CA  " a calcium ion).
std::string pdb_atom_name(const std::string& name, const char* element) {
  std::string out = (name.size() >= 4 || (element[0] && element[1])) ? name : " " + name;
  // Short names are padded and longer ones cut to four characters, so the columns after the name
  // stay in place.
  out.resize(4, ' ');
  return out;
}

}  // namespace

bool mmcif_atoms_as_pdb(const std::string& text, std::string& records, std::string& why) {
  gemmi::Structure st;
  try {
    const gemmi::cif::Document doc = gemmi::cif::read_memory(text.data(), text.size(), "model");
    st = gemmi::make_structure(doc);
  } catch (const std::exception& e) {
    // On this path records still holds the caller's old text, since it is cleared only after a
    // successful read.
    why = e.what();
    return false;
  }
  records.clear();
  if (st.models.empty()) {
    why = "no atom sites";
    return false;
  }
  char line[96];
  for (const gemmi::Chain& chain : st.models[0].chains) {
    for (const gemmi::Residue& res : chain.residues) {
      for (const gemmi::Atom& a : res.atoms) {
        const char* element = a.element.uname();
        // Serial and residue numbers wrap to fit their columns: serial 100000 is written as 0. A
        // chain name keeps its first character, a residue name its first three.
        std::snprintf(line, sizeof line,
                      "%-6s%5d %4s%c%3.3s %c%4d%c   %8.3f%8.3f%8.3f%6.2f%6.2f          %2s\n",
                      res.het_flag == 'H' ? "HETATM" : "ATOM", a.serial % 100000,
                      pdb_atom_name(a.name, element).c_str(), a.altloc ? a.altloc : ' ',
                      res.name.c_str(), chain.name.empty() ? ' ' : chain.name[0],
                      res.seqid.num.value % 10000, res.seqid.icode == '\0' ? ' ' : res.seqid.icode,
                      a.pos.x, a.pos.y, a.pos.z, static_cast<double>(a.occ),
                      static_cast<double>(a.b_iso), element);
        records += line;
      }
    }
  }
  if (records.empty()) {
    why = "no atom sites";
    return false;
  }
  return true;
}

}  // namespace zent

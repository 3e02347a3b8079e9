#include "translation/modelcif.h"

#include <cctype>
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

namespace {

// An integer item of the atom sites (serial, sequence numbers, model number) that a
// 4-byte integer cannot hold: the structure builder would overflow converting it.
bool integer_out_of_range(const std::string& v) {
  std::size_t p = (!v.empty() && (v[0] == '-' || v[0] == '+')) ? 1 : 0;
  const std::size_t digits = v.find_first_not_of("0123456789", p);
  const std::size_t n = (digits == std::string::npos ? v.size() : digits) - p;
  return n > 9;
}

bool range_checked(const gemmi::cif::Document& doc, std::string& why) {
  static const char* const kIntegers[] = {"id", "auth_seq_id", "label_seq_id", "pdbx_PDB_model_num",
                                          "label_entity_id"};
  for (const gemmi::cif::Block& block : doc.blocks) {
    for (const char* tag : kIntegers) {
      const std::string full = std::string("_atom_site.") + tag;
      for (const std::string& v : const_cast<gemmi::cif::Block&>(block).find_values(full)) {
        if (integer_out_of_range(v)) {
          why = "the value " + v.substr(0, 40) + " of " + full + " is out of range";
          return false;
        }
      }
    }
  }
  return true;
}

}  // namespace

bool mmcif_atoms(const std::string& text, std::vector<ModelAtom>& atoms, std::string& why) {
  gemmi::Structure st;
  try {
    const gemmi::cif::Document doc = gemmi::cif::read_memory(text.data(), text.size(), "model");
    if (!range_checked(doc, why)) return false;
    st = gemmi::make_structure(doc);
  } catch (const std::exception& e) {
    why = e.what();
    return false;
  }
  atoms.clear();
  if (st.models.empty()) {
    why = "no atom sites";
    return false;
  }
  for (const gemmi::Chain& chain : st.models[0].chains) {
    for (const gemmi::Residue& res : chain.residues) {
      for (const gemmi::Atom& a : res.atoms) {
        ModelAtom m;
        m.name = pdb_atom_name(a.name, a.element.uname());
        m.alt = a.altloc ? a.altloc : ' ';
        m.resn = res.name;
        m.chain = chain.name.empty() ? ' ' : chain.name[0];
        m.resnum = res.seqid.num.has_value() ? std::to_string(res.seqid.num.value) : "";
        m.icode = res.seqid.icode == '\0' ? ' ' : res.seqid.icode;
        m.x = a.pos.x;
        m.y = a.pos.y;
        m.z = a.pos.z;
        m.occ = static_cast<double>(a.occ);
        m.b = static_cast<double>(a.b_iso);
        atoms.push_back(std::move(m));
      }
    }
  }
  if (atoms.empty()) {
    why = "no atom sites";
    return false;
  }
  return true;
}

}  // namespace zent

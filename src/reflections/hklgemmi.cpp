/*
 * Turns the bytes of an MTZ or mmCIF reflection file into plain standard types, with gemmi doing
 * the parsing. The column functions return labels and a row count at once but leave the values in
 * gemmi's own object, which the returned accessor reads on demand and a shared pointer keeps
 * alive. The header functions parse the bytes separately and copy out the cell, the group's name
 * and its operations, so their results hold nothing of gemmi's. They take the cell before the
 * space group, because its angles take part in the group lookup.
 */
#include "reflections/hklgemmi.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <gemmi/cif.hpp>
#include <gemmi/mmcif_impl.hpp>
#include <gemmi/mtz.hpp>
#include <gemmi/numb.hpp>
#include <gemmi/symmetry.hpp>
#include <gemmi/unitcell.hpp>

#include "reflections/hklfile.h"

namespace zent {

namespace {

[[noreturn]] void unreadable(std::string why = {}) {
  throw HklError{HklError::kUnreadable, {}, {}, {}, {}, std::move(why)};
}

// Every operation of a group: rotations in whole numbers, translations in 24ths of a
// cell edge, reduced to 0..23.
std::vector<std::array<int, 12>> all_ops(const gemmi::GroupOps& g) {
  std::vector<std::array<int, 12>> out;
  for (const gemmi::Op& op : g.all_ops_sorted()) {
    std::array<int, 12> o{};
    for (int i = 0; i < 3; ++i) {
      // gemmi keeps rotations in 24ths as well, so 24 becomes 1 and -24 becomes -1; the division
      // is exact only for whole-number rotation parts.
      for (int k = 0; k < 3; ++k) o[3 * i + k] = op.rot[i][k] / gemmi::Op::DEN;
      // The % operator keeps the sign of its left side, hence the second step: a translation of -6
      // stays -6, then becomes 18.
      o[9 + i] = ((op.tran[i] % gemmi::Op::DEN) + gemmi::Op::DEN) % gemmi::Op::DEN;
    }
    out.push_back(o);
  }
  return out;
}

void set_cell(GemmiHeader& h, const gemmi::UnitCell& c) {
  // Written as a negated conjunction so that a NaN, which fails its comparison, is refused along
  // with zero and negative values; the header is then left untouched.
  if (!(c.a > 0.0 && c.b > 0.0 && c.c > 0.0 && c.alpha > 0.0 && c.beta > 0.0 && c.gamma > 0.0))
    return;
  h.has_cell = true;
  const double v[6] = {c.a, c.b, c.c, c.alpha, c.beta, c.gamma};
  for (int i = 0; i < 6; ++i) h.cell[i] = v[i];
}

std::string trimmed(const std::string& s) {
  const std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

}  // namespace

GemmiColumns gemmi_mtz_columns(const std::string& bytes) {
  auto mtz = std::make_shared<gemmi::Mtz>();
  try {
    gemmi::MemoryStream in(bytes.data(), bytes.size());
    mtz->read_first_bytes(in);
    mtz->read_main_headers(in);
    // Column records fewer than NCOL announces can leave nothing to read.
    if (mtz->columns.empty() || mtz->nreflections <= 0)
      unreadable("no reflections in the MTZ file");
    // The headers have to come first: they give the column and reflection counts that size this
    // read.
    mtz->read_raw_data(in);
  } catch (const std::exception& e) {
    unreadable(e.what());
  }
  GemmiColumns out;
  for (const gemmi::Mtz::Column& c : mtz->columns) {
    out.labels.push_back(c.label);
    out.mtz_types.push_back(c.type);
  }
  out.nrows = static_cast<std::size_t>(std::max(mtz->nreflections, 0));
  const std::size_t ncol = mtz->columns.size();
  const float valm = mtz->valm;
  const gemmi::Mtz* m = mtz.get();
  // Values lie row by row, so with 5 columns, row 2 and column 3 (both from 0) give element 13.
  // Neither index is checked here; the caller must stay within nrows and the labels.
  out.value = [m, ncol, valm](std::size_t row, std::size_t col) -> std::optional<double> {
    const float v = m->data[row * ncol + col];
    // A value is missing when it is NaN or equals the marker number held in valm.
    if (std::isnan(v) || (!std::isnan(valm) && v == valm)) return std::nullopt;
    return static_cast<double>(v);
  };
  // The accessor holds a bare pointer into this object, so it may be called only while keep, or a
  // copy of it, is alive.
  out.keep = mtz;
  return out;
}

GemmiColumns gemmi_refln_columns(const std::string& bytes) {
  // On the heap because the accessor points inside the document, which must keep its address after
  // the return.
  auto doc = std::make_shared<gemmi::cif::Document>();
  try {
    *doc = gemmi::cif::read_memory(bytes.data(), bytes.size(), "reflections");
  } catch (const std::exception& e) {
    unreadable(e.what());
  }
  const gemmi::cif::Loop* loop = nullptr;
  for (gemmi::cif::Block& block : doc->blocks) {
    loop = block.find_loop("_refln.index_h").get_loop();
    if (loop) break;
  }
  if (!loop || loop->tags.empty()) unreadable("no loop of _refln items");
  GemmiColumns out;
  constexpr std::size_t kPrefix = 7;  // "_refln."
  for (const std::string& tag : loop->tags)
    out.labels.push_back(tag.size() > kPrefix ? tag.substr(kPrefix) : tag);
  out.nrows = loop->length();
  out.value = [loop](std::size_t row, std::size_t col) -> std::optional<double> {
    const std::string& s = loop->val(row, col);
    if (gemmi::cif::is_null(s)) return std::nullopt;
    // Text that is no number comes back as NaN. The check runs only for a value that is asked for,
    // so a column of text flags does no harm until it is read.
    const double v = gemmi::cif::as_number(s);
    if (std::isnan(v))
      unreadable("the value '" + s.substr(0, 20) + "' of _refln." +
                 (col < loop->tags.size() && loop->tags[col].size() > 7 ? loop->tags[col].substr(7)
                                                                        : std::string("?")) +
                 " in row " + std::to_string(row + 1) + " of the loop is not a number");
    return v;
  };
  out.keep = doc;
  return out;
}

GemmiHeader gemmi_mtz_header(const std::string& bytes) {
  gemmi::Mtz mtz;
  try {
    gemmi::MemoryStream in(bytes.data(), bytes.size());
    mtz.read_first_bytes(in);
    mtz.read_main_headers(in);
  } catch (const std::exception& e) {
    unreadable(e.what());
  }
  GemmiHeader out;
  set_cell(out, mtz.cell);
  // Datasets are tried in file order only while no cell has been accepted, so a later one cannot
  // overwrite it.
  for (const gemmi::Mtz::Dataset& d : mtz.datasets)
    if (!out.has_cell) set_cell(out, d.cell);
  // The lookup below also takes alpha and gamma, which tell the hexagonal from the rhombohedral
  // setting of a name such as R 3; the cell must therefore be set by now.
  out.symmetry = trimmed(mtz.spacegroup_name);
  // The group by its name, as gemmi sets it up; by the operators written in the file
  // when the name is missing or unknown.
  const gemmi::SpaceGroup* named =
      out.symmetry.empty()
          ? nullptr
          : gemmi::find_spacegroup_by_name(out.symmetry, out.has_cell ? out.cell[3] : 0.0,
                                           out.has_cell ? out.cell[5] : 0.0);
  if (named) {
    out.ops = all_ops(named->operations());
  } else if (!mtz.symops.empty()) {
    const gemmi::GroupOps g = gemmi::split_centering_vectors(mtz.symops);
    out.ops = all_ops(g);
    // A name gemmi does not recognise is kept as the file gives it; only a blank one is replaced.
    if (out.symmetry.empty()) {
      const gemmi::SpaceGroup* sg = gemmi::find_spacegroup_by_ops(g);
      out.symmetry = sg ? sg->hm : "given by its operators";
    }
  }
  return out;
}

GemmiHeader gemmi_refln_header(const std::string& bytes) {
  gemmi::cif::Document doc;
  try {
    doc = gemmi::cif::read_memory(bytes.data(), bytes.size(), "reflections");
  } catch (const std::exception& e) {
    unreadable(e.what());
  }
  gemmi::cif::Block* block = nullptr;
  for (gemmi::cif::Block& b : doc.blocks) {
    if (b.find_loop("_refln.index_h").get_loop()) {
      block = &b;
      break;
    }
  }
  if (!block) unreadable();
  GemmiHeader out;
  try {
    gemmi::UnitCell cell;
    gemmi::impl::set_cell_from_mmcif(*block, cell);
    set_cell(out, cell);
  } catch (const std::exception&) {
    // a cell that is not numbers: none
  }
  const char* const kNames[] = {"_symmetry.space_group_name_H-M", "_space_group.name_H-M_alt",
                                "_symmetry.Int_Tables_number", "_space_group.IT_number"};
  // Names are tried before numbers, and the first value that is neither null nor blank settles the
  // search.
  for (const char* tag : kNames) {
    const std::string* v = block->find_value(tag);
    if (!v || gemmi::cif::is_null(*v)) continue;
    out.symmetry = trimmed(gemmi::cif::as_string(*v));
    if (out.symmetry.empty()) continue;
    if (const gemmi::SpaceGroup* sg = gemmi::find_spacegroup_by_name(
            out.symmetry, out.has_cell ? out.cell[3] : 0.0, out.has_cell ? out.cell[5] : 0.0))
      out.ops = all_ops(sg->operations());
    // Reached for an unknown name too: symmetry then keeps the text and ops stays empty.
    break;
  }
  return out;
}

std::vector<std::array<int, 12>> gemmi_group_ops(const std::string& name) {
  const gemmi::SpaceGroup* sg = gemmi::find_spacegroup_by_name(name);
  if (!sg) return {};
  return all_ops(sg->operations());
}

}  // namespace zent

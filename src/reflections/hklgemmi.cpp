/*
 * Parses the bytes of an MTZ or mmCIF file and offers its columns through a lookup function, so
 * values are converted only when asked for. That function holds a raw pointer into the parsed
 * object, which `keep` owns, so `keep` must outlive every call of `value`. Parse errors surface at
 * once as kUnreadable, but a bad mmCIF number only when its cell is looked up.
 */
#include "reflections/hklgemmi.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <gemmi/cif.hpp>
#include <gemmi/mtz.hpp>
#include <gemmi/numb.hpp>

#include "reflections/hklfile.h"

namespace zent {

namespace {

[[noreturn]] void unreadable() { throw HklError{HklError::kUnreadable, {}, {}, {}}; }

}  // namespace

GemmiColumns gemmi_mtz_columns(const std::string& bytes) {
  auto mtz = std::make_shared<gemmi::Mtz>();
  try {
    gemmi::MemoryStream in(bytes.data(), bytes.size());
    mtz->read_first_bytes(in);
    mtz->read_main_headers(in);
    mtz->read_raw_data(in);
  } catch (const std::exception&) {
    unreadable();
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
  out.value = [m, ncol, valm](std::size_t row, std::size_t col) -> std::optional<double> {
    // Values lie row by row: with 8 columns, row 2 and column 3 is element 19. The indices are not
    // checked here.
    const float v = m->data[row * ncol + col];
    // The file's missing-value marker may itself be NaN, which equals nothing, so NaN is tested
    // separately.
    if (std::isnan(v) || (!std::isnan(valm) && v == valm)) return std::nullopt;
    return static_cast<double>(v);
  };
  out.keep = mtz;
  return out;
}

GemmiColumns gemmi_refln_columns(const std::string& bytes) {
  auto doc = std::make_shared<gemmi::cif::Document>();
  try {
    *doc = gemmi::cif::read_memory(bytes.data(), bytes.size(), "reflections");
  } catch (const std::exception&) {
    unreadable();
  }
  const gemmi::cif::Loop* loop = nullptr;
  for (gemmi::cif::Block& block : doc->blocks) {
    loop = block.find_loop("_refln.index_h").get_loop();
    if (loop) break;
  }
  if (!loop || loop->tags.empty()) unreadable();
  GemmiColumns out;
  constexpr std::size_t kPrefix = 7;  // "_refln."
  for (const std::string& tag : loop->tags)
    out.labels.push_back(tag.size() > kPrefix ? tag.substr(kPrefix) : tag);
  out.nrows = loop->length();
  out.value = [loop](std::size_t row, std::size_t col) -> std::optional<double> {
    const std::string& s = loop->val(row, col);
    if (gemmi::cif::is_null(s)) return std::nullopt;
    const double v = gemmi::cif::as_number(s);
    // Null entries have already returned as missing, so NaN here means text that is no number.
    if (std::isnan(v)) unreadable();
    return v;
  };
  out.keep = doc;
  return out;
}

}  // namespace zent

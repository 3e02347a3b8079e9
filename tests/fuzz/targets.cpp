#include "targets.h"

#include <array>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "crystal/spgtab.h"
#include "driver/commands.h"
#include "driver/core/input_file.h"
#include "driver/core/layout.h"
#include "driver/core/run_context.h"
#include "driver/intprt.h"
#include "reflections/hklfile.h"
#include "reflections/readers.h"
#include "reflections/shells.h"
#include "results/mapfile.h"
#include "rotation/chekin.h"
#include "translation/model.h"
#include "translation/modelcif.h"

namespace zent::fuzz {

namespace {

// A run on string streams, as the unit tests use, with the defaults set; standard
// error (the fatal messages once more) is a string too.
struct Run {
  std::istringstream in;
  std::ostringstream log, prt, err;
  RunContext run{in, log, err};
  Run() {
    run.bind_listing(prt);
    initss(run);
  }
};

std::string text_of(const std::uint8_t* data, std::size_t size) {
  // The explicit length keeps zero bytes inside the data, where a C string would stop.
  return std::string(reinterpret_cast<const char*>(data), size);
}

template <class F>
void guarded(F&& f) {
  try {
    f();
  } catch (const RunEnd&) {
    // a fatal message ended the run: a normal outcome
  }
}

}  // namespace

int commands(const std::uint8_t* data, std::size_t size) {
  Run r;
  guarded([&] {
    feed_commands(r.run, text_of(data, size));
    chekin(r.run, 1);
  });
  return 0;
}

int layout(const std::uint8_t* data, std::size_t size) {
  const std::string text = text_of(data, size);
  const std::size_t nl = text.find('\n');
  const std::string lay = text.substr(0, nl);
  try {
    const Layout l(lay);
    std::ostringstream out;
    put(out, l, 12, -3.25f, "text", 1.0e30f, -7, 0.0f);
    std::istringstream in(nl == std::string::npos ? std::string() : text.substr(nl + 1));
    RecordReader rr(in);
    int a = 0, b = 0;
    float x = 0.0f, y = 0.0f;
    std::string s;
    std::array<Target, 5> t{a, x, b, y, Target(s, 8)};
    // The cap of 100 bounds the work whatever the layout and the records.
    for (int n = 0; n < 100 && read_records(rr, l, t) == ReadStatus::kOk; ++n) {
    }
  } catch (const LayoutError&) {
    // an unusable layout is refused: a normal outcome
  }
  return 0;
}

int reflections(const std::uint8_t* data, std::size_t size) {
  const std::string text = text_of(data, size);
  const std::size_t nl = text.find('\n');
  const std::string lay = text.substr(0, std::min<std::size_t>(nl, 72));
  std::istringstream file(nl == std::string::npos ? std::string() : text.substr(nl + 1));
  Run r;
  guarded([&] {
    // The file is named for the messages only: the content comes from the stream.
    feed_commands(r.run, "ACEL 30 35 40\nASYM P212121\nRESO 10 3\nAOBS fuzz.hkl\n");
    r.run.acryst.obsfmt = lay;
    chekin(r.run, 1);
    gtdgrd(r.run);
    fobsin(r.run, 1, file, "fuzz.hkl");
  });
  return 0;
}

int mapfile(const std::uint8_t* data, std::size_t size) {
  std::istringstream file(text_of(data, size));
  Run r;
  guarded([&] {
    feed_commands(r.run, "PEAK 3 20 fuzz.map\n");
    mapinp(r.run, file, "fuzz.map", intprt);
  });
  return 0;
}

int pdb(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(text_of(data, size));
  Run r;
  guarded([&] {
    read_pdb(r.run, in, "model.pdb");
    if (r.run.atmdat.natom > 0) atmfff(r.run);
  });
  return 0;
}

int mtz(const std::uint8_t* data, std::size_t size) {
  const std::string bytes = text_of(data, size);
  (void)hkl_format_of(bytes);
  try {
    const HklTable t = read_hkl_bytes(bytes, HklFormat::kMtz, {}, size % 2 == 1);
    for (const HklRow& r : t.rows)
      if (r.f != r.f) std::abort();  // a missing value must have been skipped
  } catch (const HklError&) {
    // a damaged file or a missing column is refused: a normal outcome
  }
  try {
    const HklHeader h = read_hkl_header(bytes, HklFormat::kMtz);
    (void)table_group_of(h.ops);
  } catch (const HklError&) {
    // no header to give
  }
  try {
    (void)gunzip(bytes);  // the same bytes taken for a compressed stream
  } catch (const InputFileError&) {
    // damaged compression is refused
  }
  return 0;
}

int mmcif_hkl(const std::uint8_t* data, std::size_t size) {
  const std::string bytes = text_of(data, size);
  try {
    const HklTable t = read_hkl_bytes(bytes, HklFormat::kMmcif, {}, size % 2 == 1);
    for (const HklRow& r : t.rows)
      if (r.f != r.f) std::abort();  // a missing value must have been skipped
  } catch (const HklError&) {
    // a damaged file or a missing item is refused: a normal outcome
  }
  try {
    (void)read_hkl_header(bytes, HklFormat::kMmcif);
  } catch (const HklError&) {
    // no header to give
  }
  return 0;
}

int mmcif_model(const std::uint8_t* data, std::size_t size) {
  // Inflated as the file form inflates a compressed file; damaged compression is refused.
  std::string text;
  try {
    text = plain_content(text_of(data, size));
  } catch (const InputFileError&) {
    return 0;
  }
  std::istringstream file(std::move(text));
  Run r;
  guarded([&] {
    r.run.pcrefi.modfil = "fuzz.cif";
    atminp(r.run, file, "fuzz.cif");
    atmfff(r.run);
  });
  return 0;
}

}  // namespace zent::fuzz

/*
 * Turns the state of a finished or stopped run into one ordered JSON value and writes it, with an
 * HTML page made from the same value, once per run. Small helpers convert floats, optionals and
 * log messages; above them one builder per section reads the run context and gives null where its
 * section does not apply. results_json joins the sections in a fixed order, and write_results
 * decides whether and where the output may go, makes both texts in memory and then writes them.
 * finish_results wraps that call and turns a failed write into a fatal message and status 1.
 */
#include "driver/results_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "driver/core/messages.h"
#include "driver/jobs.h"
#include "driver/outputs.h"
#include "driver/report.h"

namespace zent {

namespace {

using Json = nlohmann::ordered_json;

// The format of the file; a change that a reader of an older file would misread
// raises it.
constexpr int kFormatVersion = 1;

// A 4-byte real with all its precision and no more: the shortest decimal that reads
// back as the same float, so that 0.1f is 0.1 and not the double next to it.
Json num(float v) {
  // JSON has no NaN or infinity, so such a value becomes null and a reader has to expect null for
  // a number.
  if (!std::isfinite(v)) return nullptr;
  // Negative zero compares equal to 0.0f, so this assignment drops its sign; otherwise the file
  // would show -0.0.
  if (v == 0.0f) v = 0.0f;  // no negative zero
  char buf[32];
  // The shortest form of a float takes at most 15 characters, as in -1.17549435e-38, so the buffer
  // cannot overflow and has room for the terminator, which to_chars does not write and strtod
  // needs. Parsing the text as a double gives the JSON writer a value that prints with the same
  // few digits.
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  *r.ptr = '\0';
  return std::strtod(buf, nullptr);
}

template <std::size_t N>
Json nums(const std::array<float, N>& a) {
  Json j = Json::array();
  for (float v : a) j.push_back(num(v));
  return j;
}

// For plain arrays in the run context; the caller answers for `a` holding at least `n` values, as
// nothing here can check it.
Json nums(const float* a, int n) {
  Json j = Json::array();
  for (int i = 0; i < n; ++i) j.push_back(num(a[i]));
  return j;
}

// An absent value becomes null. Floats and float triples have to go through num: passed straight
// to Json, 0.1f would widen to a double and print as 0.10000000149011612. A present value that is
// not finite therefore also ends as null.
template <class T>
Json opt(const std::optional<T>& v) {
  if (!v) return nullptr;
  if constexpr (std::is_same_v<T, float>)
    return num(*v);
  else if constexpr (std::is_same_v<T, std::array<float, 3>>)
    return nums(*v);
  else
    return Json(*v);
}

// The empty result for any other letter is what makes angle_kind write null instead of an object.
std::string_view type_name(char t) {
  if (t == 'E') return "Euler";
  if (t == 'P') return "polar";
  return "";
}

Json angle_kind(char type, std::string_view convention) {
  if (type_name(type).empty()) return nullptr;
  return Json{{"type", type_name(type)}, {"convention", convention}};
}

// A log line of a message split into the routine that wrote it and its text: " PKSEAR>
// *Warning* More than ..." gives PKSEAR and "More than ...".
void split_message(const std::string& line, std::string_view mark, std::string& routine,
                   std::string& text) {
  const std::size_t gt = line.find("> ");
  routine.clear();
  // The limit keeps a "> " inside the message text from being taken for the end of a routine name.
  // In " PKSEAR> *Warning* ..." the mark stands at position 7 and is accepted; a line whose first
  // "> " comes after position 8 gets an empty routine.
  if (gt != std::string::npos && gt <= 8) {
    routine = line.substr(0, gt);
    // On a blank name find_first_not_of gives npos, and erasing that many characters just empties
    // the string.
    routine.erase(0, routine.find_first_not_of(' '));
    while (!routine.empty() && routine.back() == ' ') routine.pop_back();
  }
  // The first occurrence of the mark counts, and a line without it is kept whole as the text.
  const std::size_t m = line.find(mark);
  text = m == std::string::npos ? line : line.substr(m + mark.size());
  text.erase(0, text.find_first_not_of(' '));
  while (!text.empty() && text.back() == ' ') text.pop_back();
}

// A message with its further lines: each line without its routine's prefix.
Json message(const std::vector<std::string>& lines, std::string_view mark) {
  // `lines` must not be empty, since front() is taken unchecked; results_json tests the fatal
  // lines for this before the call.
  std::string routine, text;
  split_message(lines.front(), mark, routine, text);
  // Further lines carry no *Warning* or *Fatal*, so they are cut after "> " instead, and their
  // routine is dropped. " PKSEAR> The PKCUT parameter ..." adds "The PKCUT parameter ..." after
  // one space.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::string r, t;
    split_message(lines[i], "> ", r, t);
    text += ' ' + t;
  }
  // The lines are also kept exactly as logged, prefixes included, so nothing cut from the joined
  // text is lost.
  Json l = Json::array();
  for (const std::string& s : lines) l.push_back(s);
  return Json{{"routine", routine}, {"text", text}, {"lines", l}};
}

Json grid_json(const std::array<GridAxis, 3>& g) {
  Json j = Json::array();
  for (const GridAxis& a : g)
    j.push_back({{"start", num(a.start)},
                 {"end", num(a.end)},
                 {"step", num(a.step)},
                 {"points", a.points}});
  return j;
}

Json read_json(const ReflectionRead& r) {
  return Json{{"stage", r.stage},
              {"file", r.file},
              {"format", r.format},
              {"read", r.read},
              {"rejected",
               {{"resolution", r.rejected_resolution},
                {"sigma", r.rejected_sigma},
                {"fmin", r.rejected_fmin},
                {"fmax", r.rejected_fmax}}},
              {"accepted", r.accepted},
              {"large_terms", opt(r.large_terms)}};
}

// One object for each crystal the run uses, in the order A, B, C. The keys are the same for all of
// them; what a crystal lacks is null, so a reader need not test for missing keys.
Json crystals_json(const RunContext& run) {
  const Cntrol& c = run.cntrol;
  const RunResults& res = run.results;
  struct Which {
    const char* letter;
    int index;
    bool present;
    bool has_file;
    const FileName* file;
    const Text<72>* format;
  };
  // A cross search lists crystal B even when it has no reflection file of its own; its file and
  // format are then null.
  const bool cross = c.lcros != 0;
  const Which kCrystals[3] = {
      {"A", 1, true, c.laobs != 0, &run.acryst.obsfil, &run.acryst.obsfmt},
      {"B", 2, cross || c.lbobs != 0, c.lbobs != 0, &run.bcryst.obsfil, &run.bcryst.obsfmt},
      {"C", 3, c.lcobs != 0, c.lcobs != 0, &run.ccryst.obsfil, &run.ccryst.obsfmt},
  };
  Json all = Json::array();
  for (const Which& w : kCrystals) {
    if (!w.present) continue;
    const Spgcym& sg = run.spgcym;
    Json j;
    j["crystal"] = w.letter;
    // The index counts from 1, as spgnam, nspg and nsym take it, while the cell array counts from
    // 0.
    j["cell"] = nums(run.celdim.cell[w.index - 1], 6);
    const std::string name(sg.spgnam(w.index).trimmed());
    // The number of a group given by name, from the built-in table.
    int number = sg.nspg(w.index);
    // The table is searched only when the run holds no positive number and the group has a name.
    // The first entry with an equal name ends the loop, because number is then above zero; without
    // a match the number is written as null.
    for (int n = 1; n <= kMaxSpg && number <= 0 && !name.empty(); ++n)
      if (run.symspg.spgtab(n).trimmed() == name) number = n;
    j["space_group"] = {{"name", name.empty() ? Json(nullptr) : Json(name)},
                        {"number", number > 0 ? Json(number) : Json(nullptr)},
                        {"operators", sg.nsym(w.index)}};
    j["file"] = w.has_file ? Json(std::string(w.file->trimmed())) : Json(nullptr);
    j["format"] = w.has_file ? Json(std::string(w.format->trimmed())) : Json(nullptr);
    Json reads = Json::array();
    // A crystal can have several reads, one for each stage that read its file; they stay in the
    // order in which they were recorded.
    for (const ReflectionRead& r : res.reads)
      if (r.crystal == w.letter) reads.push_back(read_json(r));
    j["reads"] = reads;
    // The counts are missing when the run ended before they were made; the else branch then writes
    // the same three keys as null.
    if (res.counts) {
      const DataCounts& n = *res.counts;
      if (w.index == 1) {
        // In a self-rotation search crystal B is A itself: its large terms are A's.
        j["reflections"] = n.a_reflections;
        j["terms"] = opt(n.a_terms);
        // In a cross search b_large belongs to crystal B, so A has no figure of its own here and
        // gets null.
        j["large_terms"] = cross ? Json(nullptr) : opt(n.b_large);
      } else {
        // There is no reflection count for C among the values used here, just its terms and large
        // terms.
        j["reflections"] = w.index == 2 ? opt(n.b_reflections) : Json(nullptr);
        j["terms"] = opt(w.index == 2 ? n.b_terms : n.c_terms);
        j["large_terms"] = opt(w.index == 2 ? n.b_large : n.c_large);
      }
    } else {
      j["reflections"] = nullptr;
      j["terms"] = nullptr;
      j["large_terms"] = nullptr;
    }
    all.push_back(j);
  }
  return all;
}

Json search_json(const RunContext& run) {
  const Cntrol& c = run.cntrol;
  const Angtyp& a = run.angtyp;
  const char st = a.santyp[0];
  const std::string_view sconv = st == 'E' ? a.eulcnv.view() : a.polcnv.view();
  // Later tests override earlier ones: a run with both lfast and a positive nrsrf is reported as
  // "real-space".
  std::string_view method = "direct";
  if (c.lfast) method = "fast";
  if (run.miscel.nrsrf > 0) method = "real-space";
  return Json{
      {"kind", c.lcros ? "cross" : "self"},
      {"method", method},
      {"local_operators", run.loksym.nlocal},
      {"crystal_c", c.lcobs != 0},
      {"angles", angle_kind(st, sconv)},
      {"output_angles", angle_kind(a.oantyp[0], a.oancnv.view())},
      {"resolution", {{"low", num(run.acryst.reslow)}, {"high", num(run.acryst.reshig)}}},
      {"radius", num(run.slimtz.radint)},
      {"first_pass", run.results.first_pass ? Json{{"seed", run.results.first_pass->seed},
                                                   {"cutoff", num(run.results.first_pass->cutoff)}}
                                            : Json(nullptr)}};
}

Json map_json(const MapRecord& m, std::string_view kind) {
  return Json{{"kind", kind},
              {"grid", grid_json(m.grid)},
              {"points", m.points},
              {"computed", m.computed},
              {"skipped", m.points - m.computed},
              {"raw_maximum", num(m.raw_maximum)},
              {"scale", num(m.scale)},
              {"maximum", num(m.maximum)},
              {"minimum", num(m.minimum)},
              {"mean", num(m.mean)},
              {"sd", num(m.sd)},
              {"peak_cut", num(m.peak_cut)},
              {"threshold", num(m.threshold)},
              {"peaks_found", m.peaks_found}};
}

// A peak of the map. Its coordinates are named by what the map is over: rotation
// angles (search and output angles), a real-space search's offsets and values, or a
// translation map's x, y, z.
Json peak_json(const PeakRow& p, std::string_view map_kind) {
  Json j;
  j["number"] = p.number;
  // The grid index is optional, and a peak without one has null here.
  j["grid"] = p.grid ? Json(*p.grid) : Json(nullptr);
  if (map_kind == "translation") {
    j["position"] = nums(p.search);
  } else if (map_kind == "real-space") {
    j["offset"] = nums(p.search);
    j["value"] = opt(p.output);
  } else {
    // Unlike output_angles, which is null when absent, start_angles is left out altogether, so a
    // reader has to test for the key. The same holds for old_height below.
    if (p.start) j["start_angles"] = nums(*p.start);
    j["search_angles"] = nums(p.search);
    j["output_angles"] = opt(p.output);
  }
  if (p.old_height) j["old_height"] = num(*p.old_height);
  j["height"] = num(p.height);
  // Fitted peaks have no height_sigma key at all; for other kinds it is present and may be null.
  if (p.kind != "fitted") j["height_sigma"] = opt(p.ratio);
  Json f = Json::array();
  for (const std::string& s : p.flags) f.push_back(s);
  j["flags"] = f;
  j["equivalent_of"] = opt(p.equivalent_of);
  return j;
}

Json p1pc_json(const RunResults& r, const RunContext& run) {
  // Null means that neither peaks nor a large-term count were recorded. With a count but no peaks,
  // as when a run stops in between, the object is still written with an empty peak list.
  if (r.p1pc.empty() && !r.p1pc_large_terms) return nullptr;
  Json peaks = Json::array();
  for (const P1pcPeak& p : r.p1pc) {
    // Stays null for a peak without a group refinement; groups_p1pc is the sign that one was done,
    // whatever the group list holds.
    Json groups = nullptr;
    if (p.groups_p1pc) {
      Json g = Json::array();
      for (const P1pcGroup& q : p.groups)
        g.push_back({{"group", q.group},
                     {"rotation", nums(q.rotation)},
                     {"translation", opt(q.translation)}});
      groups = {{"p1pc", num(*p.groups_p1pc)}, {"groups", g}};
    }
    peaks.push_back({{"peak", p.peak},
                     {"start_angles", nums(p.start)},
                     {"start_p1pc", num(p.start_p1pc)},
                     {"refined_angles", nums(p.refined)},
                     {"refined_p1pc", num(p.refined_p1pc)},
                     {"group_refinement", groups}});
  }
  return Json{{"large_terms", opt(r.p1pc_large_terms)},
              {"cycles", run.pcrefi.ncycle},
              {"rigid_groups", run.pcrefi.ngroup},
              {"peaks", peaks}};
}

Json gltf_json(const RunResults& r, const RunContext& run) {
  // Same rule as in p1pc_json: a large-term count alone is enough for an object, with no rotation
  // peaks in it.
  if (r.gltf.empty() && !r.gltf_large_terms) return nullptr;
  Json rot = Json::array();
  for (const GltfRotation& g : r.gltf) {
    Json m = Json::array();
    for (const auto& row : g.matrix) m.push_back(nums(row));
    Json pk = Json::array();
    for (const PeakRow& p : g.peaks)
      pk.push_back({{"number", p.number},
                    {"grid", p.grid ? Json(*p.grid) : Json(nullptr)},
                    {"translation", nums(p.search)},
                    {"height", num(p.height)},
                    {"height_sigma", opt(p.ratio)},
                    {"contacts", opt(p.contacts)},
                    {"cell_contacts", opt(p.cell_contacts)},
                    {"flags", p.flags}});
    // The four point counts are plain numbers, while the map statistics are optional and become
    // null for a rotation that has none.
    rot.push_back({{"peak", g.peak},
                   {"angles", nums(g.angles)},
                   {"matrix", m},
                   {"map",
                    {{"points", g.points},
                     {"outside", g.outside},
                     {"packing", g.packing},
                     {"available", g.available},
                     {"raw_maximum", opt(g.raw_maximum)},
                     {"minimum", opt(g.minimum)},
                     {"mean", opt(g.mean)},
                     {"sd", opt(g.sd)},
                     {"cutoff", opt(g.cutoff)}}},
                   {"peaks", pk}});
  }
  return Json{{"method", run.cntrol.ldire ? "direct" : "FFT"},
              {"large_terms", opt(r.gltf_large_terms)},
              {"rotation_peaks", rot}};
}

Json tfun_json(const RunContext& run) {
  const RunResults& r = run.results;
  if (run.tfuncn.ntfun == 0) return nullptr;
  const Tfuncn& t = run.tfuncn;
  // All keys are set up first, so that they keep their place in the ordered object and exist even
  // when no coefficients were written; the block below fills in the values.
  Json j{{"type", t.ntfun},
         {"angles", nums(t.tfang, 3)},
         {"parameters", nums(t.tfpar, 3)},
         {"coefficients_saved", nullptr},
         {"coefficients_written", nullptr},
         {"scale", nullptr},
         {"file", nullptr}};
  if (r.tfun) {
    j["coefficients_saved"] = r.tfun->saved;
    j["coefficients_written"] = r.tfun->written;
    j["scale"] = num(r.tfun->scale);
    j["file"] = r.tfun->file;
  }
  return j;
}

Json rsrf_json(const RunContext& run) {
  const Miscel& m = run.miscel;
  // The upper bound matters too: nrsrf - 1 indexes the three names below, so option 2 gives "A
  // centre" and a 4 would read past the table.
  if (m.nrsrf < 1 || m.nrsrf > 3) return nullptr;
  static constexpr std::string_view kSearched[3] = {"angles", "A centre", "B centre"};
  return Json{{"option", m.nrsrf},
              {"searched", kSearched[m.nrsrf - 1]},
              {"angles", nums(m.rsrfpr[0], 3)},
              {"centre_a", nums(m.rsrfpr[1], 3)},
              {"centre_b", nums(m.rsrfpr[2], 3)}};
}

Json loca_json(const RunResults& r) {
  if (!r.loca) return nullptr;
  Json rel = Json::array();
  // The related angles are numbered from 1 in their stored order.
  int n = 0;
  for (const LocaAngle& a : r.loca->related)
    rel.push_back({{"number", ++n}, {"angles", nums(a.angles)}, {"score", num(a.score)}});
  return Json{{"grid", grid_json(r.loca->grid)},
              {"test_angles", nums(r.loca->test)},
              {"tolerance", num(r.loca->tolerance)},
              {"related", rel}};
}

Json locf_json(const RunResults& r) {
  if (r.locf.empty()) return nullptr;
  Json ops = Json::array();
  for (const LocfOperator& o : r.locf) {
    Json offs = Json::array();
    for (float v : o.offsets) offs.push_back(num(v));
    ops.push_back({{"operator", o.op},
                   {"polar_angles", nums(o.polar)},
                   {"step", num(o.step)},
                   {"offsets", offs},
                   {"values", o.values}});
  }
  return Json{{"operators", ops}};
}

}  // namespace

// The order of the assignments is the order of the keys in the file, since ordered_json keeps
// insertion order. Moving one changes the file for every run, though not its meaning.
nlohmann::ordered_json results_json(RunContext& run, int status) {
  const RunResults& r = run.results;
  const std::string_view kind_name = map_kind_name(map_kind(run));

  Json j;
  j["zent_results"] = kFormatVersion;
  j["program"] = {{"name", "ZENT"}, {"version", std::string(run.lunits.versn.trimmed())}};
  j["exit_status"] = status;
  j["listing"] = std::string(run.lunits.prtfil.trimmed());
  // The centred text of the page header: the title, or "PROGRAM ZENT" without one.
  std::string title(run.lunits.header.view().substr(19, 91));
  // For a blank title find_first_not_of gives npos, which min cuts down to the size, so the title
  // becomes an empty string.
  title.erase(0, std::min(title.size(), title.find_first_not_of(' ')));
  while (!title.empty() && title.back() == ' ') title.pop_back();
  j["title"] = title;
  j["commands"] = r.commands;
  j["job"] = selected_job_name(run);
  j["search"] = search_json(run);
  j["crystals"] = crystals_json(run);
  j["map"] = nullptr;
  if (r.map) {
    j["map"] = map_json(*r.map, kind_name);
    // The map file read in place of a search (PEAK), or written by the search (MAPF).
    const std::string file(run.lunits.mapfil.trimmed());
    // One map file name serves both directions, and lmapin tells which. At least one of the two
    // keys is therefore null, and both are when the name is blank.
    const bool read = run.cntrol.lmapin != 0;
    j["map"]["read_from"] = read && !file.empty() ? Json(file) : Json(nullptr);
    j["map"]["written_to"] = !read && !file.empty() ? Json(file) : Json(nullptr);
  }
  Json peaks = Json::array();
  for (const PeakRow& p : r.peaks) peaks.push_back(peak_json(p, kind_name));
  j["peaks"] = peaks;
  Json fitted = Json::array();
  // Fitted peaks are written with the angle keys whatever the kind of the run's map.
  for (const PeakRow& p : r.fitted) fitted.push_back(peak_json(p, "rotation"));
  j["fitted_peaks"] = fitted;
  j["p1pc"] = p1pc_json(r, run);
  j["gltf"] = gltf_json(r, run);
  j["tfun"] = tfun_json(run);
  j["rsrf"] = rsrf_json(run);
  j["loca"] = loca_json(r);
  j["locf"] = locf_json(r);
  Json plots = Json::array();
  for (const PlotFile& p : r.plots) plots.push_back({{"file", p.file}, {"svg", p.pages}});
  j["plots"] = plots;
  Json w = Json::array();
  for (const auto& lines : r.warnings) w.push_back(message(lines, "*Warning*"));
  j["warnings"] = w;
  // This test also guards message, which needs at least one line.
  if (r.fatal.empty()) {
    j["fatal"] = nullptr;
  } else {
    j["fatal"] = message(r.fatal, "*Fatal*");
    j["fatal"]["context"] = run.fatal_context.empty() ? Json(nullptr) : Json(run.fatal_context);
  }
  return j;
}

std::string results_file_name(std::string_view listing) {
  return beside_listing(listing, "-results.json");
}

// Must stay the same form as the text made in write_results: an indent of one space and a final
// newline. The dump throws on text that is not valid UTF-8, and here that reaches the caller.
std::string results_text(RunContext& run, int status) {
  return results_json(run, status).dump(1) + "\n";
}

std::string report_file_name(std::string_view listing) {
  return beside_listing(listing, "-report.html");
}

// A failure is logged through put_fatal and changes the status to 1, even if the run itself went
// well. The name in `failed` selects the wording, so it is compared with the page name built in
// the same way as in write_results.
int finish_results(RunContext& run, int status) {
  std::string failed;
  if (write_results(run, status, &failed)) return status;
  const std::string page = report_file_name(run.lunits.prtfil.trimmed());
  put_fatal(run, "(/,' ENDGAM> *Fatal* ','Error writing the ',A,' ',A,/,' PROGRAM ABORT')",
            failed == page ? "report page" : "results file", failed);
  return 1;
}

// True means that there is nothing to report, not that a file exists: it is also the result when
// the output was already handled or is deliberately left out.
bool write_results(RunContext& run, int status, std::string* failed) {
  RunResults& r = run.results;
  if (r.written) return true;
  if (!run.results_stream && run.listing_bound()) return true;
  const std::string listing(run.lunits.prtfil.trimmed());
  // Beside a listing that is a file: a listing sent to a device (/dev/null) has no
  // folder of its own to write into.
  std::error_code ec;
  // A listing that does not exist yet passes this test, so the files are still written. The
  // error_code overloads keep a failing file system query from throwing.
  if (!run.results_stream && std::filesystem::exists(run_file(run, listing), ec) &&
      !std::filesystem::is_regular_file(run_file(run, listing), ec))
    return true;
  const std::string name = results_file_name(listing);
  const std::string page = report_file_name(listing);
  // The outputs are checked once the commands are read; a run that ends before that
  // writes its results only where no input of the run is (and one that failed the
  // check writes nothing, as its message says).
  if (r.outputs == RunResults::Outputs::kChecking) return true;
  // A clash of either name stops both files, since a results file without its page would be half
  // the output. With PRIN data.prt and AOBS data-results.json, a fatal ACEL afterwards leaves the
  // reflection data untouched. A bound results stream skips the test.
  if (!run.results_stream && r.outputs == RunResults::Outputs::kUnchecked &&
      (is_run_input(run, name) || is_run_input(run, page)))
    return true;
  // Set before the work, so a failed attempt is not repeated: a later call returns true at the top
  // and leaves the files alone.
  r.written = true;
  std::string text, html;
  // The report page goes beside a results file of the run's own, or to its bound stream.
  const bool report = run.report_stream || !run.results_stream;
  try {
    // Both texts come from this one value and are complete before any file is opened, so an
    // exception, such as the one dump throws on invalid UTF-8, cannot truncate a file from an
    // earlier run.
    const Json j = results_json(run, status);
    text = j.dump(1) + "\n";
    if (report)
      html = report_html(
          j, [&run](const std::string& svg) { return read_svg_page(run_file(run, svg)); });
  } catch (const std::exception&) {
    // An error while making the page is also reported under the results file's name, as neither
    // file has been written at this point.
    if (failed) *failed = name;
    return false;  // no half-made file
  }
  auto write = [&](std::ostream* bound, const std::string& file, const std::string& what) {
    if (bound) {
      *bound << what;
      // Flushing brings a delayed write error into the stream state before it is tested.
      bound->flush();
      return static_cast<bool>(*bound);
    }
    std::ofstream f(run_file(run, file), std::ios::out | std::ios::trunc);
    f << what;
    // Buffered text may reach the disk only at close, so a full disk can show up here; testing
    // before the close would miss it. A file that could not be opened has its fail bit set already
    // and ends in the same result.
    f.close();
    return !f.fail();
  };
  // The results file goes first, and if it fails the page is not attempted, so `failed` names a
  // single file.
  if (!write(run.results_stream, name, text)) {
    if (failed) *failed = name;
    return false;
  }
  if (report && !write(run.report_stream, page, html)) {
    if (failed) *failed = page;
    return false;
  }
  return true;
}

}  // namespace zent

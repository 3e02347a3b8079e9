/*
 * Turns the results of a run, held as one JSON object, into a single HTML page with its style
 * sheet and plots inline. report_html() writes the head, the status line and the links, then calls
 * the section functions in turn; they append to one Page and leave the JSON unchanged. Values
 * become strings through text_of(), fixed() or three(), which give an empty string for null, and
 * are escaped as Page writes them, while markup built here and SVG text go in raw. The JSON is
 * read through const references, where operator[] cannot add a missing key, so a value that a run
 * does not have must be present as null.
 */
#include "driver/report.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "driver/core/layout.h"

namespace zent {

namespace {

using Json = nlohmann::ordered_json;

// The style of the page: plain tables of numbers, the classes of the peaks in colour.
constexpr std::string_view kStyle =
    R"(body{font-family:sans-serif;margin:1.5em auto;max-width:72em;padding:0 1em;color:#111;background:#fff}
h1{font-size:1.5em;margin-bottom:.2em}h2{font-size:1.2em;margin-top:1.6em;border-bottom:1px solid #999}
h3{font-size:1em;margin-top:1.2em}
table{border-collapse:collapse;margin:.5em 0}th,td{border:1px solid #bbb;padding:.15em .5em}
th{background:#eee;font-weight:600}td.n{text-align:right;font-family:monospace;white-space:pre}
td.t{font-family:monospace}
table.kv th{text-align:left}
pre{background:#f6f6f6;border:1px solid #ddd;padding:.5em;overflow-x:auto}
pre.fatal{background:#fde8e8;border-color:#d99}
tr.identity td,tr.crystallographic td{color:#555;background:#f3f3f3}
tr.equivalent td{color:#777}
tr.unique td.class{font-weight:700;color:#0a5}
p.note{color:#444;font-size:.95em}
.row{display:flex;flex-wrap:wrap;gap:0 2.5em;align-items:flex-start}
nav a{margin-right:1em}
figure{margin:1em 0;border:1px solid #ccc;padding:.5em;display:inline-block;max-width:100%}
figure svg{max-width:100%;height:auto;display:block}
figcaption{font-size:.9em;color:#444}
.status0{color:#0a5}.status1{color:#c00}
)";

// A number of the results file as the listing prints it: the 4-byte real it holds, with
// the given decimals (or all of its digits with -1); empty for null.
std::string fixed(const Json& v, int decimals) {
  if (v.is_null()) return {};
  // Integers ignore the decimals: 40 asked for with two decimals prints as "40", not "40.00".
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  // Narrowing to float first drops the digits that a 4-byte real gains when widened: 0.1 held as
  // 0.10000000149011612 becomes the float 0.1 again and prints as "0.1".
  const float f = static_cast<float>(v.get<double>());
  if (decimals < 0) {
    char buf[32];
    // Without a precision to_chars writes the shortest digits that read back as the same float,
    // which fit well within 32 characters. It adds no terminating zero, hence the string is built
    // from the two pointers.
    const auto r = std::to_chars(buf, buf + sizeof buf, f);
    return std::string(buf, r.ptr);
  }
  // The number is set in a field 24 wide and the blanks before it are then cut off, so 12.5 with
  // two decimals comes out as "12.50".
  const std::string s = format_fixed(static_cast<double>(f), 24, decimals);
  return s.substr(s.find_first_not_of(' '));
}

// Any scalar as display text: a string unchanged, a boolean as yes or no, a number with all of its
// digits. An array or object falls through to fixed(), where the conversion to a number throws, so
// lists need three() or a loop.
std::string text_of(const Json& v) {
  if (v.is_null()) return {};
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "yes" : "no";
  return fixed(v, -1);
}

// Collects HTML in memory. raw() copies its argument as it is, so it must get finished markup; the
// other writers escape the text they are given, so that text must not be escaped beforehand or the
// entities would show on the page.
class Page {
 public:
  void raw(std::string_view s) { out_ << s; }
  void text(std::string_view s) { out_ << html_escape(s); }
  // The attributes are written unescaped directly after the tag name, so a caller passes them
  // ready made and with a leading blank, as in " id=\"map\"".
  void element(std::string_view tag, std::string_view s, std::string_view attrs = {}) {
    out_ << '<' << tag << attrs << '>' << html_escape(s) << "</" << tag << ">\n";
  }
  // A table of key and value rows.
  void pairs(const std::vector<std::pair<std::string, std::string>>& rows) {
    out_ << "<table class=\"kv\">\n";
    for (const auto& [k, v] : rows) {
      out_ << "<tr><th>" << html_escape(k) << "</th><td>" << html_escape(v) << "</td></tr>\n";
    }
    out_ << "</table>\n";
  }
  // Nothing compares the headings with the cells that follow: each row has to call cell() as often
  // as there are columns and in the same order, with an empty string where a value is absent.
  void head(const std::vector<std::string>& cols) {
    out_ << "<tr>";
    for (const std::string& c : cols) out_ << "<th>" << html_escape(c) << "</th>";
    out_ << "</tr>\n";
  }
  // A cell: numbers right-aligned in a fixed font.
  void cell(std::string_view s, bool number = true, std::string_view cls = {}) {
    // The first class picks the alignment and font in kStyle, and cls is added after a blank:
    // cell("unique", false, "class") gets the class "t class", which the rule for td.class then
    // matches.
    out_ << "<td class=\"" << (number ? "n" : "t");
    if (!cls.empty()) out_ << ' ' << cls;
    out_ << "\">" << html_escape(s) << "</td>";
  }
  std::string str() const { return out_.str(); }

 private:
  std::ostringstream out_;
};

// Joins the numbers of an array of whatever length; the six values of a unit cell go through here
// as well. Null or anything else that is not an array gives an empty string.
std::string three(const Json& v, int decimals, std::string_view sep = ", ") {
  if (!v.is_array()) return {};
  std::string s;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (i > 0) s += sep;
    s += fixed(v[i], decimals);
  }
  return s;
}

// Writes the settings beside the list of commands. Fields read with get<std::string>() have to be
// strings, since the conversion throws on null; those that may be null go through text_of(),
// fixed() or the angles helper.
void settings(Page& p, const Json& j) {
  const Json& s = j["search"];
  auto angles = [](const Json& a) {
    return a.is_null() ? std::string("none")
                       : a["type"].get<std::string>() + " " + a["convention"].get<std::string>();
  };
  p.element("h2", "Settings", " id=\"settings\"");
  p.raw("<div class=\"row\"><div>\n");
  p.pairs(
      {{"Job", j["job"].get<std::string>()},
       {"Search", s["kind"].get<std::string>() + " rotation, " + s["method"].get<std::string>()},
       {"Local-symmetry operators", text_of(s["local_operators"])},
       {"Crystal C", text_of(s["crystal_c"])},
       {"Search angles", angles(s["angles"])},
       {"Output angles", angles(s["output_angles"])},
       {"Resolution",
        fixed(s["resolution"]["low"], 2) + " to " + fixed(s["resolution"]["high"], 2) + " \u00c5"},
       {"Radius of integration", fixed(s["radius"], 2) + " \u00c5"},
       {"Listing", j["listing"].get<std::string>()}});
  p.raw("</div><div>\n");
  p.element("h3", "Commands");
  std::string cmds;
  // Each command ends with a newline, which the pre element keeps, so the page shows one command
  // per line.
  for (const Json& c : j["commands"]) cmds += c.get<std::string>() + "\n";
  p.element("pre", cmds, " class=\"commands\"");
  p.raw("</div></div>\n");
}

// Writes one row per crystal and then, if there is something to show, a second table with one row
// per reading of a reflection file. A crystal read at several stages therefore has several rows
// there.
void crystals(Page& p, const Json& j) {
  p.element("h2", "Crystals and data", " id=\"data\"");
  p.raw("<table class=\"crystals\">\n");
  p.head({"Crystal", "Cell", "Space group", "Operators", "File", "Format", "Reflections",
          "Terms (P1)", "Large terms"});
  for (const Json& c : j["crystals"]) {
    p.raw("<tr>");
    p.cell(c["crystal"].get<std::string>(), false);
    p.cell(three(c["cell"], 2, " "));
    const Json& sg = c["space_group"];
    std::string name = text_of(sg["name"]);
    // The number is added only when known: P212121 with number 19 shows as "P212121 (19)", and
    // without a number as the name alone.
    if (!sg["number"].is_null()) name += " (" + text_of(sg["number"]) + ")";
    p.cell(name, false);
    p.cell(text_of(sg["operators"]));
    p.cell(text_of(c["file"]), false);
    p.cell(text_of(c["format"]), false);
    p.cell(text_of(c["reflections"]));
    p.cell(text_of(c["terms"]));
    p.cell(text_of(c["large_terms"]));
    p.raw("</tr>\n");
  }
  p.raw("</table>\n");
  // The heading of the second table is held back until some crystal is known to have reads;
  // empty() is also true for null.
  bool any = false;
  for (const Json& c : j["crystals"]) any = any || !c["reads"].empty();
  if (!any) return;
  p.element("h3", "Reflection files read");
  p.raw("<table class=\"reads\">\n");
  p.head({"Crystal", "Stage", "File", "Read", "Rejected: resolution", "sigma", "Fmin", "Fmax",
          "Accepted", "Large terms"});
  for (const Json& c : j["crystals"])
    for (const Json& r : c["reads"]) {
      p.raw("<tr>");
      p.cell(c["crystal"].get<std::string>(), false);
      p.cell(r["stage"].get<std::string>(), false);
      p.cell(r["file"].get<std::string>(), false);
      p.cell(text_of(r["read"]));
      // The keys must stay in the order of the four rejection columns in the heading above.
      for (const char* k : {"resolution", "sigma", "fmin", "fmax"})
        p.cell(text_of(r["rejected"][k]));
      p.cell(text_of(r["accepted"]));
      p.cell(text_of(r["large_terms"]));
      p.raw("</tr>\n");
    }
  p.raw("</table>\n");
}

// Takes the map object itself, not the whole results. The heading is written even for a null map,
// because the link to #map at the top of the page is unconditional.
void map_statistics(Page& p, const Json& m) {
  p.element("h2", "Map", " id=\"map\"");
  if (m.is_null()) {
    p.element("p", "No map was made.");
    return;
  }
  p.raw("<div class=\"row\"><div>\n<table class=\"grid\">\n");
  p.head({"Coordinate", "Start", "End", "Step", "Points"});
  int a = 0;
  for (const Json& g : m["grid"]) {
    p.raw("<tr>");
    // Coordinates are numbered from 1 in the order of the grid array.
    p.cell(std::to_string(++a));
    p.cell(fixed(g["start"], 3));
    p.cell(fixed(g["end"], 3));
    p.cell(fixed(g["step"], 3));
    p.cell(text_of(g["points"]));
    p.raw("</tr>\n");
  }
  p.raw("</table>\n</div><div>\n");
  p.pairs({{"Kind", m["kind"].get<std::string>()},
           {"Grid points", text_of(m["points"])},
           {"With a value", text_of(m["computed"])},
           {"Maximum before scaling", text_of(m["raw_maximum"])},
           {"Scale", text_of(m["scale"])},
           {"Maximum", fixed(m["maximum"], 2)},
           {"Minimum", fixed(m["minimum"], 2)},
           {"Average (background)", fixed(m["mean"], 2)},
           {"Standard deviation", fixed(m["sd"], 2)},
           {"Peaks above", fixed(m["peak_cut"], 2) + " sigma, " + fixed(m["threshold"], 2)},
           {"Peaks found", text_of(m["peaks_found"])},
           {"Read from", text_of(m["read_from"])},
           {"Written to", text_of(m["written_to"])}});
  p.raw("</div></div>\n");
}

// The class of a peak of a rotation list from its flags.
std::string peak_class(const Json& p) {
  // Identity and crystallographic win over equivalent wherever they stand: flags of equivalent
  // then identity give "identity". Other flags are ignored, and an empty list leaves "unique". As
  // the result is one of four fixed words that kStyle knows, callers put it into a class attribute
  // without escaping.
  std::string c = "unique";
  for (const Json& f : p["flags"]) {
    const std::string s = f.get<std::string>();
    if (s == "identity" || s == "crystallographic") return s;
    if (s == "equivalent") c = s;
  }
  return c;
}

// Writes the main peak list. The kind of map decides the column headings, which JSON fields fill
// them and whether the class columns appear, so the choices made before the loop and the cells
// written in it must change together.
void peaks(Page& p, const Json& j) {
  const Json& list = j["peaks"];
  // Peaks without a map are treated as rotation peaks. The null test has to come first, since
  // looking up a key in a null value throws.
  const std::string kind = j["map"].is_null() ? "rotation" : j["map"]["kind"].get<std::string>();
  p.element("h2", "Peaks", " id=\"peaks\"");
  if (list.empty()) {
    p.element("p", "No peaks listed.");
    return;
  }
  const bool rotation = kind == "rotation";
  if (rotation)
    p.element("p",
              "Class: the identity; a crystallographic rotation (a self rotation that is a "
              "rotation of the crystal's symmetry); a peak equivalent to an earlier one (the "
              "same solution up to the symmetry of the crystals: its symmetry forms, another "
              "grid form of one rotation, or its copy across the edge of the search region); "
              "or unique.",
              " class=\"note\"");
  p.raw("<table class=\"peaks\" id=\"peak-table\">\n");
  std::vector<std::string> cols = {"No.", "I", "J", "K"};
  const char* first = "search_angles";
  const char* second = "output_angles";
  if (kind == "translation") {
    cols.insert(cols.end(), {"x", "y", "z"});
    first = "position";
    // A translation peak has one set of coordinates, so a null second key skips the three output
    // cells below. Its rows have 9 cells, against 12 for a real-space map and 14 for a rotation
    // map.
    second = nullptr;
  } else if (kind == "real-space") {
    cols.insert(cols.end(), {"Offset 1", "Offset 2", "Offset 3", "Value 1", "Value 2", "Value 3"});
    first = "offset";
    second = "value";
  } else {
    cols.insert(cols.end(),
                {"Search 1", "Search 2", "Search 3", "Output 1", "Output 2", "Output 3"});
  }
  cols.insert(cols.end(), {"Height", "Ht/Sigma"});
  if (rotation) cols.insert(cols.end(), {"Class", "Equivalent of"});
  p.head(cols);
  for (const Json& r : list) {
    const std::string cls = rotation ? peak_class(r) : std::string();
    // The class goes on the row as well as in its own cell, because the style greys whole rows of
    // identity, crystallographic and equivalent peaks. Flags are read for rotation maps only.
    p.raw("<tr data-peak=\"" + std::to_string(r["number"].get<int>()) + "\"" +
          (rotation ? " class=\"" + cls + "\"" : std::string()) + ">");
    p.cell(text_of(r["number"]));
    // A peak without grid indices still gets three blank cells; leaving them out would shift the
    // angles and heights under the wrong headings.
    for (int g = 0; g < 3; ++g) p.cell(r["grid"].is_null() ? "" : text_of(r["grid"][g]));
    for (int g = 0; g < 3; ++g) p.cell(fixed(r[first][g], 3));
    if (second)
      for (int g = 0; g < 3; ++g) p.cell(r[second].is_null() ? "" : fixed(r[second][g], 3));
    p.cell(fixed(r["height"], 2));
    p.cell(fixed(r["height_sigma"], 2));
    if (rotation) {
      p.cell(cls, false, "class");
      p.cell(text_of(r["equivalent_of"]));
    }
    p.raw("</tr>\n");
  }
  p.raw("</table>\n");
}

// Writes the peaks after fitting, with their starting angles and old heights for comparison. With
// no fitted peaks it writes nothing, not even the heading, and report_html() drops the link to
// #fitted under the same condition.
void fitted(Page& p, const Json& j) {
  const Json& list = j["fitted_peaks"];
  if (list.empty()) return;
  p.element("h2", "Fitted peaks", " id=\"fitted\"");
  p.raw("<table class=\"peaks\" id=\"fitted-table\">\n");
  p.head({"No.", "Old 1", "Old 2", "Old 3", "Search 1", "Search 2", "Search 3", "Output 1",
          "Output 2", "Output 3", "Old height", "Height", "Class", "Equivalent of"});
  for (const Json& r : list) {
    const std::string cls = peak_class(r);
    p.raw("<tr data-peak=\"" + std::to_string(r["number"].get<int>()) + "\" class=\"" + cls +
          "\">");
    p.cell(text_of(r["number"]));
    for (int g = 0; g < 3; ++g) p.cell(fixed(r["start_angles"][g], 3));
    for (int g = 0; g < 3; ++g) p.cell(fixed(r["search_angles"][g], 3));
    for (int g = 0; g < 3; ++g) p.cell(fixed(r["output_angles"][g], 3));
    p.cell(fixed(r["old_height"], 2));
    p.cell(fixed(r["height"], 2));
    p.cell(cls, false, "class");
    p.cell(text_of(r["equivalent_of"]));
    p.raw("</tr>\n");
  }
  p.raw("</table>\n");
}

// Writes a subsection for each special job whose object is not null; several can appear on one
// page. They are collected in a Page of their own so that an empty result can be detected before
// anything is said about the job.
void jobs(Page& p, const Json& j) {
  Page body;
  if (const Json& r = j["p1pc"]; !r.is_null()) {
    body.element("h3", "P1PC refinement");
    body.pairs({{"Large terms", text_of(r["large_terms"])},
                {"Cycles", text_of(r["cycles"])},
                {"Rigid groups", text_of(r["rigid_groups"])}});
    body.raw("<table class=\"p1pc\">\n");
    body.head(
        {"Peak", "Start angles", "Start P1PC", "Refined angles", "Refined P1PC", "After groups"});
    for (const Json& q : r["peaks"]) {
      body.raw("<tr>");
      body.cell(text_of(q["peak"]));
      body.cell(three(q["start_angles"], 3));
      body.cell(fixed(q["start_p1pc"], 4));
      body.cell(three(q["refined_angles"], 3));
      body.cell(fixed(q["refined_p1pc"], 4));
      // Null when no group refinement was made for this peak; the test comes before the lookup of
      // p1pc, which would throw on null.
      body.cell(q["group_refinement"].is_null() ? "" : fixed(q["group_refinement"]["p1pc"], 4));
      body.raw("</tr>\n");
    }
    body.raw("</table>\n");
  }
  if (const Json& g = j["gltf"]; !g.is_null()) {
    body.element("h3", "Locked translation function (GLTF)");
    body.pairs({{"Method", text_of(g["method"])}, {"Large terms", text_of(g["large_terms"])}});
    // Each rotation peak gets its own paragraph and its own table of translations, so peak numbers
    // can repeat from one table to the next.
    for (const Json& r : g["rotation_peaks"]) {
      body.element("p", "Rotation peak " + text_of(r["peak"]) + ", angles " +
                            three(r["angles"], 3) + "; map sd " + fixed(r["map"]["sd"], 2) +
                            ", cut-off " + fixed(r["map"]["cutoff"], 2));
      body.raw("<table class=\"gltf\">\n");
      body.head({"No.", "x", "y", "z", "Height", "Ht/Sigma", "Overlap", "Cell"});
      for (const Json& q : r["peaks"]) {
        body.raw("<tr data-peak=\"" + text_of(q["number"]) + "\">");
        body.cell(text_of(q["number"]));
        for (int c = 0; c < 3; ++c) body.cell(fixed(q["translation"][c], 3));
        body.cell(fixed(q["height"], 2));
        body.cell(fixed(q["height_sigma"], 2));
        body.cell(text_of(q["contacts"]));
        body.cell(text_of(q["cell_contacts"]));
        body.raw("</tr>\n");
      }
      body.raw("</table>\n");
    }
  }
  if (const Json& t = j["tfun"]; !t.is_null()) {
    body.element("h3", "Translation search along a local axis (TFUN)");
    body.pairs({{"Type", text_of(t["type"])},
                {"Axis angles", three(t["angles"], 3)},
                {"Parameters", three(t["parameters"], 3)},
                {"Coefficients saved", text_of(t["coefficients_saved"])},
                {"Coefficients written", text_of(t["coefficients_written"])},
                {"Scale", text_of(t["scale"])},
                {"File", text_of(t["file"])}});
  }
  if (const Json& r = j["rsrf"]; !r.is_null()) {
    body.element("h3", "Real-space rotation function (RSRF)");
    body.pairs({{"Searched", text_of(r["searched"])},
                {"Angles", three(r["angles"], 3)},
                {"Centre in A", three(r["centre_a"], 3)},
                {"Centre in B", three(r["centre_b"], 3)}});
  }
  if (const Json& l = j["loca"]; !l.is_null()) {
    body.element("h3", "Locked self-rotation symmetry check (LOCA)");
    body.pairs(
        {{"Test angles", three(l["test_angles"], 3)}, {"Tolerance", text_of(l["tolerance"])}});
    body.raw("<table class=\"loca\">\n");
    body.head({"No.", "Angle 1", "Angle 2", "Angle 3", "Score"});
    for (const Json& a : l["related"]) {
      body.raw("<tr>");
      body.cell(text_of(a["number"]));
      for (int c = 0; c < 3; ++c) body.cell(fixed(a["angles"][c], 3));
      body.cell(fixed(a["score"], 4));
      body.raw("</tr>\n");
    }
    body.raw("</table>\n");
  }
  if (const Json& l = j["locf"]; !l.is_null()) {
    body.element("h3", "Local-symmetry fit (LOCF)");
    for (const Json& o : l["operators"]) {
      body.element("p", "Operator " + text_of(o["operator"]) + ", polar angles " +
                            three(o["polar_angles"], 3) + ", step " + fixed(o["step"], 2));
      body.raw("<table class=\"locf\">\n");
      std::vector<std::string> cols = {"phi \\ psi"};
      // The same offsets label the columns and the rows, so the values form a square: offsets of
      // -0.5, 0 and 0.5 give three rows of three values, plus the label column.
      for (const Json& v : o["offsets"]) cols.push_back(fixed(v, 2));
      body.head(cols);
      // The row number indexes both arrays, so values must not have more rows than there are
      // offsets.
      for (std::size_t row = 0; row < o["values"].size(); ++row) {
        body.raw("<tr>");
        body.cell(fixed(o["offsets"][row], 2));
        for (const Json& v : o["values"][row]) body.cell(text_of(v));
        body.raw("</tr>\n");
      }
      body.raw("</table>\n");
    }
  }
  p.element("h2", "Results of the job", " id=\"jobs\"");
  // The collected text is already markup with its contents escaped, so it is added raw; escaping
  // it again would show the tags as text.
  const std::string b = body.str();
  if (b.empty())
    p.element("p", "The job (" + j["job"].get<std::string>() +
                       ") has no results beyond the peaks; "
                       "its tables are in the listing, " +
                       j["listing"].get<std::string>() + ".");
  else
    p.raw(b);
}

// Puts the SVG pages of each plot file into the report itself, fetching their text through the
// reader passed in. Without plots the section is left out, as is its link at the top.
void plots(Page& p, const Json& j, const SvgReader& read) {
  if (j["plots"].empty()) return;
  p.element("h2", "Plots", " id=\"plots\"");
  for (const Json& f : j["plots"]) {
    const std::string file = f["file"].get<std::string>();
    p.element("h3", file);
    // Page numbers restart for each plot file and also count pages that could not be read, so a
    // caption keeps the page's position in the list.
    int n = 0;
    for (const Json& s : f["svg"]) {
      const std::string name = s.get<std::string>();
      p.raw("<figure>\n");
      const std::string svg = read(name);
      // An empty string is the reader's sign of failure. The page then carries a note in place of
      // the drawing and the report goes on.
      if (svg.empty())
        p.element("p", "(the SVG file " + name + " could not be read)");
      else
        p.raw(svg);
      p.element("figcaption", file + ", page " + std::to_string(++n) + " (" + name + ")");
      p.raw("</figure>\n");
    }
  }
}

// Writes the warnings, with "None." when there are none so that the link to #warnings has a
// target, and then the fatal message if the run ended with one.
void messages(Page& p, const Json& j) {
  p.element("h2", "Warnings", " id=\"warnings\"");
  if (j["warnings"].empty()) {
    p.element("p", "None.");
  } else {
    p.raw("<ul class=\"warnings\">\n");
    for (const Json& w : j["warnings"]) {
      std::string lines;
      for (const Json& l : w["lines"]) lines += l.get<std::string>() + "\n";
      p.raw("<li>");
      p.element("pre", lines);
      p.raw("</li>\n");
    }
    p.raw("</ul>\n");
  }
  if (!j["fatal"].is_null()) {
    p.element("h2", "Fatal message", " id=\"fatal\"");
    std::string lines;
    for (const Json& l : j["fatal"]["lines"]) lines += l.get<std::string>() + "\n";
    // The context is a single line set before the message lines, inside the same box.
    if (!j["fatal"]["context"].is_null())
      lines = j["fatal"]["context"].get<std::string>() + "\n" + lines;
    p.element("pre", lines, " class=\"fatal\"");
  }
}

}  // namespace

// Asks for the apostrophe to be escaped too, and for control characters to be left as they are, so
// the line breaks of commands and messages survive into their pre elements.
std::string html_escape(std::string_view text) {
  return escape_markup(text, /*apostrophe=*/true, /*blank_controls=*/false);
}

// Reads a whole SVG file in binary mode, so its bytes are unchanged. A file that cannot be opened
// gives an empty string, which plots() reports as unreadable when this is its reader.
std::string read_svg_page(const std::string& file) {
  std::ifstream f(file, std::ios::binary);
  if (!f) return {};
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // Inline SVG needs no XML declaration; whatever is not an SVG document is left out.
  const std::size_t at = s.find("<svg");
  // Both the opening and the closing tag must be present, so a file cut off before its end counts
  // as unreadable and does not leave an open svg element in the page.
  if (at == std::string::npos || s.find("</svg>") == std::string::npos) return {};
  // Drops what stands before the opening tag, such as an XML declaration or a doctype, and keeps
  // everything from there to the end of the file.
  return s.substr(at);
}

// Builds the complete page and returns it as a string; writing it to a file is left to the caller.
// The title, exit status, program version and list of warnings are needed even for a run that
// failed.
std::string report_html(const Json& j, const SvgReader& read_svg) {
  Page p;
  const std::string title = j["title"].get<std::string>();
  p.raw("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n");
  p.raw("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
  p.element("title", title + " \u2014 ZENT report");
  p.raw("<style>\n");
  p.raw(kStyle);
  p.raw("</style>\n</head>\n<body>\n");
  p.element("h1", title);
  const int status = j["exit_status"].get<int>();
  p.raw("<p>" + html_escape(j["program"]["version"].get<std::string>()) + " &middot; ");
  // Any exit status other than 0 is shown as a fatal end, whether or not a fatal message was
  // recorded.
  p.raw(status == 0 ? "<span class=\"status0\">finished successfully</span>"
                    : "<span class=\"status1\">ended with a fatal message</span>");
  p.raw(" (exit status " + std::to_string(status) + "), " + std::to_string(j["warnings"].size()) +
        " warning" + (j["warnings"].size() == 1 ? "" : "s") + "</p>\n");
  // The peaks first: what a crystallographer opens the page for.
  p.raw("<nav><a href=\"#peaks\">Peaks</a>");
  // A link is conditional exactly where its section may be missing. The other sections write their
  // heading in every case, so their links need no test; a change to either side has to be matched
  // in the other.
  if (!j["fitted_peaks"].empty()) p.raw("<a href=\"#fitted\">Fitted peaks</a>");
  p.raw("<a href=\"#jobs\">Job</a>");
  if (!j["plots"].empty()) p.raw("<a href=\"#plots\">Plots</a>");
  p.raw(
      "<a href=\"#map\">Map</a><a href=\"#data\">Data</a><a href=\"#settings\">Settings</a>"
      "<a href=\"#warnings\">Warnings</a></nav>\n");
  peaks(p, j);
  fitted(p, j);
  jobs(p, j);
  map_statistics(p, j["map"]);
  crystals(p, j);
  settings(p, j);
  plots(p, j, read_svg);
  messages(p, j);
  p.raw("</body>\n</html>\n");
  return p.str();
}

}  // namespace zent

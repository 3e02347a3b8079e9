// The results of a run as a record: what the jobs found, gathered where the listing
// lines are written, for the results file beside the listing (zent.prt ->
// zent-results.json). Plain data only; driver/results_file.h writes it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zent {

// One listed peak. `kind` names the listing ("search", "fitted", "gltf"); the angles are
// the listing's two sets (search and output angles; x, y, z and nothing for a
// translation map; offsets and values for the real-space function); what a listing
// does not give stays empty.
struct PeakRow {
  std::string_view kind;
  int number = 0;
  std::optional<std::array<int, 3>> grid;  // 1-based grid indices
  std::array<float, 3> search{};
  std::optional<std::array<float, 3>> output;
  float height = 0.0f;
  std::optional<float> ratio;                   // height / sigma of the map
  std::optional<float> old_height;              // a fitted peak's height before the fit
  std::optional<std::array<float, 3>> start{};  // a fitted peak's angles before the fit
  // A GLTF peak: close contacts between the copies, and with the lattice neighbours.
  std::optional<int> contacts{};
  std::optional<int> cell_contacts{};
  // The marks a listing puts on the peak, each by a short name: "identity",
  // "crystallographic" (a self rotation that is a rotation of the crystal's symmetry)
  // and "equivalent" (the same solution as an earlier peak of the list, up to the
  // symmetry of the crystals), in that order.
  std::vector<std::string> flags{};
  // A rotation peak's class in one word (identity, crystallographic, equivalent,
  // unique), empty for a list that has none (translation and real-space maps), and the
  // first peak of the list with the same solution.
  std::string_view symmetry_class{};
  std::optional<int> equivalent_of{};
};

// One reading of a reflection file: where it came from, what the screening did with
// it and, for a large-term reader, how many terms it kept.
struct ReflectionRead {
  std::string crystal;  // "A", "B" or "C"
  std::string stage;    // the part of the run that read it (results record `stage`)
  std::string file;
  std::string format;  // the reading layout, or the columns of an MTZ or mmCIF file
  int read = 0;
  int rejected_resolution = 0;
  int rejected_sigma = 0;
  int rejected_fmin = 0;
  int rejected_fmax = 0;
  int accepted = 0;
  std::optional<int> large_terms;
};

// The reflection and term counts that the search itself works with, taken once the
// data are expanded to P1.
struct DataCounts {
  int a_reflections = 0;             // crystal A's reflections
  std::optional<int> a_terms;        // after the expansion to P1 (none in a fast search)
  std::optional<int> b_reflections;  // crystal B's whole list (read by the fast function)
  std::optional<int> b_large;        // crystal B's large terms (of A in a self search)
  std::optional<int> b_terms;        // after the expansion
  std::optional<int> c_large;
  std::optional<int> c_terms;
};

struct GridAxis {
  float start = 0.0f;
  float end = 0.0f;
  float step = 0.0f;
  int points = 1;
};

// The statistics of the finished (scaled) map.
struct MapRecord {
  std::array<GridAxis, 3> grid{};
  long long points = 0;      // grid points
  long long computed = 0;    // points with a value
  float raw_maximum = 0.0f;  // before scaling
  float scale = 1.0f;
  float maximum = 0.0f;
  float minimum = 0.0f;
  float mean = 0.0f;  // of the background
  float sd = 0.0f;
  float peak_cut = 0.0f;   // PKCUT, in standard deviations
  float threshold = 0.0f;  // on the map's scale
  int peaks_found = 0;
};

// One P1PC-refined rotation peak and, with rigid groups, its groups.
struct P1pcGroup {
  int group = 0;
  std::array<float, 3> rotation{};
  std::optional<std::array<float, 3>> translation;  // groups after the first
};
struct P1pcPeak {
  int peak = 0;
  std::array<float, 3> start{};
  float start_p1pc = 0.0f;
  std::array<float, 3> refined{};
  float refined_p1pc = 0.0f;
  std::optional<float> groups_p1pc;
  std::vector<P1pcGroup> groups;
};

// The locked translation function of one rotation peak: its rotation, the statistics
// of its map (as far as they were made) and its peaks.
struct GltfRotation {
  int peak = 0;
  std::array<float, 3> angles{};
  std::array<std::array<float, 3>, 3> matrix{};
  long long points = 0;
  long long outside = 0;
  long long packing = 0;
  long long available = 0;
  std::optional<float> raw_maximum;
  std::optional<float> minimum, mean, sd, cutoff;  // after the rescaling to 1000
  std::vector<PeakRow> peaks;
};

struct TfunRecord {
  long long saved = 0;    // coefficients summed
  long long written = 0;  // coefficients written to the file
  float scale = 0.0f;
  std::string file;
};

struct LocaAngle {
  std::array<float, 3> angles{};
  float score = 0.0f;
};
struct LocaRecord {
  std::array<GridAxis, 3> grid{};  // the orientations tried
  std::array<float, 3> test{};
  float tolerance = 0.0f;
  std::vector<LocaAngle> related;
};

// LOCF: the slow self-rotation function on a (phi, psi) grid about one operator's axis.
struct LocfOperator {
  int op = 0;
  std::array<float, 3> polar{};
  float step = 0.0f;
  std::vector<float> offsets;            // of phi (rows) and psi (columns)
  std::vector<std::vector<int>> values;  // values[row][column]
};

// A plot file the run wrote (CNTF, or stereo.ps of LOCR) and the SVG file of each of its
// pages beside it.
struct PlotFile {
  std::string file;
  std::vector<std::string> pages;
};

struct RunResults {
  // Where the results file may be written: once the outputs have been checked, or
  // (a fatal during command input) when its name is none of the inputs.
  enum class Outputs { kUnchecked, kChecking, kChecked } outputs = Outputs::kUnchecked;
  std::string stage = "search";  // the part of the run now reading data
  std::vector<std::string> commands;
  std::vector<ReflectionRead> reads;
  std::optional<DataCounts> counts;
  std::optional<MapRecord> map;
  // The automatic cut-off of the first search pass: the seed of its random sample and
  // the RCUTLO it set (absent when RCUTLO was given or the pass did not sample).
  struct FirstPass {
    int seed = 0;
    float cutoff = 0.0f;
  };
  std::optional<FirstPass> first_pass;
  std::vector<PeakRow> peaks;
  std::vector<PeakRow> fitted;
  std::optional<int> p1pc_large_terms;
  std::vector<P1pcPeak> p1pc;
  std::optional<int> gltf_large_terms;
  std::vector<GltfRotation> gltf;
  std::optional<TfunRecord> tfun;
  std::optional<LocaRecord> loca;
  std::vector<LocfOperator> locf;
  std::vector<PlotFile> plots;
  // Every warning of the log, each with its lines (a message that goes on over several
  // lines is written at once), and the lines of the fatal message that ended the run.
  std::vector<std::vector<std::string>> warnings;
  std::vector<std::string> fatal;
  bool written = false;

  // Takes one line of the log; `first` is true for the first line of one write.
  void log_line(std::string_view line, bool first);

 private:
  bool in_warning_ = false;
  bool in_fatal_ = false;
};

}  // namespace zent

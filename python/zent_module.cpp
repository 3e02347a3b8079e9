// The extension module _zent: one whole run of the program on a command text, in a
// work folder of its own, with the log, standard error, the results and the search map
// handed back as values. The Python package zent (python/zent/__init__.py) builds its
// Result and ZentError on top of it.
//
// Every run has its own RunContext (records, streams, folder), so runs in several
// threads share nothing but the layout cache, which is guarded; the interpreter's lock
// is released while a run works.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstddef>
#include <exception>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/core/run_context.h"
#include "driver/driver.h"
#include "driver/results_file.h"

namespace py = pybind11;

namespace {

// What a run leaves behind, copied out of its context before the context goes.
struct RunOutcome {
  int status = 0;
  std::string log;
  std::string err;
  std::string listing;  // the listing file's name as PRIN gave it
  std::string results;  // the results file's text
  // The search map: its values (first angle fastest) and grid, empty when none was made.
  std::vector<float> map;
  int grid[3] = {0, 0, 0};
  float begin[3] = {0.0f, 0.0f, 0.0f};
  float end[3] = {0.0f, 0.0f, 0.0f};
  float step[3] = {0.0f, 0.0f, 0.0f};
  std::string angle_type;
  std::string convention;
  std::string kind;
};

RunOutcome run_commands(const std::string& commands, const std::string& folder, int threads) {
  RunOutcome out;
  std::istringstream in(commands);
  std::ostringstream log, err;
  // The records are large: the context lives on the heap, not on a thread's stack.
  auto run = std::make_unique<zent::RunContext>(in, log, err);
  run->folder = folder;
  run->threads_option = threads;  // 0: THRE, else every core
  run->input_name = "the command text";
  out.status = zent::run_program(*run);  // the program's own run, every end a status
  out.log = log.str();
  out.err = err.str();
  out.listing = std::string(run->lunits.prtfil.trimmed());
  try {
    out.results = zent::results_text(*run, out.status);
  } catch (const std::exception&) {
    out.results.clear();
  }
  // The map the job made: its values as the output stage left them (scaled, points
  // without value marked), on the grid of the search limits.
  if (run->results.map) {
    const zent::Slimtz& s = run->slimtz;
    long long points = 1;
    for (int a = 0; a < 3; ++a) {
      out.grid[a] = s.ngrid[a];
      out.begin[a] = s.angbeg[a];
      out.end[a] = s.angend[a];
      out.step[a] = s.anginc[a];
      points *= s.ngrid[a];
    }
    const std::vector<float>& m = run->memory.map;
    if (points > 0 && static_cast<std::size_t>(points) <= m.size())
      out.map.assign(m.begin(), m.begin() + static_cast<std::ptrdiff_t>(points));
    const zent::Angtyp& at = run->angtyp;
    out.angle_type = std::string(at.santyp.trimmed());
    out.convention = std::string(out.angle_type == "E" ? at.eulcnv.trimmed() : at.polcnv.trimmed());
    out.kind = std::string(zent::map_kind_name(zent::map_kind(*run)));
  }
  return out;
}

py::dict run_py(const std::string& commands, const std::string& folder, int threads) {
  RunOutcome o;
  {
    py::gil_scoped_release release;
    o = run_commands(commands, folder, threads);
  }
  py::dict d;
  d["status"] = o.status;
  d["log"] = o.log;
  d["stderr"] = o.err;
  d["listing_name"] = o.listing;
  d["results"] = o.results;
  if (o.map.empty()) {
    d["map"] = py::none();
    return d;
  }
  // Fortran order: index [i, j, k] of angles 1, 2, 3, the first running fastest as
  // the map is stored.
  const auto n0 = static_cast<py::ssize_t>(o.grid[0]);
  const auto n1 = static_cast<py::ssize_t>(o.grid[1]);
  const auto n2 = static_cast<py::ssize_t>(o.grid[2]);
  const auto f = static_cast<py::ssize_t>(sizeof(float));
  py::array_t<float> values({n0, n1, n2}, {f, f * n0, f * n0 * n1});
  std::copy(o.map.begin(), o.map.end(), values.mutable_data());
  py::dict m;
  m["values"] = values;
  m["grid"] = py::make_tuple(o.grid[0], o.grid[1], o.grid[2]);
  m["begin"] = py::make_tuple(o.begin[0], o.begin[1], o.begin[2]);
  m["end"] = py::make_tuple(o.end[0], o.end[1], o.end[2]);
  m["step"] = py::make_tuple(o.step[0], o.step[1], o.step[2]);
  m["angle_type"] = o.angle_type;
  m["convention"] = o.convention;
  m["kind"] = o.kind;
  d["map"] = m;
  return d;
}

}  // namespace

PYBIND11_MODULE(_zent, mod) {
  mod.doc() =
      "The run of the program inside the interpreter; the zent package wraps it "
      "(use zent.run).";
  mod.def("run", &run_py, py::arg("commands"), py::arg("folder"), py::arg("threads") = 0,
          "run(commands, folder, threads=0) -> dict\n\n"
          "Runs one job on the command text, its relative file names taken in `folder` "
          "(an existing folder, never the process's current one unless given). Returns "
          "the exit status, the log, standard error, the listing's name, the results "
          "file's text and the map (values and grid) as a dict; a fatal end is status 1 "
          "here, the zent package turns it into ZentError.");
}

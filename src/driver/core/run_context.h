// The run context: every record of the run, the streams it writes, and its clock.
#pragma once

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "driver/core/records.h"
#include "driver/core/results.h"

namespace zent {

// Thrown by endgam (and by the immediate stops) to end the run; run_program catches
// it once and returns the status.
struct RunEnd {
  int status = 0;
};

// The log's stream buffer: every character goes on to the log as it comes, and every
// finished line is handed to the results record (which keeps the warnings and the fatal
// message). One write of several lines (one message) is handed over as such.
class LogTap : public std::streambuf {
 public:
  LogTap(std::streambuf* target, RunResults& results) : target_(target), results_(results) {}

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override { return target_ ? target_->pubsync() : -1; }

 private:
  void take(const char* s, std::streamsize n);
  std::streambuf* target_;
  RunResults& results_;
  std::string line_;
  bool first_ = true;
};

// Broken-down local time of the page headers.
using Clock = std::function<std::tm()>;
Clock system_clock();

// internal: what the rotation-function kernels read (rotation/kernels.h).
struct KernelInput;

struct RunContext {
  RunContext(std::istream& in, std::ostream& log, std::ostream& err = std::cerr)
      : in_(&in), tap_(log.rdbuf(), results), log_(&tap_), err_(&err) {}
  RunContext() : RunContext(std::cin, std::cout) {}

  Lunits lunits;  // unit numbers, page header, listing and map file names, version
  Parsin parsin;  // tokens of the current command line
  Comand comand;  // keyword table of the interpreter
  Cntrol cntrol;  // job and option flags
  Angtyp angtyp;  // angle types and conventions, orthogonalization code
  Acryst acryst;  // crystal A: reflection settings, resolution limits, counts
  Bcryst bcryst;  // crystal B: reflection settings, large-term counts
  Ccryst ccryst;  // crystal C: reflection settings, B-C relationships
  Celdim celdim;  // cells, reciprocal cells and metrics of A, B and C
  Spgcym spgcym;  // symmetry operators of A, B and C
  Symspg symspg;  // built-in space-group table
  Slimtz slimtz;  // search settings, angle limits and grid, random state
  Dshell dshell;  // resolution shells
  Geegee geegee;  // interference-function mode and tables
  Frfdat frfdat;  // fast rotation function settings
  Memory memory;  // A reflection list, B and C large terms, search map
  Xxpand xxpand;  // A expanded to the dense P1 table
  // What the rotation-function kernels read, built when the data are ready
  // (rotation/kernels.h); read-only once built.
  std::shared_ptr<const KernelInput> kernels;
  Miscel miscel;  // section order, cell matrices, map statistics, RSRF and LOCF settings
  Loksym loksym;  // local-symmetry operators
  Locaxs locaxs;  // local-symmetry axes as given (LOCS)
  Updati updati;  // LOCU and LOCO rotations
  Proret proret;  // pre-rotation directions (PRER)
  Svpeak svpeak;  // peak list and fitting settings
  Shouit shouit;  // LOCR, MATR and ANGL angle sets
  Shosym shosym;  // SYMS angle sets
  Fitfit fitfit;  // AFIT/BFIT fit files and the ORBA map
  Plotss plotss;  // plot state
  Contor contor;  // contour levels, plot file, sections drawn
  Mapval mapval;  // contour tracer: section values
  Curves curves;  // contour tracer: traced curves
  Interp interp;  // contour tracer: neighbour directions
  Atmdat atmdat;  // atomic model
  Attype attype;  // scattering types of the model atoms
  Glpctf glpctf;  // locked translation function (GLTF) settings
  Pcrefi pcrefi;  // model files and P1PC refinement settings
  Tfuncn tfuncn;  // translation search along a local axis
  Fft3do fft3do;  // FFT grid sizes

  // What the run found, for the results file (driver/results_file.h).
  RunResults results;

  // Streams: commands in, the log, the listing file, and the command scratch file.
  // Standard error (err) receives the fatal messages too, where a script looks for
  // them, and the diagnostics of the file layer.
  std::istream& in() { return *in_; }
  std::ostream& log() { return log_; }
  std::ostream& err() { return *err_; }
  void bind_err(std::ostream& os) { err_ = &os; }  // tests: standard error in a string
  // What the commands are read from, for the diagnostics: standard input unless the
  // program was given a command file.
  std::string input_name = "standard input";
  std::ostream& prt();
  bool listing_open() const { return prt_ != nullptr; }  // opened or bound
  // Opens the listing file under lunits.prtfil (or binds the given stream); false
  // when the file cannot be opened.
  bool open_listing();
  // Tests: the listing in a string. A run whose listing is bound writes no results file
  // of its own (a test may bind one, below).
  void bind_listing(std::ostream& os) {
    prt_ = &os;
    listing_bound_ = true;
  }
  bool listing_bound() const { return listing_bound_; }
  // Flushes and closes the listing.
  [[nodiscard]] bool close_listing();  // false when a write, the flush or the close failed
  std::stringstream& scratch() { return scratch_; }
  // Command lines echoed in all; the scratch file keeps the first kMaxEchoKept of them
  // for the closing listing, so that an endless command stream cannot fill the memory.
  long long echoed = 0;
  static constexpr long long kMaxEchoKept = 10000;

  // The folder that the run's relative file names are taken in: empty for the program
  // (the current folder), a folder of its own for a run inside another program, which
  // must not change the process's current folder.
  std::filesystem::path folder;

  // The clock of the page headers; tests set a fixed one.
  Clock clock = system_clock();

  // Where the settings being handled came from, when that is not the commands (the
  // header of a map file): a fatal message is preceded by this line on the log. While
  // it is set the interpreter is replaying settings that the program wrote itself.
  std::string fatal_context;

  // The CSV peak table beside the listing file (results/peak_table.h), opened by the
  // first peak listing of a run whose listing is a file; a test may bind a stream.
  std::ostream* peak_table = nullptr;
  std::unique_ptr<std::ofstream> peak_table_file;
  bool listing_is_file() const { return prt_file_ != nullptr; }

  // The results file, written once at the end of the run (driver/results_file.h); a test
  // may bind a stream to it.
  std::ostream* results_stream = nullptr;
  // The report page, written with the results file; a test may bind a stream to it.
  std::ostream* report_stream = nullptr;
  // Writes the results file and the report page once, at the end of the run (endgam and
  // the immediate stop); the program's top installs it (initss). Returns the status,
  // 1 when a file could not be written, after its fatal message.
  std::function<int(RunContext&, int)> finish_results;

  // The threads the caller asks for (--threads, the Python module's argument) and its
  // environment's setting (ZENT_THREADS); 0 when not given (driver/core/threads.h).
  int threads_option = 0;
  int threads_environment = 0;
  bool threads_said = false;  // the log has said how many threads are used

  // A context that works for another run on data of its own (made by borrow_run): its
  // messages and listing lines are that run's, and its end is that run's to make, so
  // endgam on it only throws RunEnd with the status.
  bool borrowed = false;

 private:
  // Command input and the log; the listing (null until opened or bound) and its file
  // when it was opened by name.
  std::istream* in_;
  LogTap tap_;
  std::ostream log_;
  std::ostream* err_;
  std::ostream* prt_ = nullptr;
  bool listing_bound_ = false;
  std::unique_ptr<std::ofstream> prt_file_;
  std::stringstream scratch_;  // anonymous: gone with the run
  // Where listing lines go before the listing is open.
  std::ostringstream no_listing_;
};

// The path under which a file of the run is opened: a relative name taken in `folder`,
// an absolute one (and any name when the folder is empty) as it stands. Messages and
// records keep the name as the commands gave it.
std::string path_in(const std::filesystem::path& folder, std::string_view name);
inline std::string run_file(const RunContext& run, std::string_view name) {
  return path_in(run.folder, name);
}

// What the run's map holds: rotation-function values (every rotation search and a map
// read back), the translation function along a local axis (TFUN), or the real-space
// rotation function (RSRF). The job table runs TFUN before RSRF, so TFUN decides.
enum class MapKind { kRotation, kTranslation, kRealSpace };
inline MapKind map_kind(const RunContext& run) {
  if (run.tfuncn.ntfun != 0) return MapKind::kTranslation;
  if (run.miscel.nrsrf > 0) return MapKind::kRealSpace;
  return MapKind::kRotation;
}
// Its name in the results file: "rotation", "translation" or "real-space".
inline std::string_view map_kind_name(MapKind k) {
  return k == MapKind::kTranslation ? "translation"
         : k == MapKind::kRealSpace ? "real-space"
                                    : "rotation";
}

// A context for work on data of its own inside `run` (crystal B's self-rotation function
// for XCOR): every record of the run copied but the search map, the log, standard error
// and the listing those of the run, and borrowed set. The run itself is left as it is.
std::unique_ptr<RunContext> borrow_run(RunContext& run);

// The stage of the run that reads data from now on ("search" until a follow-on job
// re-reads the data for itself: "PKFI", "P1PC", "GLTF", "XCOR").
inline void set_stage(RunContext& run, std::string_view stage) { run.results.stage = stage; }

}  // namespace zent

/*
 * Manages a run's output streams and the contexts that share them. Listing lines go through prt(),
 * which falls back to an in-memory buffer until open_listing() or bind_listing() has set prt_.
 * LogTap sits between the log's ostream and its real buffer, forwarding text first and then
 * recording finished lines in the results. borrow_run() chains two taps: the new context logs
 * through the lending run's, so its messages reach both results records.
 */
#include "driver/core/run_context.h"

#include <chrono>

namespace zent {

Clock system_clock() {
  return [] {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
  };
}

std::string path_in(const std::filesystem::path& folder, std::string_view name) {
  if (folder.empty() || name.empty() || name.front() == '/') return std::string(name);
  return (folder / std::filesystem::path(name)).string();
}

std::ostream& RunContext::prt() {
  // Before the listing is open its lines have nowhere to go.
  return prt_ ? *prt_ : no_listing_;
}

bool RunContext::open_listing() {
  if (prt_) return true;
  std::string name(lunits.prtfil.trimmed());
  auto f = std::make_unique<std::ofstream>(run_file(*this, name), std::ios::out | std::ios::trunc);
  // prt_ is set only after a successful open, so a failure leaves prt() on its fallback and a
  // later call can try again.
  if (!*f) return false;
  prt_file_ = std::move(f);
  prt_ = prt_file_.get();
  return true;
}

bool RunContext::close_listing() {
  bool ok = true;
  if (prt_) {
    prt_->flush();
    ok = static_cast<bool>(*prt_);
  }
  if (prt_file_) {
    prt_file_->close();
    ok = ok && !prt_file_->fail();
  }
  prt_file_.reset();
  prt_ = nullptr;
  return ok;
}

}  // namespace zent

namespace zent {

LogTap::int_type LogTap::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  if (traits_type::eq_int_type(target_->sputc(ch), traits_type::eof())) return traits_type::eof();
  take(&ch, 1);
  return c;
}

std::streamsize LogTap::xsputn(const char* s, std::streamsize n) {
  // The target may accept fewer than n characters; only those it took are recorded.
  const std::streamsize written = target_->sputn(s, n);
  take(s, written);
  return written;
}

void LogTap::take(const char* s, std::streamsize n) {
  for (std::streamsize i = 0; i < n; ++i) {
    if (s[i] != '\n') {
      line_ += s[i];
      continue;
    }
    // One write of two lines, a and b, hands over a with first_ true and b with it false, which
    // marks b as a continuation.
    results_.log_line(line_, first_);
    first_ = false;
    line_.clear();
  }
  // The next write starts a new message unless it finishes a line begun by this one.
  if (line_.empty()) first_ = true;
}

std::unique_ptr<RunContext> borrow_run(RunContext& run) {
  auto b = std::make_unique<RunContext>(run.in(), run.log(), run.err());
  RunContext& r = *b;
  r.lunits = run.lunits;
  r.parsin = run.parsin;
  r.comand = run.comand;
  r.cntrol = run.cntrol;
  r.angtyp = run.angtyp;
  r.acryst = run.acryst;
  r.bcryst = run.bcryst;
  r.ccryst = run.ccryst;
  r.celdim = run.celdim;
  r.spgcym = run.spgcym;
  r.symspg = run.symspg;
  r.slimtz = run.slimtz;
  r.dshell = run.dshell;
  r.geegee = run.geegee;
  r.frfdat = run.frfdat;
  {
    // Everything of the memory but the search map.
    std::vector<float> map;
    // Swapping the map out spares copying its elements; it must go back after the assignment, or
    // the run would lose it.
    map.swap(run.memory.map);
    r.memory = run.memory;
    map.swap(run.memory.map);
  }
  r.xxpand = run.xxpand;
  r.kernels = run.kernels;
  r.miscel = run.miscel;
  r.loksym = run.loksym;
  r.locaxs = run.locaxs;
  r.updati = run.updati;
  r.proret = run.proret;
  r.svpeak = run.svpeak;
  r.shouit = run.shouit;
  r.shosym = run.shosym;
  r.fitfit = run.fitfit;
  r.plotss = run.plotss;
  r.contor = run.contor;
  r.mapval = run.mapval;
  r.curves = run.curves;
  r.interp = run.interp;
  r.atmdat = run.atmdat;
  r.attype = run.attype;
  r.glpctf = run.glpctf;
  r.pcrefi = run.pcrefi;
  r.tfuncn = run.tfuncn;
  r.fft3do = run.fft3do;
  r.clock = run.clock;
  r.folder = run.folder;
  r.input_name = run.input_name;
  r.threads_option = run.threads_option;
  r.threads_environment = run.threads_environment;
  r.threads_said = true;  // the run's own log says it
  // This binds whatever prt() returns now, so the run must outlive the new context and keep its
  // listing open while that one writes.
  r.bind_listing(run.prt());
  r.borrowed = true;
  return b;
}

}  // namespace zent

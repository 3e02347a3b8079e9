/*
 * Supplies the page-header clock and manages the listing: prt_ points at the stream in use, while
 * prt_file_ owns one only when it was opened by name.
 */
#include "driver/run_context.h"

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

std::ostream& RunContext::prt() {
  // Before the listing is open its lines have nowhere to go.
  return prt_ ? *prt_ : no_listing_;
}

bool RunContext::open_listing() {
  if (prt_) return true;
  std::string name(lunits.prtfil.trimmed());
  auto f = std::make_unique<std::ofstream>(name, std::ios::out | std::ios::trunc);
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
    // Buffered lines may fail to reach the disk only at the close, so the state is tested again.
    ok = ok && !prt_file_->fail();
  }
  prt_file_.reset();
  prt_ = nullptr;
  return ok;
}

}  // namespace zent

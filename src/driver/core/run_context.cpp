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
    results_.log_line(line_, first_);
    first_ = false;
    line_.clear();
  }
  // The next write starts a new message unless it finishes a line begun by this one.
  if (line_.empty()) first_ = true;
}

}  // namespace zent

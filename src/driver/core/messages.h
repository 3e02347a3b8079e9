// Messages, page starts and the shutdown through which every run ends.
#pragma once

#include <sstream>
#include <string>
#include <string_view>

#include "driver/core/layout.h"
#include "driver/core/run_context.h"

namespace zent {

// Fills the date and time into the page header and starts a listing page.
void nupage(RunContext& run);

// Shutdown: the command listing and the storage limits on the listing file, then the
// end of the run with the given exit status (0 normal, 1 after a fatal message).
// When the listing is not open yet (a fatal during command input) the listing part is
// skipped. A normal end writes " ZENT  > Program finished successfully." on the log,
// but only once the listing has been written and closed without error; a failed write
// of the listing or of the log makes the status 1. Never returns.
[[noreturn]] void endgam(RunContext& run, int status = 0);

// Writes run.fatal_context, when set, as a line of the log and of standard error.
void put_fatal_context(RunContext& run);

// The formatted text of a fatal message: on the log as it stands, and on standard error
// without its leading empty lines, so that a script that reads only standard error
// still learns why the run failed.
void fatal_text(RunContext& run, const std::string& text);
template <class... Args>
void put_fatal(RunContext& run, std::string_view layout, const Args&... args) {
  std::ostringstream text;
  put(text, layout, args...);
  fatal_text(run, text.str());
}

// A fatal message on the log (and standard error) by its layout, then the shutdown
// with status 1.
template <class... Args>
[[noreturn]] void fatal(RunContext& run, std::string_view layout, const Args&... args) {
  put_fatal_context(run);
  put_fatal(run, layout, args...);
  endgam(run, 1);
}

// The immediate stop of the numeric-field routines: the message has been written
// (with put_fatal); no shutdown listing, status 1.
[[noreturn]] void stop_now(RunContext& run);

}  // namespace zent

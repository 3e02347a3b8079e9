#include "driver/core/messages.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

#include "driver/core/tokenizer.h"

namespace zent {

namespace {

// " 5-Dec-26" and "07:09:17" as the page header shows them.
std::string header_date(const std::tm& tm) {
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::string s = format_int(tm.tm_mday, 2);
  s += '-';
  s += kMonths[(tm.tm_mon % 12 + 12) % 12];
  s += '-';
  s += format_int((tm.tm_year + 1900) % 100, 2, 2);
  return s;
}

std::string header_time(const std::tm& tm) {
  return format_int(tm.tm_hour, 2, 2) + ":" + format_int(tm.tm_min, 2, 2) + ":" +
         format_int(tm.tm_sec, 2, 2);
}

// The commands as read, from the scratch file, for the results file.
void keep_commands(RunContext& run) {
  std::stringstream& scr = run.scratch();
  scr.clear();
  scr.seekg(0);
  run.results.commands.clear();
  for (std::string text; read_line(scr, text);) run.results.commands.push_back(text);
  scr.clear();
}

// One command of the shutdown listing; a command longer than the page (a long path)
// is folded, its continuation lines indented further.
void list_command(RunContext& run, std::string_view text) {
  constexpr std::size_t kFirst = 110, kRest = 106;
  put(run.prt(), "(10X,A)", text.substr(0, kFirst));
  for (std::size_t at = kFirst; at < text.size(); at += kRest)
    put(run.prt(), "(14X,A)", text.substr(at, kRest));
}

}  // namespace

void nupage(RunContext& run) {
  std::tm tm = run.clock();
  std::string stamp = header_date(tm) + " " + header_time(tm);  // columns 2-19
  for (std::size_t i = 0; i < stamp.size(); ++i) run.lunits.header[1 + i] = stamp[i];
  put(run.prt(), "(/,/,'1',/,A,/,/)", run.lunits.header);
}

void put_fatal_context(RunContext& run) {
  if (!run.fatal_context.empty()) put_fatal(run, "(' ',A)", run.fatal_context);
}

void fatal_text(RunContext& run, const std::string& text) {
  run.log() << text;
  const std::size_t start = text.find_first_not_of('\n');
  if (start != std::string::npos) run.err() << std::string_view(text).substr(start);
  run.err().flush();
}

void endgam(RunContext& run, int status) {
  if (run.borrowed) throw RunEnd{status};
  keep_commands(run);
  if (run.listing_open()) {
    nupage(run);
    put(run.prt(), "(5X,'Listing of input commands ---',/,/)");
    std::stringstream& scr = run.scratch();
    scr.clear();
    scr.seekg(0);
    std::string text;
    while (read_line(scr, text)) {
      // A command that names a file may be longer than a card.
      const int width = std::max(80, static_cast<int>(text.size()));
      std::string line = text;
      line.resize(static_cast<std::size_t>(width), ' ');
      std::string copy = line;
      parser(run, line, copy, -width);
      if (run.parsin.ntok == 0) continue;
      int b = run.parsin.ibeg(1);
      int e = run.parsin.iend(run.parsin.ntok);
      list_command(run, std::string_view(copy).substr(b - 1, e - b + 1));
    }
    if (run.echoed > RunContext::kMaxEchoKept)
      put(run.prt(),
          "(/,10X,'... and ',I12,' more command lines (only the first ',I6,' are kept)')",
          run.echoed - RunContext::kMaxEchoKept, RunContext::kMaxEchoKept);
    put(run.prt(), "(/,/,/,5X,'Program Storage Limits ---',/,/)");
    put(run.prt(), "(10X,'MAXH=',I3,', MAXK=',I3,', MAXL=',I3)", kMaxH, kMaxK, kMaxL);
    put(run.prt(), "(10X,'MAXREF=',I6,', MAXBIG=',I6)", kMaxRef, kMaxBig);
    put(run.prt(), "(10X,'MAXGRD=',I7)", kMaxGrd);
    put(run.prt(), "(10X,'MAXLAX=',I2,', MAXLOC=',I3)", kMaxLax, kMaxLoc);
    put(run.prt(), "(10X,'MAXBOX=',I1,', MAXSHL=',I2,', MAXSHO=',I2,', MAXPKS=',I4)", kMaxBox,
        kMaxShl, kMaxSho, kMaxPks);
    // The work areas of the contour tracer: section rows and columns, points of one
    // curve, edge marks of one level; and the line types of the contour groups.
    put(run.prt(), "(10X,'MAXROW=',I3,', MAXCOL=',I3,', MAXPTS=',I4,', MAXCVS=',I4)", kMaxRow,
        kMaxCol, kMaxPts, kMaxCvs);
    put(run.prt(), "(10X,'MAXLVL=',I1,', MAXLIN=',I1)", kMaxLvl, kMaxLin);
  }
  run.scratch().str({});
  const bool was_open = run.listing_open();
  const std::string name(run.lunits.prtfil.trimmed());
  if (!run.close_listing() && was_open) {
    // A full disk must not pass for a finished run: the report is lost.
    put_fatal(run, "(/,' ENDGAM> *Fatal* ','Error writing the listing file ',A,/,' PROGRAM ABORT')",
              name);
    status = 1;
  }
  if (run.finish_results) status = run.finish_results(run, status);
  if (status == 0) put(run.log(), "(' ZENT  > Program finished successfully.')");
  run.log().flush();
  // The log itself could not be written (a full or closed standard output): say so
  // where a script can still see it.
  if (!run.log()) {
    run.err() << "zent: the log could not be written to standard output\n";
    status = 1;
  }
  throw RunEnd{status};
}

void stop_now(RunContext& run) {
  if (run.borrowed) throw RunEnd{1};
  keep_commands(run);
  if (run.finish_results) (void)run.finish_results(run, 1);
  run.scratch().str({});
  (void)run.close_listing();  // the run fails already
  run.log().flush();
  throw RunEnd{1};
}

}  // namespace zent

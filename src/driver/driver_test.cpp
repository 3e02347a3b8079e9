/*
 * Runs the whole program on command text held in memory and compares the exit status, the log and
 * the printed listing with exact text. Most cases go through run_program, which reads commands,
 * prepares and runs the selected job; the others set run fields directly to check the choice of
 * job, or call fatal to check the shutdown. The fixed clock of the test support keeps the dated
 * page headers comparable.
 */
#include "driver/driver.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "driver/core/messages.h"
#include "driver/jobs.h"
#include "driver/test_support.h"

namespace zent {
namespace {

using testing::TestRun;

const char* const kBanner =
    " ZENT  > \n ZENT  > Program ZENT - V4.4 - 11/03, by Orvand.\n ZENT  > \n";

const char* const kLimits =
    "\n\n\n     Program Storage Limits ---\n\n\n"
    "          MAXH=150, MAXK=150, MAXL=150\n"
    "          MAXREF=200000, MAXBIG=180000\n"
    "          MAXGRD=9000000\n"
    "          MAXLAX=10, MAXLOC=100\n"
    "          MAXBOX=5, MAXSHL=10, MAXSHO=10, MAXPKS=2000\n"
    "          MAXROW=400, MAXCOL=400, MAXPTS=1000, MAXCVS=1000\n"
    "          MAXLVL=5, MAXLIN=7\n";

// Builds the expected 132-column header. The column counts from 1, hence col - 1. The date and
// version overwrite exactly as many characters as they hold (18 and 22), so the width stays 132
// and the version ends in the last column.
std::string header(const std::string& centre_at_col, int col) {
  std::string h(132, ' ');
  h.replace(1, 18, " 5-Mar-26 09:07:03");
  h.replace(static_cast<std::size_t>(col - 1), centre_at_col.size(), centre_at_col);
  h.replace(110, 22, "ZENT - V4.4 - 11/03   ");
  return h;
}

TEST(Driver, TitleCommentStopRun) {
  // SELF F: no job, so the run ends normally after the commands.
  TestRun t("TITLE My first run\nCOMM x ! note\n\n   \n! just a comment\nSELF F\nSTOP\nRESO 2\n");
  // Blank and comment-only lines leave no echo, and RESO after STOP is not read, so neither shows
  // up in the log below.
  EXPECT_EQ(run_program(t.run), 0);
  EXPECT_EQ(t.log.str(), std::string(kBanner) +
                             " PARSER> TITLE My first run\n"
                             " PARSER> COMM x\n"
                             " PARSER> SELF F\n"
                             " PARSER> STOP\n"
                             " CHEKIN> No Symmetry Cards found, Default to P1\n"
                             " ZENT  > Program finished successfully.\n");
  // The shutdown page. "My first run" spans columns 9-20 of the line: L = 11,
  // p = 64 - 5 = 59.
  std::string prt = t.prt.str();
  // rfind picks the last page break, so that earlier pages of the listing do not enter the
  // comparison.
  EXPECT_EQ(prt.substr(prt.rfind("\n\n1\n")), "\n\n1\n" + header("My first run", 60) +
                                                  "\n\n\n     Listing of input commands ---\n\n\n"
                                                  "          TITLE My first run\n"
                                                  "          COMM x\n"
                                                  "          SELF F\n"
                                                  "          STOP\n" +
                                                  kLimits);
}

// Empty input: the self-rotation search of the defaults, which has no data to work on.
TEST(Driver, EmptyInputRunsTheDefaultPath) {
  TestRun t("");
  // The fatal message leaves run_program as a status, not as an exception, and the closing pages
  // are still printed.
  EXPECT_EQ(run_program(t.run), 1);
  EXPECT_EQ(t.log.str(),
            std::string(kBanner) +
                " CHEKIN> No Symmetry Cards found, Default to P1\n"
                "\n SEARCH> *Fatal* No reflection file has been specified for Crystal A\n"
                " PROGRAM ABORT\n");
  std::string prt = t.prt.str();
  EXPECT_EQ(prt.substr(prt.rfind("\n\n1\n")), "\n\n1\n" + header("PROGRAM ZENT", 42) +
                                                  "\n\n\n     Listing of input commands ---\n\n\n" +
                                                  kLimits);
  EXPECT_EQ(selected_job_name(t.run), "search");
}

TEST(Driver, LongLinesAreCutAtColumn80AndCarriageReturnsDropped) {
  std::string longline = "COMM " + std::string(74, 'a') + "b" + "IGNORED\r\n";
  TestRun t(longline + "TITL  R\r\nSELF F\n");
  EXPECT_EQ(run_program(t.run), 0);
  EXPECT_NE(t.log.str().find(" PARSER> COMM " + std::string(74, 'a') + "b\n"), std::string::npos);
  EXPECT_EQ(t.log.str().find("IGNORED"), std::string::npos);
  EXPECT_EQ(t.log.str().find('\r'), std::string::npos);
}

// The closing listing of the commands keeps the first 10000 lines and counts the rest,
// so that an endless command stream does not fill the memory; the log echoes them all.
TEST(Driver, ClosingListingKeepsTheFirstTenThousandCommands) {
  std::string commands;
  // Three commands more than the listing keeps. COMM sets nothing, so the run then ends as one
  // with empty input does, with status 1.
  for (int i = 0; i < 10003; ++i) commands += "COMM x\n";
  TestRun t(commands);
  EXPECT_EQ(run_program(t.run), 1);
  const std::string prt = t.prt.str();
  std::size_t listed = 0;
  for (std::size_t p = prt.find("          COMM x\n"); p != std::string::npos;
       p = prt.find("          COMM x\n", p + 1))
    ++listed;
  EXPECT_EQ(listed, 10000u);
  EXPECT_NE(prt.find("          ... and            3 more command lines (only the first  10000 "
                     "are kept)\n"),
            std::string::npos);
  std::size_t echoed = 0;
  for (std::size_t p = t.log.str().find(" PARSER> COMM x\n"); p != std::string::npos;
       p = t.log.str().find(" PARSER> COMM x\n", p + 1))
    ++echoed;
  EXPECT_EQ(echoed, 10003u);
}

// A failure that no routine reports (here the clock of the first page) still ends the
// run as a fatal end does: the message, the closing pages, status 1.
TEST(Driver, AnUnexpectedErrorIsAFatalEnd) {
  TestRun t("TITLE x\nSTOP\n");
  // The counter sits behind a shared pointer so that the lambda can count without being mutable
  // and copies of it share one count. Only the first call throws; the later ones must work because
  // the closing pages need the time too.
  auto calls = std::make_shared<int>(0);
  t.run.clock = [calls] {
    if ((*calls)++ == 0) throw std::runtime_error("the clock is broken");
    return testing::fixed_clock();
  };
  // The runtime_error is no RunEnd, so run_program hands its text to unexpected_end, which prints
  // the message and runs the shutdown.
  EXPECT_EQ(run_program(t.run), 1);
  EXPECT_NE(t.log.str().find("\n ZENT  > *Fatal* The run stopped on an unexpected error: the "
                             "clock is broken\n PROGRAM ABORT\n"),
            std::string::npos)
      << t.log.str();
  EXPECT_EQ(t.log.str().find("Program finished successfully"), std::string::npos);
  EXPECT_NE(t.prt.str().find("Listing of input commands ---"), std::string::npos);
}

TEST(Driver, ShortAndUnknownKeywordsWarn) {
  // TIT is refused for its length before the keyword table is searched. XXXXX is long enough but
  // is cut to four letters for the search, which is why the warning shows XXXX. Neither stops the
  // run.
  TestRun t("TIT X\nXXXXX 1\nSELF F\n");
  EXPECT_EQ(run_program(t.run), 0);
  EXPECT_NE(t.log.str().find(
                " INTPRT> *Warning* Commands must be more than 3 letters  > TIT   IGNORED\n"),
            std::string::npos);
  EXPECT_NE(t.log.str().find(" INTPRT> *Warning* Unrecognized command  > XXXX   IGNORED\n"),
            std::string::npos);
}

TEST(Driver, JobPrecedence) {
  // Flags are set together and then cleared one by one, so each check shows which job wins among
  // those still requested. With LOCA and TFUN both on, LOCA is taken.
  TestRun t;
  t.run.cntrol.lloca = 1;
  t.run.cntrol.ltfun = 1;
  EXPECT_EQ(selected_job_name(t.run), "LOCA");
  t.run.cntrol.lloca = 0;
  EXPECT_EQ(selected_job_name(t.run), "TFUN");
  t.run.cntrol.ltfun = 0;
  t.run.cntrol.lxcor = 1;
  EXPECT_EQ(selected_job_name(t.run), "search");  // XCOR needs ANGL sets
  t.run.shouit.anglls.n = 1;
  EXPECT_EQ(selected_job_name(t.run), "XCOR");
  // lxcor and the angle set are still in place here, so this shows that SYMS goes before XCOR.
  t.run.shosym.symsls.n = 2;
  EXPECT_EQ(selected_job_name(t.run), "SYMS");
  // Resetting the flags does not empty the two lists, which belong to other records and would
  // still select a job.
  t.run.cntrol = Cntrol{};
  t.run.shosym.symsls.n = 0;
  t.run.shouit.anglls.n = 0;
  // The self-rotation flag is on by default, so it has to be cleared before no job is left.
  t.run.cntrol.lself = 0;
  EXPECT_EQ(selected_job_name(t.run), "none");
  t.run.cntrol.lmapin = 1;
  EXPECT_EQ(selected_job_name(t.run), "map");
}

// A fatal message while commands are still read: the log as always, no listing, and
// a failing exit status.
TEST(Driver, FatalBeforeTheListingIsOpen) {
  TestRun t;
  (void)t.run.close_listing();  // still reading the commands
  // Stands in for a command already noted for the listing; the shutdown has to discard it, as
  // there is no listing to print it in.
  t.run.scratch() << "ACEL 50\n";
  try {
    fatal(t.run, "(/,' INTPRT> *Fatal* ','Not enough arguments  > ',A,/,' PROGRAM ABORT')", "ACEL");
  } catch (const RunEnd& e) {
    EXPECT_EQ(e.status, 1);
  }
  // Compared in full, so any further line written by the shutdown would fail the test.
  EXPECT_EQ(t.log.str(), "\n INTPRT> *Fatal* Not enough arguments  > ACEL\n PROGRAM ABORT\n");
  EXPECT_FALSE(t.run.listing_open());
  EXPECT_EQ(t.run.scratch().str(), "");
}

TEST(Driver, FatalAfterTheListingIsOpenRunsTheShutdown) {
  TestRun t;
  t.run.scratch() << "title x\n";
  EXPECT_THROW(fatal(t.run, "(/,' CHEKIN> *Fatal* ','bad',/,' PROGRAM ABORT')"), RunEnd);
  // The scratch text comes out in the closing listing, indented by ten blanks.
  EXPECT_NE(t.prt.str().find("          title x\n"), std::string::npos);
  // This is the last line of the storage limits, so finding it shows that the closing pages were
  // written to their end.
  EXPECT_NE(t.prt.str().find("MAXLVL=5, MAXLIN=7\n"), std::string::npos);
}

}  // namespace
}  // namespace zent

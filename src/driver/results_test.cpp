#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/core/layout.h"
#include "driver/core/messages.h"
#include "driver/report.h"
#include "driver/results_file.h"
#include "driver/test_support.h"

namespace zent {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::run_zent;

TEST(ResultsFile, NamedAfterTheListing) {
  struct Case {
    const char* listing;
    const char* results;
  };
  const Case kCases[] = {
      {"zent.prt", "zent-results.json"},
      {"run7/native.self.lis", "run7/native.self-results.json"},
      {"listing", "listing-results.json"},
      {"./out.d/listing", "./out.d/listing-results.json"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.listing);
    EXPECT_EQ(results_file_name(c.listing), c.results);
  }
}

// The log reaches its stream unchanged, and the record keeps each warning (with the
// further lines of a message written at once) and the lines of the fatal message.
TEST(ResultsFile, LogLinesMakeWarningsAndTheFatalMessage) {
  struct Case {
    const char* name;
    std::vector<std::string> writes;  // one put each
    std::vector<std::vector<std::string>> warnings;
    std::vector<std::string> fatal;
  };
  const Case kCases[] = {
      {"plain progress lines", {" FOBSIN> Number of A crystal reflections      480\n"}, {}, {}},
      {"one warning",
       {" OUTPUT> *Warning* Maximum value of the search function is less than zero\n"},
       {{" OUTPUT> *Warning* Maximum value of the search function is less than zero"}},
       {}},
      {"a warning of two lines, then a progress line of the same routine",
       {" PKSEAR> *Warning* More than  2000 peaks found already, skipping to output\n"
        " PKSEAR> The PKCUT parameter of command PEAK should be increased\n",
        " PKSEAR> Number of peaks found 2000\n"},
       {{" PKSEAR> *Warning* More than  2000 peaks found already, skipping to output",
         " PKSEAR> The PKCUT parameter of command PEAK should be increased"}},
       {}},
      {"the echo of a command that says *Warning*", {" PARSER> TITLE *Warning* test\n"}, {}, {}},
      {"a fatal message, its empty first line and the abort line",
       {"\n OUTPUT> *Fatal* No map points available for calculation.\n"
        " OUTPUT> Your RCUTLO value may be too high.\n PROGRAM ABORT\n"},
       {},
       {" OUTPUT> *Fatal* No map points available for calculation.",
        " OUTPUT> Your RCUTLO value may be too high."}},
      {"a line written in two pieces",
       {" GLTFPK> *Warn", "ing* No grid points available\n"},
       {{" GLTFPK> *Warning* No grid points available"}},
       {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::istringstream in;
    std::ostringstream log;
    RunContext run(in, log);
    std::string all;
    for (const std::string& w : c.writes) {
      run.log() << w;
      all += w;
    }
    EXPECT_TRUE(run.log().good());
    EXPECT_EQ(log.str(), all);
    EXPECT_EQ(run.results.warnings, c.warnings);
    EXPECT_EQ(run.results.fatal, c.fatal);
  }
}

// A whole run in the test process, its results file on a string: two runs of the same
// commands give the same bytes, and an immediate stop of the number reader (which
// skips the shutdown listing) still writes the file, with its message and status 1.
TEST(ResultsFile, SameBytesEveryRunAndWrittenAfterAStop) {
  const std::string data =
      (fs::path(ZENT_SOURCE_DIR) / "tests/data/reflections/p212121.hkl").string();
  const std::string search = "ACEL 30 35 40\nASYM P212121\nAOBS " + data +
                             "\nRESO 10 4\nRADI 15\nSANG P\nSLIM 1 0 90 10\nSLIM 2 0 90 10\n"
                             "SLIM 3 180 180 0\nPEAK 3 10\n";
  auto run_once = [](const std::string& commands, int& status) {
    testing::TestRun t(commands);
    std::ostringstream results;
    t.run.results_stream = &results;
    status = run_program(t.run);
    return results.str();
  };
  int s1 = -1, s2 = -1;
  const std::string first = run_once(search, s1);
  const std::string second = run_once(search, s2);
  EXPECT_EQ(s1, 0);
  EXPECT_EQ(first, second);
  EXPECT_NE(first.find("\"exit_status\": 0"), std::string::npos);
  EXPECT_NE(first.find("\"fatal\": null"), std::string::npos);

  int s3 = -1;
  const std::string stopped = run_once("RESO 1x0 4\n" + search, s3);
  EXPECT_EQ(s3, 1);
  EXPECT_NE(stopped.find("\"exit_status\": 1"), std::string::npos);
  EXPECT_NE(stopped.find("\"routine\": \"RRREAD\""), std::string::npos) << stopped;
  EXPECT_NE(stopped.find("Unrecognized character in number  > 1X0"), std::string::npos) << stopped;
}

// Where the program writes the file and where it must not: beside the listing after a
// fatal during the command input, never over an input of the run, and a results file
// that cannot be written fails the run.
TEST(ResultsFile, WrittenBesideTheListingAndNeverOverAnInput) {
  const fs::path data = fs::path(ZENT_SOURCE_DIR) / "tests/data/reflections/p212121.hkl";
  const std::string search =
      "ACEL 30 35 40\nASYM P212121\nAOBS data.hkl\nRESO 10 4\nRADI 15\nSANG P\n"
      "SLIM 1 0 90 10\nSLIM 2 0 90 10\nSLIM 3 180 180 0\n";
  struct Case {
    const char* name;
    std::string commands;
    bool results_folder;  // a folder stands where the results file goes
    int status;
    const char* message;   // on the log
    const char* results;   // the file named after the listing, "" for none
    const char* contains;  // in that file
  };
  const Case kCases[] = {
      {"a search", "PRIN self.lis\n" + search, false, 0, "Program finished successfully.",
       "self-results.json", "\"exit_status\": 0"},
      {"a search's report page", "PRIN self.lis\n" + search, false, 0,
       "Program finished successfully.", "self-report.html", "<table class=\"peaks\""},
      {"the report page of a fatal while the commands are read", "PRIN early.lis\nACEL\n", false, 1,
       "Not enough arguments", "early-report.html", "Not enough arguments  &gt; ACEL"},
      {"a fatal while the commands are read", "PRIN early.lis\nACEL\n", false, 1,
       "Not enough arguments", "early-results.json", "Not enough arguments  > ACEL"},
      {"the results file named as the reflection file",
       "PRIN data.prt\nACEL 30 35 40\nASYM P212121\nAOBS data-results.json\nRESO 10 4\n", false, 1,
       "File data-results.json named by PRIN for output is also the input file of AOBS", "", ""},
      {"an input named like the results file, then a fatal command",
       "PRIN data.prt\nAOBS data-results.json\nACEL\n", false, 1, "Not enough arguments", "", ""},
      {"a folder where the results file goes", search, true, 1,
       " ZENT  > *Fatal* File zent-results.json named by PRIN is not a plain file (a folder)", "",
       ""},
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = fs::temp_directory_path() / ("zent_results_" + std::to_string(n++));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(data, dir / "data.hkl");
    fs::copy_file(data, dir / "data-results.json");
    if (c.results_folder) fs::create_directories(dir / "zent-results.json");
    std::ofstream(dir / "input.cmd") << c.commands << "STOP\n";
    EXPECT_EQ(run_zent(dir), c.status);
    const std::string log = read_file(dir / "zent.log");
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
    if (c.status != 0) {
      EXPECT_EQ(log.find("Program finished successfully."), std::string::npos);
    }
    // The reflection file named like a results file is left as it was.
    EXPECT_EQ(read_file(dir / "data-results.json"), read_file(data));
    if (*c.results) {
      const std::string text = read_file(dir / c.results);
      EXPECT_NE(text.find(c.contains), std::string::npos) << text;
    }
    fs::remove_all(dir);
  }
}

// The report page is made from the results file's values, and every text that comes from
// the user is written as text: a title, a file name or a warning cannot open a tag.
TEST(ReportPage, UserTextIsEscaped) {
  testing::TestRun t(
      "TITLE <script>alert(\"x\")</script> & 'q'\nACEL 30 35 40\nASYM P212121\n"
      "AOBS <img src=x>.hkl\nRADI -5\n");
  std::ostringstream results, page;
  t.run.results_stream = &results;
  t.run.report_stream = &page;
  EXPECT_EQ(run_program(t.run), 1);  // the file cannot be read
  const std::string html = page.str();
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_EQ(html.find("<script"), std::string::npos) << html;
  EXPECT_EQ(html.find("<img"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; &#39;q&#39;"),
            std::string::npos);
  EXPECT_NE(html.find("&lt;img src=x&gt;.hkl"), std::string::npos);
  // The warning of RADI and the fatal message are on the page.
  EXPECT_NE(html.find("RADI"), std::string::npos);
  EXPECT_NE(html.find("<pre class=\"fatal\">"), std::string::npos);
  // Nothing on it is fetched from elsewhere; its links go to its own sections.
  for (const char* outside : {"http:", "https:", "src=\"", "<link"})
    EXPECT_EQ(html.find(outside), std::string::npos) << outside;
  for (std::size_t at = html.find("href=\""); at != std::string::npos;
       at = html.find("href=\"", at + 1))
    EXPECT_EQ(html[at + 6], '#') << html.substr(at, 40);
  EXPECT_EQ(html_escape("a<b>&\"'"), "a&lt;b&gt;&amp;&quot;&#39;");
}

}  // namespace
}  // namespace zent

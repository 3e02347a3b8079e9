// What a transform found wrong, reported on the run: the messages and the plain stop.

#include "translation/fft_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/core/messages.h"
#include "driver/test_support.h"

namespace zent {
namespace {

using testing::TestRun;

TEST(FftRun, InvalidLengthsStopWithTheirMessages) {
  struct Case {
    int n;
    const char* log;
  };
  const Case kCases[] = {
      {46,
       "0LARGEST FACTOR EXCEEDS  19.  N =     46.\n"
       "0INVALID NUMBER OF POINTS FOR CMPL FT.  N =        46\n\n\n"},
      {23 * 29,
       "0LARGEST FACTOR EXCEEDS  19.  N =    667.\n"
       "0INVALID NUMBER OF POINTS FOR CMPL FT.  N =       667\n\n\n"},
      {1 << 15,
       "0FACTOR COUNT EXCEEDS  14.  N =  32768.\n"
       "0INVALID NUMBER OF POINTS FOR CMPL FT.  N =     32768\n\n\n"},
      {73728,
       "0FACTOR COUNT EXCEEDS  14.  N =  73728.\n"
       "0INVALID NUMBER OF POINTS FOR CMPL FT.  N =     73728\n\n\n"},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE("N = " + std::to_string(k.n));
    TestRun c;
    std::vector<float> a(2 * static_cast<std::size_t>(k.n), 1.0f);
    try {
      report_fft(c.run, cmplft(a.data(), a.data() + 1, k.n, FftLines{2 * k.n, 2, 2 * k.n, 2, 2}));
      ADD_FAILURE() << "no stop";
    } catch (const RunEnd& e) {
      EXPECT_EQ(e.status, 1);
    }
    EXPECT_EQ(c.log.str(), k.log);
    EXPECT_EQ(c.err.str(), k.log) << "standard error gets the message too";
    EXPECT_EQ(c.prt.str(), "") << "a plain stop writes no closing listing";
    EXPECT_FALSE(c.run.listing_open());
  }
}

// The transforms on the run's grid: a length along any axis that the transform cannot
// take stops the run with the same messages.
TEST(FftRun, InvalidGridStopsTheRun) {
  std::vector<float> a(2 * 46 * 4 * 4, 0.0f);
  for (bool full : {true, false}) {
    SCOPED_TRACE(full ? "fft3di" : "fft3dd");
    TestRun t;
    t.run.fft3do = Fft3do{4, 4, 46, 1, 1, 0};
    try {
      if (full)
        fft3di(t.run, a);
      else
        fft3dd(t.run, a);
      ADD_FAILURE() << "no stop";
    } catch (const RunEnd& e) {
      EXPECT_EQ(e.status, 1);
    }
    EXPECT_EQ(t.log.str(),
              "0LARGEST FACTOR EXCEEDS  19.  N =     46.\n"
              "0INVALID NUMBER OF POINTS FOR CMPL FT.  N =        46\n\n\n");
  }
}

// A transfer error is a line of the log for each, and the run goes on.
TEST(FftRun, TransferErrorsAreLinesOfTheLog) {
  FftPlan plan = srfp(6);
  plan.npass = 1;
  plan.pass[0] = 6;
  float a[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  TestRun c;
  report_fft(c.run, mdftkd(plan, a, a + 1, FftLines{12, 2, 12, 2, 2}));
  EXPECT_EQ(c.log.str(), "0TRANSFER ERROR DETECTED IN MDFTKD\n\n\n");
  FftStatus twice;
  twice.transfer_errors = 2;
  report_fft(c.run, twice);
  std::string three;
  for (int i = 0; i < 3; ++i) three += "0TRANSFER ERROR DETECTED IN MDFTKD\n\n\n";
  EXPECT_EQ(c.log.str(), three);
}

}  // namespace
}  // namespace zent

/*
 * Runs the transforms on the grid in run.fft3do and passes each returned status to report_fft, so
 * a length that cannot be transformed ends the run there.
 */
#include "translation/fft_run.h"

#include <algorithm>

#include "driver/core/layout.h"
#include "driver/core/messages.h"
#include "driver/core/threads.h"

namespace zent {

void report_fft(RunContext& run, const FftStatus& st) {
  for (int i = 0; i < st.transfer_errors; ++i)
    put(run.log(), "(34H0TRANSFER ERROR DETECTED IN MDFTKD,/,/)");
  if (st.fault == FftStatus::kOk) return;
  // Any fault other than kLargestFactor is reported as a factor count, so a new kind of fault
  // needs its own branch.
  if (st.fault == FftStatus::kLargestFactor)
    put_fatal(run, "(24H0LARGEST FACTOR EXCEEDS ,I3,7H.  N = ,I6,1H.)", kMaxPrime, st.n);
  else
    put_fatal(run, "(22H0FACTOR COUNT EXCEEDS ,I3,7H.  N = ,I6,1H.)", kMaxFactors, st.n);
  put_fatal(run, "(43H0INVALID NUMBER OF POINTS FOR CMPL FT.  N =,I10,/,/)", st.n);
  stop_now(run);
}

void fft3dd(RunContext& run, std::span<float> a) { report_fft(run, fft3dd(run.fft3do, a)); }

void fft3di(RunContext& run, std::span<float> a) { report_fft(run, fft3di(run.fft3do, a)); }

FftTasks fft_tasks(int threads) {
  if (threads <= 1) return {};
  // A thread started costs about as much as transforming this many complex points: a
  // pass takes no more threads than its work pays for.
  constexpr std::size_t kPointsPerThread = 100000;
  // Captures threads by value, since the returned function outlives this call.
  return [threads](std::size_t count, std::size_t points,
                   const std::function<void(std::size_t)>& task) {
    // Rounds down, then stays within 1 and threads: with 8 threads, 99999 points give 1, 250000
    // give 2, and 2000000 give 20, cut to 8.
    const auto worth = static_cast<int>(std::min<std::size_t>(
        static_cast<std::size_t>(threads), std::max<std::size_t>(1, points / kPointsPerThread)));
    parallel_for(worth, count, task);
  };
}

void fft3dd(RunContext& run, std::span<float> a, std::span<const unsigned char> rows) {
  report_fft(run, fft3dd(run.fft3do, a, fft_tasks(job_threads(run)), rows));
}

void fft3di(RunContext& run, std::span<float> a, bool box_only) {
  report_fft(run, fft3di(run.fft3do, a, fft_tasks(job_threads(run)), box_only));
}

}  // namespace zent

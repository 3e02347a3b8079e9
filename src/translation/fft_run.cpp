#include "translation/fft_run.h"

#include "driver/core/layout.h"
#include "driver/core/messages.h"
#include "driver/core/threads.h"

namespace zent {

void report_fft(RunContext& run, const FftStatus& st) {
  for (int i = 0; i < st.transfer_errors; ++i)
    put(run.log(), "(34H0TRANSFER ERROR DETECTED IN MDFTKD,/,/)");
  if (st.fault == FftStatus::kOk) return;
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
  return [threads](std::size_t count, const std::function<void(std::size_t)>& task) {
    parallel_for(threads, count, task);
  };
}

void fft3dd(RunContext& run, std::span<float> a, std::span<const unsigned char> rows) {
  report_fft(run, fft3dd(run.fft3do, a, fft_tasks(job_threads(run)), rows));
}

void fft3di(RunContext& run, std::span<float> a, bool box_only) {
  report_fft(run, fft3di(run.fft3do, a, fft_tasks(job_threads(run)), box_only));
}

}  // namespace zent

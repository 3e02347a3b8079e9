// The transforms of the translation functions and the refinement on the run's grid
// (run.fft3do), with what a transform found wrong reported as the run's messages.
#pragma once

#include <span>

#include "driver/core/run_context.h"
#include "fft/fft.h"

namespace zent {

// A transfer error as a line of the log, once for each (the run goes on); a length the
// transform cannot take as its fatal lines, the factor first, then the plain stop of
// the run (status 1, no closing listing).
void report_fft(RunContext& run, const FftStatus& st);

// fft3dd and fft3di on run.fft3do, their status reported by report_fft.
void fft3dd(RunContext& run, std::span<float> a);
void fft3di(RunContext& run, std::span<float> a);

// internal: the passes of the translation folder's transforms on its threads.
// The pieces of a transform's passes shared out over `threads` threads.
FftTasks fft_tasks(int threads);

// On the run's threads: fft3dd for the marked rows (y, z) of the map (rows[y + ny z],
// every row when empty), and fft3di, with box_only for the coefficients of the index
// box only (fft/fft.h).
void fft3dd(RunContext& run, std::span<float> a, std::span<const unsigned char> rows);
void fft3di(RunContext& run, std::span<float> a, bool box_only);

}  // namespace zent

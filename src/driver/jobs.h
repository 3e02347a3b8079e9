// The job table: the jobs of a run in their order of precedence, the first whose
// condition holds being the run's job, and the follow-on jobs that take a finished map.
#pragma once

#include <span>
#include <string_view>

#include "driver/core/run_context.h"

namespace zent {

// One job. `run` does its work and says whether it made a map; when `map` is set the
// map made goes through `output` (statistics, the result writers, the follow-on jobs).
struct JobRow {
  std::string_view name;  // as the results file names the job
  bool (*selects)(const RunContext& run);
  bool (*run)(RunContext& run);
  bool map;
};

// A follow-on job of a finished map: it re-reads the data it needs for itself, from the
// stage named here on (the results file says which stage a data error came from).
struct FollowOnRow {
  std::string_view stage;
  bool (*selects)(const RunContext& run);
  void (*run)(RunContext& run);
};

// Every job, in precedence order.
std::span<const JobRow> job_table();
// The follow-on jobs, in the order they run after a map.
std::span<const FollowOnRow> follow_on_table();

// The job the run's flags select; null when none does.
const JobRow* selected_job(const RunContext& run);
// Its name, "none" when there is none.
std::string_view selected_job_name(const RunContext& run);

// Runs the selected job, and sends its map through `output`.
void run_job(RunContext& run);

// The single funnel of every finished map: the map statistics and scaling (SYMR first),
// the map file, the peak search (a translation-element map without its self-vector
// ridge), the plot, then the follow-on jobs that the flags select.
void output(RunContext& run);

}  // namespace zent

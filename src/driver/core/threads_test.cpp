#include "driver/core/threads.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "driver/core/run_context.h"

namespace zent {
namespace {

// Every index is done once, on any number of threads; the lowest index's exception comes
// back after every thread has stopped.
TEST(Threads, EveryIndexOnceAndTheFirstErrorBack) {
  for (int threads : {1, 2, 7, 64}) {
    SCOPED_TRACE(threads);
    std::vector<int> seen(1000, 0);
    parallel_for(threads, seen.size(), [&](std::size_t i) { ++seen[i]; });
    EXPECT_EQ(seen, std::vector<int>(1000, 1));
    EXPECT_THROW(parallel_for(threads, 50,
                              [](std::size_t i) {
                                if (i == 3 || i == 40)
                                  throw std::runtime_error("index " + std::to_string(i));
                              }),
                 std::runtime_error);
  }
  int calls = 0;
  parallel_for(4, 0, [&](std::size_t) { ++calls; });
  EXPECT_EQ(calls, 0);
}

// Steps inside steps and steps of several runs at once: the pool serves one step at a
// time and the others start threads of their own; every index is still done once.
TEST(Threads, StepsInsideStepsAndRunsSideBySide) {
  std::vector<std::vector<int>> seen(8, std::vector<int>(300, 0));
  auto nested = [&](std::vector<std::vector<int>>& s) {
    parallel_for(4, s.size(), [&](std::size_t i) {
      parallel_for(3, s[i].size(), [&](std::size_t j) { ++s[i][j]; });
    });
  };
  nested(seen);
  for (const auto& row : seen) EXPECT_EQ(row, std::vector<int>(300, 1));
  std::vector<std::vector<std::vector<int>>> runs(4, seen);
  {
    std::vector<std::thread> side;
    for (auto& r : runs)
      side.emplace_back([&] {
        for (int repeat = 0; repeat < 20; ++repeat) nested(r);
      });
    for (std::thread& t : side) t.join();
  }
  for (const auto& r : runs)
    for (const auto& row : r) EXPECT_EQ(row, std::vector<int>(300, 21));
}

// The caller's setting, then THRE, then the environment's, then every core.
TEST(Threads, SettingsInTheirOrder) {
  std::istringstream in;
  std::ostringstream log;
  RunContext run(in, log);
  const int cores =
      std::max(1, std::min(kMaxThreads, static_cast<int>(std::thread::hardware_concurrency())));
  EXPECT_EQ(run_threads(run), cores);
  run.threads_environment = 3;
  EXPECT_EQ(run_threads(run), 3);
  run.cntrol.nthreads = 5;
  EXPECT_EQ(run_threads(run), 5);
  run.threads_option = 2;
  EXPECT_EQ(run_threads(run), 2);
  run.threads_option = 1000;
  EXPECT_EQ(run_threads(run), kMaxThreads);
}

}  // namespace
}  // namespace zent

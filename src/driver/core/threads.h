// The threads of a run. Work is shared out by index: each index is done once, by one
// thread, and writes only what belongs to it, so the result is the same whatever the
// number of threads; sums that cross indices are taken afterwards in index order.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zent {

struct RunContext;

// The most threads a run starts.
constexpr int kMaxThreads = 64;

// The threads the run uses: the caller's setting (--threads, the Python module's
// argument), else THRE, else the caller's environment setting (ZENT_THREADS), else every
// core of the machine; at least 1, at most kMaxThreads.
int run_threads(const RunContext& run);

// run_threads for a step that shares its work out; the first such step of a run says on
// the log how many threads are used.
int job_threads(RunContext& run);

// Runs work() on `helpers` threads of the process's pool, kept from one step to the next
// so that a step does not pay for starting its threads, and on the calling thread, and
// returns when every call has returned; work must not throw. False, with nothing run,
// when the pool is busy with another step (a step inside a step, or another run's in the
// same process): the caller then starts threads of its own.
bool run_on_pool(std::size_t helpers, const std::function<void()>& work);

// Calls f(i) for i = 0 .. count - 1 on up to `threads` threads (the calling thread one
// of them), handing out the indices in increasing order. An exception thrown by f is
// rethrown here after every thread has stopped (that of the lowest index, when several
// threw); the other indices may or may not have been done.
template <class F>
void parallel_for(int threads, std::size_t count, F&& f) {
  if (count == 0) return;
  const std::size_t n =
      std::min<std::size_t>(count, static_cast<std::size_t>(threads > 1 ? threads : 1));
  if (n == 1) {
    for (std::size_t i = 0; i < count; ++i) f(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex guard;
  std::exception_ptr error;
  std::size_t error_at = count;
  auto work = [&] {
    for (;;) {
      if (failed.load(std::memory_order_relaxed)) return;
      const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= count) return;
      try {
        f(i);
      } catch (...) {
        const std::lock_guard<std::mutex> lock(guard);
        if (i < error_at) {
          error_at = i;
          error = std::current_exception();
        }
        failed.store(true, std::memory_order_relaxed);
      }
    }
  };
  if (!run_on_pool(n - 1, work)) {
    std::vector<std::thread> pool;
    pool.reserve(n - 1);
    for (std::size_t t = 1; t < n; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
  }
  if (error) std::rethrow_exception(error);
}

}  // namespace zent

#include "driver/core/threads.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <thread>

#include "driver/core/layout.h"
#include "driver/core/run_context.h"

namespace zent {

namespace {

// The process's worker threads. One step at a time has them: `busy` is held from the
// hand-out of a step's work to the return of its last helper.
class Pool {
 public:
  bool run(std::size_t helpers, const std::function<void()>& work) {
    // A child of fork() has none of its parent's threads.
    if (getpid() != pid_) return false;
    std::unique_lock<std::mutex> step(busy_, std::try_to_lock);
    if (!step.owns_lock()) return false;
    {
      std::unique_lock<std::mutex> lock(m_);
      while (workers_.size() < helpers) {
        const std::size_t index = workers_.size();
        workers_.emplace_back([this, index] { serve(index); });
      }
      task_ = &work;
      wanted_ = helpers;
      left_ = helpers;
      ++generation_;
    }
    wake_.notify_all();
    work();
    std::unique_lock<std::mutex> lock(m_);
    done_.wait(lock, [this] { return left_ == 0; });
    task_ = nullptr;
    return true;
  }

 private:
  void serve(std::size_t index) {
    unsigned long long seen = 0;
    for (;;) {
      const std::function<void()>* task = nullptr;
      {
        std::unique_lock<std::mutex> lock(m_);
        wake_.wait(lock, [&] { return generation_ != seen; });
        seen = generation_;
        if (index >= wanted_) continue;
        task = task_;
      }
      (*task)();
      std::unique_lock<std::mutex> lock(m_);
      if (--left_ == 0) done_.notify_one();
    }
  }

  const pid_t pid_ = getpid();
  std::mutex busy_, m_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> workers_;
  const std::function<void()>* task_ = nullptr;
  std::size_t wanted_ = 0, left_ = 0;
  unsigned long long generation_ = 0;
};

}  // namespace

bool run_on_pool(std::size_t helpers, const std::function<void()>& work) {
  // Never destroyed: its threads wait for work until the process ends.
  static Pool* pool = new Pool;
  return pool->run(helpers, work);
}

int run_threads(const RunContext& run) {
  int n = run.threads_option;
  if (n <= 0) n = run.cntrol.nthreads;
  if (n <= 0) n = run.threads_environment;
  if (n <= 0) n = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(n, 1, kMaxThreads);
}

int job_threads(RunContext& run) {
  const int n = run_threads(run);
  if (!run.threads_said) {
    run.threads_said = true;
    put(run.log(), "(' ZENT  > ','Threads used: ',I2)", n);
  }
  return n;
}

}  // namespace zent

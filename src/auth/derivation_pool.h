#pragma once
// A fixed set of threads that run password derivations. However many
// requests ask at once, derivations only ever run on these threads, so the
// memory a derivation leaves with its thread's allocator is bounded by the
// pool, not by the number of connections.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace veldrin {

class DerivationPool {
 public:
  // Starts up to `threads` threads (fewer when the system refuses some).
  // A thread that has run a job and then waited idle_after for the next one
  // calls on_idle, once, on itself (to give back what its jobs kept).
  explicit DerivationPool(std::size_t threads, std::chrono::milliseconds idle_after = {},
                          std::function<void()> on_idle = nullptr);
  // Lets the queued jobs end, then the threads.
  ~DerivationPool();
  DerivationPool(const DerivationPool&) = delete;
  DerivationPool& operator=(const DerivationPool&) = delete;

  // Runs job on one of the pool's threads, after the jobs queued before it,
  // and returns when it has ended (an exception leaving the job ends it too).
  // False, without running it, when the pool has no thread.
  bool run(const std::function<void()>& job);

  std::size_t thread_count() const { return threads_.size(); }

 private:
  struct Job {
    const std::function<void()>* work;
    bool* ended;
  };
  void work_loop();

  const std::chrono::milliseconds idle_after_;
  const std::function<void()> on_idle_;
  std::mutex mutex_;  // the queue, the jobs' ended flags and stopping_
  std::condition_variable queued_;
  std::condition_variable ended_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;  // last: started once the members above exist
};

}  // namespace veldrin

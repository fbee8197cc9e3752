#include "auth/derivation_pool.h"

#include <system_error>

namespace veldrin {

DerivationPool::DerivationPool(std::size_t threads, std::chrono::milliseconds idle_after,
                               std::function<void()> on_idle)
    : idle_after_(idle_after), on_idle_(std::move(on_idle)) {
  for (std::size_t i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back([this] { work_loop(); });
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the pool works with those it got
    }
  }
}

DerivationPool::~DerivationPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  for (auto& thread : threads_) thread.join();
}

bool DerivationPool::run(const std::function<void()>& job) {
  if (threads_.empty()) return false;
  bool ended = false;
  std::unique_lock lock(mutex_);
  queue_.push_back(Job{&job, &ended});
  queued_.notify_one();
  ended_.wait(lock, [&] { return ended; });
  return true;
}

void DerivationPool::work_loop() {
  bool ran_since_idle = false;
  for (;;) {
    Job job{};
    {
      std::unique_lock lock(mutex_);
      auto has_work = [this] { return stopping_ || !queue_.empty(); };
      if (ran_since_idle && on_idle_ && !queued_.wait_for(lock, idle_after_, has_work)) {
        lock.unlock();
        on_idle_();
        ran_since_idle = false;
        lock.lock();
      }
      queued_.wait(lock, has_work);
      if (queue_.empty()) return;
      job = queue_.front();
      queue_.pop_front();
    }
    ran_since_idle = true;
    try {
      (*job.work)();
    } catch (...) {
      // The caller finds no result; the thread serves the next job.
    }
    {
      std::lock_guard lock(mutex_);
      *job.ended = true;
    }
    ended_.notify_all();
  }
}

}  // namespace veldrin

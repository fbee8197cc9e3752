#pragma once
// A one-slot channel: one thread waits for a reply, the link's receive thread
// hands it over.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "mixer/reply_sink.h"
#include "osc/osc.h"

namespace veldrin {

class ReplySlot final : public ReplySink {
 public:
  // Keeps the first message handed over; later ones are dropped.
  void put(std::uint64_t, OscMessage msg) override {
    {
      std::lock_guard lock(mutex_);
      if (message_) return;
      message_ = std::move(msg);
      filled_.store(true, std::memory_order_release);
    }
    ready_.notify_one();
  }

  // The message, or nothing when none came within the timeout.
  std::optional<OscMessage> wait_for(std::chrono::milliseconds timeout) {
    // Replies on a local network come back within a few hundred microseconds:
    // yielding for that long first spares most waits a sleep and a wake-up.
    auto spin_end = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
    while (!filled_.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < spin_end) {
      std::this_thread::yield();
    }
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, timeout, [&] { return message_.has_value(); });
    return std::exchange(message_, std::nullopt);
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::optional<OscMessage> message_;
  std::atomic<bool> filled_{false};
};

}  // namespace veldrin

#pragma once
// A one-slot channel: one thread waits for a message, another hands it over.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "osc/osc.h"

namespace veldrin {

class ReplySlot {
 public:
  // Keeps the first message handed over; later ones are dropped.
  void put(OscMessage msg) {
    {
      std::lock_guard lock(mutex_);
      if (message_) return;
      message_ = std::move(msg);
    }
    ready_.notify_one();
  }

  // The message, or nothing when none came within the timeout.
  std::optional<OscMessage> wait_for(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, timeout, [&] { return message_.has_value(); });
    return std::exchange(message_, std::nullopt);
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::optional<OscMessage> message_;
};

}  // namespace veldrin

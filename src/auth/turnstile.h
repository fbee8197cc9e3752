#pragma once
// Lets one caller through at a time; the others wait for their turn. Unlike a
// held mutex, the turn may span slow work (a scrypt derivation, a file write)
// while other locks are taken and released.
#include <condition_variable>
#include <mutex>

namespace veldrin {

class Turnstile {
 public:
  // Waits until no other turn is running, then holds the turn until the
  // object ends.
  class Turn {
   public:
    explicit Turn(Turnstile& gate) : gate_(gate) {
      std::unique_lock lock(gate_.mutex_);
      gate_.free_.wait(lock, [this] { return !gate_.busy_; });
      gate_.busy_ = true;
    }
    ~Turn() {
      {
        std::lock_guard lock(gate_.mutex_);
        gate_.busy_ = false;
      }
      gate_.free_.notify_one();
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

   private:
    Turnstile& gate_;
  };

 private:
  std::mutex mutex_;
  std::condition_variable free_;
  bool busy_ = false;
};

}  // namespace veldrin

/*
 * Counts requests in an atomic that a detached thread polls; once the count has stood still long
 * enough, the thread returns free memory to the system.
 */
#include "services/idle_memory.h"

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/allocator.h"

namespace veldrin {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kLookEvery{500};

std::atomic<std::uint64_t> requests{0};

}  // namespace

void note_request() { requests.fetch_add(1, std::memory_order_relaxed); }

void start_idle_memory_thread() {
  std::thread([] {
    std::uint64_t seen = requests.load();
    Clock::time_point last_activity = Clock::now();
    // Starts true so that nothing is returned before the count first moves; later it limits each
    // quiet spell to one return.
    bool returned = true;
    for (;;) {
      std::this_thread::sleep_for(kLookEvery);
      std::uint64_t now_seen = requests.load();
      if (now_seen != seen) {
        seen = now_seen;
        last_activity = Clock::now();
        returned = false;
      } else if (!returned && Clock::now() - last_activity >= kQuietBeforeReturn) {
        platform::return_free_memory();
        returned = true;
      }
    }
  }).detach();
}

}  // namespace veldrin

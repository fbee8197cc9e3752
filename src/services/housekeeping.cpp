/*
 * Runs a detached loop that sleeps before it cleans, so the first pass comes one full interval
 * after the start.
 */
#include "services/housekeeping.h"

#include <chrono>
#include <thread>

#include "auth/auth_state.h"

namespace veldrin {

void start_housekeeping_thread(AppStatePtr state) {
  std::thread([state = std::move(state)] {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::seconds(kHousekeepingIntervalSeconds));
      remove_stale_auth_records(state->auth);
    }
  }).detach();
}

}  // namespace veldrin

#include "server/housekeeping.h"

#include <chrono>
#include <thread>

namespace veldrin {

void start_housekeeping_thread(AppStatePtr state) {
  std::thread([state = std::move(state)] {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::seconds(kHousekeepingIntervalSeconds));
      // Sessions and login-failure records arrive with the access-control state.
      (void)state;
    }
  }).detach();
}

}  // namespace veldrin

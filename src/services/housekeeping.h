#pragma once
#include "services/app_state.h"

namespace veldrin {

inline constexpr int kHousekeepingIntervalSeconds = 60;

// Every 60 seconds, for ever: drops expired sessions and spent login-failure
// records.
void start_housekeeping_thread(AppStatePtr state);

}  // namespace veldrin

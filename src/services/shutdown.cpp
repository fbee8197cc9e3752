#include "services/shutdown.h"

namespace veldrin {

void stop_consoles(AppState& state) {
  auto consoles = state.mixers.list();
  for (const auto& entry : consoles) entry->connection->stop_connection();
  for (const auto& entry : consoles) entry->connection->wait_stopped();
  state.demos.stop_all();
}

}  // namespace veldrin

#include "server/shutdown.h"

namespace veldrin {

void stop_consoles(AppState& state) {
  for (const auto& entry : state.mixers.list()) entry->connection->stop_connection();
  state.demos.stop_all();
}

}  // namespace veldrin

#include "server/demo_api.h"

#include <chrono>

#include "mixer/scan.h"
#include "server/reply.h"
#include "store/random.h"

namespace veldrin {
namespace {
using namespace std::chrono_literals;
constexpr auto kDemoProbeTimeout = 1000ms;
constexpr const char* kDemoLabel = "Demo";
}  // namespace

Result<Response> demo_endpoint(RouteCall& call) {
  AppState& state = call.state;
  std::size_t running = state.demos.size();
  std::string label = running == 0 ? kDemoLabel : std::string(kDemoLabel) + " " + std::to_string(running + 1);

  auto simulator = start_simulator(SimulatorConfig{});
  if (!simulator) return std::unexpected(api_error(ErrorKind::internal, "sim_failed", {{"e", simulator.error()}}));
  std::string id = new_id();
  std::string ip = simulator->ip;
  std::uint16_t port = simulator->port;
  state.demos.put(id, std::move(*simulator));

  auto entry = register_mixer(state, id, ip, port, label);
  entry->connection->probe_console(kDemoProbeTimeout);
  if (auto saved = save_mixers(state); !saved) {
    state.mixers.remove(id);
    entry->connection->stop_connection();
    state.demos.stop_and_remove(id);
    return std::unexpected(saved.error());
  }
  broadcast_event(*state.events, {{"type", "mixers"}});
  scan_console(*entry->connection);
  return json_reply(201, mixer_full_json(state, *entry));
}

}  // namespace veldrin

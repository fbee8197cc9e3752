#include "server/demo_api.h"

#include <chrono>

#include "core/try.h"
#include "mixer/scan.h"
#include "schema/console_models.h"
#include "services/json_coercion.h"
#include "server/reply.h"
#include "services/mixer_lifecycle.h"
#include "store/random.h"

namespace veldrin {
namespace {
using namespace std::chrono_literals;
constexpr auto kDemoProbeTimeout = 1000ms;
constexpr const char* kDemoLabel = "Demo";

// The simulator for the body's "model": absent or null gives the full-size
// desk; anything but a known model is refused.
Result<SimulatorConfig> requested_config(const Json& body) {
  SimulatorConfig config;
  const Json* model = member(body, "model");
  if (model == nullptr || model->is_null()) return config;
  if (!model->is_string() || find_console_model(model->get<std::string>()) == nullptr) {
    return std::unexpected(api_error(ErrorKind::invalid, "bad_params", {{"list", "model"}}));
  }
  config.model = model->get<std::string>();
  return config;
}

}  // namespace

Result<Response> demo_endpoint(RouteCall& call) {
  const auto& body = call.body();
  RETURN_IF_ERROR(body);
  auto config = requested_config(*body);
  RETURN_IF_ERROR(config);
  AppState& state = call.state;
  std::size_t running = state.demos.size();
  std::string label = running == 0 ? kDemoLabel : std::string(kDemoLabel) + " " + std::to_string(running + 1);

  auto simulator = start_simulator(*config);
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

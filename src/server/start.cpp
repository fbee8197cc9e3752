#include "server/start.h"

#include <chrono>
#include <thread>

#include "auth/auth_state.h"
#include "http/connection.h"
#include "platform/environment.h"
#include "services/discovery_service.h"
#include "services/history.h"
#include "services/housekeeping.h"
#include "services/idle_memory.h"
#include "server/router.h"
#include "services/mixer_lifecycle.h"
#include "store/writable_dir.h"

namespace veldrin {

namespace {
constexpr int kListenBacklog = 128;
}

Result<ServerHandle> start_server(const ServerConfig& config, ConnectionLimits limits) {
  // Found before the port is opened, not at the first save.
  if (auto writable = check_writable_dir(config.data_dir); !writable) {
    return std::unexpected(api_error(ErrorKind::internal, "data_dir_not_writable",
                                     {{"dir", config.data_dir.string()}, {"e", writable.error()}}));
  }
  platform::init_sockets();
  platform::raise_descriptor_limit();
  auto listener = platform::listen_tcp(config.host, config.port, kListenBacklog);
  if (!listener) {
    if (listener.error().address_in_use) {
      return std::unexpected(api_error(ErrorKind::internal, "port_busy", {{"port", config.port}}));
    }
    Json params = Json::object();
    params["addr"] = config.host + ":" + std::to_string(config.port);
    params["e"] = listener.error().text;
    return std::unexpected(api_error(ErrorKind::internal, "listen_failed", params));
  }
  tls::ServerContextPtr tls;
  if (config.tls.enabled) {
    auto prepared = prepare_tls(config.tls, config.data_dir, listener->bound);
    if (!prepared) {
      platform::close_socket(listener->handle);
      return std::unexpected(prepared.error());
    }
    tls = *prepared;
  }

  auto state = std::make_shared<AppState>();
  load_auth_state(state->auth, config.data_dir, platform::get_env("APP_PASSWORD"));
  state->data_dir = config.data_dir;
  state->history = std::make_shared<HistoryStore>(config.data_dir);
  state->protection = std::make_shared<ProtectionStore>(config.data_dir);
  state->port = listener->bound.port;
  state->tls = tls != nullptr;
  state->discovery = config.discovery;
  // An ended session ends its event streams at once.
  state->auth.sessions.on_sessions_ended([hub = std::weak_ptr<EventHub>(state->events)](const auto& keys) {
    if (auto events = hub.lock()) events->end_streams_of(keys);
  });
  load_mixers(*state);
  preload_histories(*state);
  state->presets.load(config.data_dir);

  try {
    start_housekeeping_thread(state);
    start_idle_memory_thread();
    start_auto_discovery_thread(state);
    auto handler = std::make_shared<const RequestHandler>([state](Request request) { return route(*state, request); });
    start_accept_thread(listener->handle, std::move(handler), limits, tls);
  } catch (const std::system_error& e) {
    platform::close_socket(listener->handle);
    return std::unexpected(api_error(ErrorKind::internal, "internal", {{"e", e.what()}}));
  }
  return ServerHandle{listener->bound, state, tls ? tls->fingerprint() : ""};
}

}  // namespace veldrin

#include "server/route_table.h"

#include "server/admin_endpoints.h"
#include "server/auth_endpoint_helpers.h"
#include "server/demo_api.h"
#include "server/discover_api.h"
#include "server/events_endpoint.h"
#include "server/history_api.h"
#include "server/login_endpoints.h"
#include "server/mixer_service.h"
#include "server/mixers_api.h"
#include "server/plain_endpoints.h"
#include "server/presets_api.h"
#include "server/protected_api.h"
#include "server/routing_api.h"
#include "server/scene_api.h"

namespace veldrin {

const std::vector<Route>& route_table() {
  using enum Access;
  static const std::vector<Route> routes = {
      // Reachable without a session.
      {"", "/login", open, login_page},
      {"", "/i18n.js", open, public_file},
      {"", "/login.js", open, public_file},
      {"", "/style.css", open, public_file},
      {"", "/favicon.svg", open, public_file},
      {"", "/locales/*", open, public_file},
      {"GET", "/api/setup", open, setup_state},
      {"POST", "/api/setup", open, first_setup, kMaxCredentialsBodyBytes},
      {"POST", "/api/recover", open, recover, kMaxCredentialsBodyBytes},
      {"POST", "/api/login", open, login, kMaxCredentialsBodyBytes},

      // The session and its events.
      {"POST", "/api/logout", session, logout},
      {"GET", "/api/events", session, event_stream},
      {"GET", "/api/me", session, me},
      {"GET", "/api/auth/info", admin, access_info},
      {"POST", "/api/auth/password", admin, change_admin_password, kMaxCredentialsBodyBytes},
      {"GET", "/api/auth/viewers", admin, list_viewers},
      {"POST", "/api/auth/viewers", admin, create_viewer},
      {"PATCH", "/api/auth/viewers/{id}", admin, change_viewer},
      {"DELETE", "/api/auth/viewers/{id}", admin, delete_viewer},
      {"", "/api/auth/*", admin, api_not_found},

      // Consoles.
      {"GET", "/api/mixers", reading, list_mixers},
      {"POST", "/api/mixers", reading, add_mixer},
      {"", "/api/mixers", reading, no_such_mixer},
      {"PATCH", "/api/mixers/{id}", reading, change_mixer},
      {"DELETE", "/api/mixers/{id}", reading, delete_mixer},
      {"POST", "/api/mixers/{id}/scan", session, scan_mixer},
      {"POST", "/api/mixers/{id}/apply", preset_apply, apply_to_mixer},
      {"GET", "/api/mixers/{id}/node", reading, query_mixer_node},
      {"GET", "/api/mixers/{id}/history", reading, mixer_history},
      {"GET", "/api/mixers/{id}/protected", reading, get_protection},
      {"PUT", "/api/mixers/{id}/protected", admin, put_protection},
      {"POST", "/api/mixers/{id}/protected/alarms/*", admin, answer_protection_alarm},
      // Pieces after the action have always been ignored.
      {"POST", "/api/mixers/{id}/scan/*", reading, scan_mixer},
      {"POST", "/api/mixers/{id}/apply/*", reading, apply_to_mixer},
      {"GET", "/api/mixers/{id}/node/*", reading, query_mixer_node},
      {"", "/api/mixers/{id}", reading, no_such_mixer_path},
      {"", "/api/mixers/{id}/*", reading, no_such_mixer_path},

      // Presets, the schema, the console models and the demo console.
      {"GET", "/api/presets", reading, list_presets},
      {"POST", "/api/presets", reading, create_preset},
      {"POST", "/api/presets/import", reading, import_presets},
      {"PATCH", "/api/presets/{id}", reading, change_preset},
      {"DELETE", "/api/presets/{id}", reading, delete_preset},
      {"GET", "/api/schema", reading, schema_endpoint},
      {"GET", "/api/models", reading, console_models_endpoint},
      {"POST", "/api/demo", reading, demo_endpoint},
      {"POST", "/api/scene/parse", session, parse_scene_file, kMaxSceneFileBytes, BodyType::text},
      {"POST", "/api/scene/render", session, render_scene_file, kMaxSceneFileBytes},
      {"POST", "/api/discover", admin, discover_endpoint},
      {"", "/api/*", reading, api_not_found},

      // The panel.
      {"", "/", session, panel_page},
      {"", "/index.html", session, panel_page},
      {"", "/app.js", session, panel_script},
      {"", "*", session, page_not_found},
  };
  return routes;
}

bool route_matches(const Route& route, RouteCall& call) {
  if (!route.method.empty() && route.method != call.request.method) return false;
  const auto& path = call.segments;
  std::string_view pattern = route.pattern;
  std::size_t i = 0;
  for (;; ++i) {
    auto slash = pattern.find('/');
    std::string_view piece = pattern.substr(0, slash);
    if (piece == "*") {
      if (i >= path.size()) return false;
      call.rest = std::string_view(path[i].data(), call.request.path.data() + call.request.path.size());
      return true;
    }
    if (i >= path.size()) return false;
    if (piece == "{id}") {
      call.id = path[i];
    } else if (piece != path[i]) {
      return false;
    }
    if (slash == std::string_view::npos) break;
    pattern.remove_prefix(slash + 1);
  }
  return i + 1 == path.size();
}

}  // namespace veldrin

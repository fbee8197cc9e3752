#include "server/route_table.h"

#include "server/admin_endpoints.h"
#include "server/auth_endpoint_helpers.h"
#include "server/demo_api.h"
#include "server/event_hub.h"
#include "server/login_endpoints.h"
#include "server/mixer_service.h"
#include "server/mixers_api.h"
#include "server/presets_api.h"
#include "server/reply.h"
#include "server/routing_api.h"

namespace veldrin {
namespace {

// The files and pages outside "/api/".
Result<Response> login_page(RouteCall&) { return asset_reply("login.html"); }
Result<Response> public_file(RouteCall& call) { return asset_reply(std::string_view(call.request.path).substr(1)); }
Result<Response> panel_page(RouteCall&) { return asset_reply("index.html"); }
Result<Response> panel_script(RouteCall&) { return asset_reply("app.js"); }
Result<Response> page_not_found(RouteCall&) { return text_reply(404, "Not found"); }

// Access control.
Result<Response> get_setup(RouteCall& call) { return setup_state(call.state.auth, call.request, call.state.port); }
Result<Response> post_setup(RouteCall& call) { return first_setup(call.state.auth, call); }
Result<Response> post_recover(RouteCall& call) { return recover(call.state.auth, call); }
Result<Response> post_login(RouteCall& call) { return login(call.state.auth, call); }
Result<Response> post_logout(RouteCall& call) { return logout(call.state.auth, call.who()); }
Result<Response> get_me(RouteCall& call) { return me(call.who(), call.state.port); }
Result<Response> get_access_info(RouteCall& call) { return access_info(call.state.auth); }
Result<Response> post_admin_password(RouteCall& call) { return change_admin_password(call.state.auth, call); }
Result<Response> get_viewers(RouteCall& call) { return list_viewers(call.state.auth); }
Result<Response> post_viewer(RouteCall& call) { return create_viewer(call.state.auth, call); }
// A viewer's id is never empty: "/api/auth/viewers/" names no viewer.
Result<Response> patch_viewer(RouteCall& call) {
  if (call.id.empty()) return std::unexpected(api_error(ErrorKind::not_found, "not_found"));
  return change_viewer(call.state.auth, std::string(call.id), call);
}
Result<Response> remove_viewer(RouteCall& call) {
  if (call.id.empty()) return std::unexpected(api_error(ErrorKind::not_found, "not_found"));
  return delete_viewer(call.state.auth, std::string(call.id));
}

Result<Response> events(RouteCall& call) {
  return subscribe(call.state.events, SessionStore::session_key(call.who().token));
}

Result<Response> api_not_found(RouteCall&) { return std::unexpected(api_error(ErrorKind::not_found, "not_found")); }

}  // namespace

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
      {"GET", "/api/setup", open, get_setup},
      {"POST", "/api/setup", open, post_setup, kMaxCredentialsBodyBytes},
      {"POST", "/api/recover", open, post_recover, kMaxCredentialsBodyBytes},
      {"POST", "/api/login", open, post_login, kMaxCredentialsBodyBytes},

      // The session and its events.
      {"POST", "/api/logout", session, post_logout},
      {"GET", "/api/events", session, events},
      {"GET", "/api/me", session, get_me},
      {"GET", "/api/auth/info", admin, get_access_info},
      {"POST", "/api/auth/password", admin, post_admin_password, kMaxCredentialsBodyBytes},
      {"GET", "/api/auth/viewers", admin, get_viewers},
      {"POST", "/api/auth/viewers", admin, post_viewer},
      {"PATCH", "/api/auth/viewers/{id}", admin, patch_viewer},
      {"DELETE", "/api/auth/viewers/{id}", admin, remove_viewer},
      {"", "/api/auth/*", admin, api_not_found},

      // Consoles.
      {"GET", "/api/mixers", reading, list_mixers},
      {"POST", "/api/mixers", reading, add_mixer},
      {"", "/api/mixers", reading, no_such_mixer},
      {"PATCH", "/api/mixers/{id}", reading, rename_mixer},
      {"DELETE", "/api/mixers/{id}", reading, delete_mixer},
      {"POST", "/api/mixers/{id}/scan", session, scan_mixer},
      {"POST", "/api/mixers/{id}/apply", preset_apply, apply_to_mixer},
      {"GET", "/api/mixers/{id}/node", reading, query_mixer_node},
      // Pieces after the action have always been ignored.
      {"POST", "/api/mixers/{id}/scan/*", reading, scan_mixer},
      {"POST", "/api/mixers/{id}/apply/*", reading, apply_to_mixer},
      {"GET", "/api/mixers/{id}/node/*", reading, query_mixer_node},
      {"", "/api/mixers/{id}", reading, no_such_mixer_path},
      {"", "/api/mixers/{id}/*", reading, no_such_mixer_path},

      // Presets, the schema and the demo console.
      {"GET", "/api/presets", reading, list_presets},
      {"POST", "/api/presets", reading, create_preset},
      {"POST", "/api/presets/import", reading, import_presets},
      {"PATCH", "/api/presets/{id}", reading, change_preset},
      {"DELETE", "/api/presets/{id}", reading, delete_preset},
      {"GET", "/api/schema", reading, schema_endpoint},
      {"POST", "/api/demo", reading, demo_endpoint},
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

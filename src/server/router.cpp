#include "server/router.h"

#include "server/auth_endpoints.h"
#include "server/event_hub.h"
#include "server/mixer_service.h"
#include "server/reply.h"
#include "server/session_gate.h"
#include "server/viewer_rule.h"

namespace veldrin {
namespace {

// Writing requests must come from the page's own origin and carry JSON.
std::optional<ApiError> check_writing_request(const Request& r) {
  if (auto origin = r.header("Origin")) {
    auto scheme_end = origin->find("://");
    std::string_view origin_host = scheme_end == std::string_view::npos ? "" : origin->substr(scheme_end + 3);
    auto host = r.header("Host");
    if (!host || *host != origin_host) return api_error(403, "bad_origin");
  }
  auto type = r.header("Content-Type");
  if (!type || type->size() < 16 || !type->starts_with("application/json")) return api_error(415, "json_required");
  return std::nullopt;
}

std::optional<Response> route_public(AppState& state, const Request& r) {
  const std::string& p = r.path;
  if (p == "/login") return asset_reply("login.html");
  if (p == "/i18n.js" || p == "/login.js" || p == "/style.css" || p == "/favicon.svg") {
    return asset_reply(std::string_view(p).substr(1));
  }
  if (p.size() >= 9 && p.starts_with("/locales/")) return asset_reply(std::string_view(p).substr(1));
  if (p == "/api/setup" && r.method == "GET") return setup_state(state.auth, r, state.port);
  if (p == "/api/setup" && r.method == "POST") return to_response(first_setup(state.auth, r));
  if (p == "/api/recover" && r.method == "POST") return to_response(recover(state.auth, r));
  if (p == "/api/login" && r.method == "POST") return to_response(login(state.auth, r));
  return std::nullopt;
}

Response route_with_session(AppState& state, const Request& r, const RequestContext& ctx) {
  const std::string& p = r.path;
  if (p == "/api/logout" && r.method == "POST") return logout(state.auth, ctx);
  if (p == "/api/events" && r.method == "GET") return subscribe(state.events, SessionStore::session_key(ctx.token));
  if (p == "/api/me" && r.method == "GET") return me(ctx, state.port);
  constexpr std::string_view kAuthPrefix = "/api/auth/";
  if (p.starts_with(kAuthPrefix)) {
    if (ctx.role != Role::admin) return error_reply(api_error(403, "admin_only"));
    return to_response(access_administration(state.auth, std::string_view(p).substr(kAuthPrefix.size()), r, ctx));
  }
  if (p.starts_with("/api/")) {
    if (auto refused = check_viewer_request(state, r, ctx)) return error_reply(*refused);
    return to_response(mixer_service(state, r));
  }
  if (p == "/" || p == "/index.html") return asset_reply("index.html");
  if (p == "/app.js") return asset_reply("app.js");
  return text_reply(404, "Not found");
}

Response dispatch(AppState& state, const Request& r) {
  if (r.method != "GET" && r.method != "HEAD") {
    if (auto error = check_writing_request(r)) return error_reply(*error);
  }
  if (auto reply = route_public(state, r)) return std::move(*reply);
  auto ctx = session_gate(state, r);
  if (!ctx) {
    if (r.path.starts_with("/api/")) return error_reply(api_error(401, "login_required"));
    Response redirect = text_reply(302, "");
    add_header(redirect, "Location", "/login");
    return redirect;
  }
  return route_with_session(state, r, *ctx);
}

}  // namespace

void add_security_headers(Response& response) {
  add_header(response, "X-Frame-Options", "DENY");
  add_header(response, "X-Content-Type-Options", "nosniff");
  add_header(response, "Referrer-Policy", "no-referrer");
  add_header(response, "Content-Security-Policy",
             "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:");
}

Response route(AppState& state, const Request& request) {
  Response response = dispatch(state, request);
  add_security_headers(response);
  return response;
}

}  // namespace veldrin

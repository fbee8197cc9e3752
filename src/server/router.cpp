#include "server/router.h"

#include "http/connection.h"
#include "server/access_rules.h"
#include "services/idle_memory.h"
#include "server/reply.h"
#include "server/route_table.h"
#include "server/session_gate.h"

namespace veldrin {
namespace {

// Writing requests must come from the page's own origin.
Result<void> check_origin(const Request& r) {
  if (auto origin = r.header("Origin")) {
    auto scheme_end = origin->find("://");
    std::string_view origin_host = scheme_end == std::string_view::npos ? "" : origin->substr(scheme_end + 3);
    auto host = r.header("Host");
    if (!host || *host != origin_host) return std::unexpected(api_error(ErrorKind::forbidden, "bad_origin"));
  }
  return {};
}

// A writing request's body is declared as JSON, or as plain text where the
// route reads text.
Result<void> check_body_type(const Request& r, BodyType expected) {
  auto type = r.header("Content-Type");
  if (expected == BodyType::text && type && type->starts_with("text/plain")) return {};
  if (!type || type->size() < 16 || !type->starts_with("application/json")) {
    return std::unexpected(api_error(ErrorKind::unsupported_type,
                                     expected == BodyType::text ? "text_required" : "json_required"));
  }
  return {};
}

// Without a session the API answers 401 and a page sends the browser to log in.
Response login_required(const Request& r) {
  if (r.path.starts_with("/api/")) return error_reply(api_error(ErrorKind::unauthorized, "login_required"));
  Response redirect = text_reply(302, "");
  add_header(redirect, "Location", "/login");
  return redirect;
}

Response dispatch(AppState& state, const Request& r, const std::vector<Route>& routes) {
  const bool writing = r.method != "GET" && r.method != "HEAD";
  if (writing) {
    if (auto checked = check_origin(r); !checked) return error_reply(checked.error());
  }
  RouteCall call(state, r);
  for (const Route& route : routes) {
    if (!route_matches(route, call)) continue;
    if (writing) {
      if (auto checked = check_body_type(r, route.body_type); !checked) return error_reply(checked.error());
    }
    call.body_limit = route.body_limit;
    if (route.access != Access::open) {
      call.session = session_gate(state, r);
      if (!call.session) return login_required(r);
    }
    if (auto allowed = check_access(route.access, call); !allowed) return error_reply(allowed.error());
    return to_response(route.handler(call));
  }
  return text_reply(404, "Not found");  // the table ends with a route for every path
}

}  // namespace

void add_security_headers(Response& response) {
  add_header(response, "X-Frame-Options", "DENY");
  add_header(response, "X-Content-Type-Options", "nosniff");
  add_header(response, "Referrer-Policy", "no-referrer");
  add_header(response, "Content-Security-Policy",
             "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:");
}

Response route(AppState& state, const Request& request) { return route(state, request, route_table()); }

Response route(AppState& state, const Request& request, const std::vector<Route>& routes) {
  note_request();
  Response response;
  try {
    response = dispatch(state, request, routes);
  } catch (...) {
    log_request_exception();
    response = error_reply(api_error(ErrorKind::internal, "internal"));
  }
  add_security_headers(response);
  return response;
}

}  // namespace veldrin

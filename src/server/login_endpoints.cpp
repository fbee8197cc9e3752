#include "server/login_endpoints.h"

#include "auth/admin_password.h"
#include "auth/recovery_codes.h"
#include "core/try.h"
#include "server/addresses.h"
#include "server/auth_endpoint_helpers.h"
#include "server/reply.h"
#include "server/session_identity.h"

namespace veldrin {
namespace {

// The panel's addresses on every interface of this computer.
Json all_interface_urls(const AppState& state) {
  return lan_urls(platform::SocketAddress{"0.0.0.0", state.port, false}, state.tls);
}

Response with_new_session(AppState& state, std::optional<std::string> viewer_id, Json body) {
  std::string token = state.auth.sessions.new_session(std::move(viewer_id), state.auth.now());
  Response reply = json_reply(200, body);
  add_header(reply, "Set-Cookie", session_cookie_value(token, state.tls));
  return reply;
}

Json ok_with_code(const std::string& display_code) {
  Json body = Json::object();
  body["ok"] = true;
  body["recoveryCode"] = display_code;
  return body;
}

}  // namespace

Result<Response> setup_state(RouteCall& call) {
  const AuthState& auth = call.state.auth;
  const Request& request = call.request;
  Json body = Json::object();
  body["configured"] = admin_configured(auth);
  bool local = is_local_request(request) && host_names_this_computer(request);
  body["local"] = local;
  if (local) body["urls"] = all_interface_urls(call.state);
  return json_reply(200, body);
}

Result<Response> first_setup(RouteCall& call) {
  AuthState& auth = call.state.auth;
  const Request& request = call.request;
  if (admin_configured(auth)) return std::unexpected(api_error(ErrorKind::conflict, "pw_already_set"));
  if (!is_local_request(request) || !host_names_this_computer(request)) {
    return std::unexpected(api_error(ErrorKind::forbidden, "setup_local_only"));
  }
  const auto& body = call.body();
  RETURN_IF_ERROR(body);
  std::string code;
  {
    // Set-ups arriving together run one after the other: only the first sets
    // the password, the others then find it set.
    Turnstile::Turn turn(auth.first_setup);
    if (admin_configured(auth)) return std::unexpected(api_error(ErrorKind::conflict, "pw_already_set"));
    RETURN_IF_ERROR(set_admin_password(auth, text_member(*body, "password")));
    auto issued = issue_recovery_code(auth.data_dir);
    RETURN_IF_ERROR(issued);
    code = std::move(*issued);
  }
  return with_new_session(call.state, std::nullopt, ok_with_code(code));
}

Result<Response> login(RouteCall& call) {
  AuthState& auth = call.state.auth;
  const Request& request = call.request;
  RETURN_IF_ERROR(refuse_blocked_client(auth, request));
  if (!admin_configured(auth)) return std::unexpected(api_error(ErrorKind::conflict, "pw_not_set"));
  const auto& body = call.body();
  RETURN_IF_ERROR(body);
  PasswordAttempt attempt(auth, request);
  RETURN_IF_ERROR(attempt.started());
  std::string password = text_member(*body, "password");
  std::optional<std::string> viewer_id;
  bool admin = check_admin_password(auth, password);
  if (!admin) viewer_id = auth.viewers.find_viewer_by_password(password, std::nullopt);
  if (!admin && !viewer_id) {
    attempt.failed();
    return std::unexpected(api_error(ErrorKind::unauthorized, "bad_password"));
  }
  attempt.passed();
  return with_new_session(call.state, std::move(viewer_id), Json{{"ok", true}});
}

Result<Response> recover(RouteCall& call) {
  AuthState& auth = call.state.auth;
  const Request& request = call.request;
  RETURN_IF_ERROR(refuse_blocked_client(auth, request));
  if (!admin_configured(auth)) return std::unexpected(api_error(ErrorKind::conflict, "pw_not_set"));
  if (auth.env_password) return std::unexpected(api_error(ErrorKind::conflict, "pw_env"));
  const auto& body = call.body();
  RETURN_IF_ERROR(body);
  PasswordAttempt attempt(auth, request);
  RETURN_IF_ERROR(attempt.started());
  if (!check_recovery_code(auth.data_dir, text_member(*body, "code"))) {
    attempt.failed();
    return std::unexpected(api_error(ErrorKind::unauthorized, "bad_recovery_code"));
  }
  // A rejected password keeps the code valid and is no failed attempt.
  RETURN_IF_ERROR(set_admin_password(auth, text_member(*body, "password")));
  attempt.passed();
  auth.sessions.end_all_sessions();
  auto code = issue_recovery_code(auth.data_dir);
  RETURN_IF_ERROR(code);
  return with_new_session(call.state, std::nullopt, ok_with_code(*code));
}

Result<Response> logout(RouteCall& call) {
  call.state.auth.sessions.end_session(call.who().token);
  Response reply = json_reply(200, Json{{"ok", true}});
  add_header(reply, "Set-Cookie", clearing_cookie_value(call.state.tls));
  return reply;
}

Result<Response> me(RouteCall& call) {
  const RequestContext& ctx = call.who();
  Json body = Json::object();
  body["role"] = role_name(ctx.role);
  body["name"] = ctx.name;
  body["allowPresets"] = ctx.allow_presets;
  body["urls"] = all_interface_urls(call.state);
  return json_reply(200, body);
}

}  // namespace veldrin

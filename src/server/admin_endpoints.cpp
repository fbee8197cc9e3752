#include "server/admin_endpoints.h"

#include "auth/admin_password.h"
#include "auth/viewer_password.h"
#include "core/try.h"
#include "http/text.h"
#include "server/auth_endpoint_helpers.h"
#include "server/reply.h"

namespace veldrin {
namespace {

Response ok_reply() { return json_reply(200, Json{{"ok", true}}); }

// The trimmed "name" when it is a string.
std::optional<std::string> trimmed_name(const Json& body) {
  if (!body.is_object()) return std::nullopt;
  auto it = body.find("name");
  if (it == body.end() || !it->is_string()) return std::nullopt;
  return std::string(trim_unicode_space(it->get_ref<const std::string&>()));
}

// The route's {id}. A viewer's id is never empty: "/api/auth/viewers/" names
// no viewer.
Result<std::string> viewer_id(const RouteCall& call) {
  if (call.id.empty()) return std::unexpected(api_error(ErrorKind::not_found, "not_found"));
  return std::string(call.id);
}

}  // namespace

Result<Response> access_info(RouteCall& call) {
  return json_reply(200, Json{{"envPassword", call.state.auth.env_password.has_value()}});
}

Result<Response> change_admin_password(RouteCall& call) {
  AuthState& auth = call.state.auth;
  const Request& request = call.request;
  const RequestContext& ctx = call.who();
  RETURN_IF_ERROR(refuse_blocked_client(auth, request));
  const auto& body = call.body();
  RETURN_IF_ERROR(body);
  if (auth.env_password) return std::unexpected(api_error(ErrorKind::conflict, "pw_env"));
  PasswordAttempt attempt(auth, request);
  RETURN_IF_ERROR(attempt.started());
  if (!check_admin_password(auth, text_member(*body, "old"))) {
    attempt.failed();
    return std::unexpected(api_error(ErrorKind::forbidden, "pw_wrong_current"));
  }
  RETURN_IF_ERROR(set_admin_password(auth, text_member(*body, "password")));
  auth.sessions.end_other_admin_sessions(ctx.token);
  attempt.passed();
  return ok_reply();
}

Result<Response> list_viewers(RouteCall& call) {
  Json list = Json::array();
  for (const auto& viewer : call.state.auth.viewers.list()) list.push_back(viewer_json(viewer));
  return json_reply(200, list);
}

Result<Response> create_viewer(RouteCall& call) {
  AuthState& auth = call.state.auth;
  const auto& body = call.body();
  RETURN_IF_ERROR(body);
  std::string name = trimmed_name(*body).value_or("");
  if (name.empty()) return std::unexpected(api_error(ErrorKind::invalid, "viewer_name_required"));
  std::string password = text_member(*body, "password");
  RETURN_IF_ERROR(check_viewer_password(auth, password, std::nullopt));
  auto hashed = hash_secret(password);
  if (!hashed) return std::unexpected(api_error(ErrorKind::internal, "internal"));
  auto allow = body->find("allowPresets");
  bool allow_presets = allow != body->end() && allow->is_boolean() && allow->get<bool>();
  auto added = auth.viewers.add(std::move(name), std::move(*hashed), allow_presets);
  RETURN_IF_ERROR(added);
  return json_reply(201, viewer_json(*added));
}

Result<Response> change_viewer(RouteCall& call) {
  AuthState& auth = call.state.auth;
  auto viewer = viewer_id(call);
  RETURN_IF_ERROR(viewer);
  const std::string& id = *viewer;
  const auto& body = call.body();
  RETURN_IF_ERROR(body);
  ViewerChange change;
  std::string password = text_member(*body, "password");
  if (!password.empty()) {
    RETURN_IF_ERROR(check_viewer_password(auth, password, id));
    // Derived before the viewers lock is taken.
    change.password = hash_secret(password);
    if (!change.password) return std::unexpected(api_error(ErrorKind::internal, "internal"));
  }
  change.name = trimmed_name(*body);
  if (body->is_object()) {
    auto allow = body->find("allowPresets");
    if (allow != body->end() && allow->is_boolean()) change.allow_presets = allow->get<bool>();
  }
  auto updated = auth.viewers.update(id, change);
  RETURN_IF_ERROR(updated);
  if (change.password) auth.sessions.end_viewer_sessions(id);
  return json_reply(200, viewer_json(*updated));
}

Result<Response> delete_viewer(RouteCall& call) {
  AuthState& auth = call.state.auth;
  auto viewer = viewer_id(call);
  RETURN_IF_ERROR(viewer);
  const std::string& id = *viewer;
  RETURN_IF_ERROR(auth.viewers.remove(id));
  auth.sessions.end_viewer_sessions(id);
  return ok_reply();
}

}  // namespace veldrin

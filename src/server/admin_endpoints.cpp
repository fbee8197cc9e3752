// Access administration under "/api/auth/": the administrator password and
// the viewers. The route table lets only administrator sessions in.
#include "auth/admin_password.h"
#include "auth/viewer_password.h"
#include "http/text.h"
#include "server/auth_endpoint_helpers.h"
#include "server/auth_endpoints.h"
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

}  // namespace

Response access_info(const AuthState& auth) {
  return json_reply(200, Json{{"envPassword", auth.env_password.has_value()}});
}

Result<Response> change_admin_password(AuthState& auth, RouteCall& call) {
  const Request& request = call.request;
  const RequestContext& ctx = call.who();
  if (auto blocked = refuse_blocked_client(auth, request)) return std::unexpected(*blocked);
  const auto& body = call.body();
  if (!body) return std::unexpected(body.error());
  if (auth.env_password) return std::unexpected(api_error(409, "pw_env"));
  PasswordAttempt attempt(auth, request);
  if (auto refused = attempt.refusal()) return std::unexpected(*refused);
  if (!check_admin_password(auth, text_member(*body, "old"))) {
    attempt.failed();
    return std::unexpected(api_error(403, "pw_wrong_current"));
  }
  if (auto set = set_admin_password(auth, text_member(*body, "password")); !set) {
    return std::unexpected(set.error());
  }
  auth.sessions.end_other_admin_sessions(ctx.token);
  attempt.passed();
  return ok_reply();
}

Response list_viewers(const AuthState& auth) {
  Json list = Json::array();
  for (const auto& viewer : auth.viewers.list()) list.push_back(viewer_json(viewer));
  return json_reply(200, list);
}

Result<Response> create_viewer(AuthState& auth, RouteCall& call) {
  const auto& body = call.body();
  if (!body) return std::unexpected(body.error());
  std::string name = trimmed_name(*body).value_or("");
  if (name.empty()) return std::unexpected(api_error(400, "viewer_name_required"));
  std::string password = text_member(*body, "password");
  if (auto rules = check_viewer_password(auth, password, std::nullopt); !rules) {
    return std::unexpected(rules.error());
  }
  auto hashed = hash_secret(password);
  if (!hashed) return std::unexpected(api_error(500, "internal"));
  auto allow = body->find("allowPresets");
  bool allow_presets = allow != body->end() && allow->is_boolean() && allow->get<bool>();
  auto added = auth.viewers.add(std::move(name), std::move(*hashed), allow_presets);
  if (!added) return std::unexpected(added.error());
  return json_reply(201, viewer_json(*added));
}

Result<Response> change_viewer(AuthState& auth, const std::string& id, RouteCall& call) {
  const auto& body = call.body();
  if (!body) return std::unexpected(body.error());
  ViewerChange change;
  std::string password = text_member(*body, "password");
  if (!password.empty()) {
    if (auto rules = check_viewer_password(auth, password, id); !rules) return std::unexpected(rules.error());
    // Derived before the viewers lock is taken.
    change.password = hash_secret(password);
    if (!change.password) return std::unexpected(api_error(500, "internal"));
  }
  change.name = trimmed_name(*body);
  if (body->is_object()) {
    auto allow = body->find("allowPresets");
    if (allow != body->end() && allow->is_boolean()) change.allow_presets = allow->get<bool>();
  }
  auto updated = auth.viewers.update(id, change);
  if (!updated) return std::unexpected(updated.error());
  if (change.password) auth.sessions.end_viewer_sessions(id);
  return json_reply(200, viewer_json(*updated));
}

Result<Response> delete_viewer(AuthState& auth, const std::string& id) {
  if (auto removed = auth.viewers.remove(id); !removed) return std::unexpected(removed.error());
  auth.sessions.end_viewer_sessions(id);
  return ok_reply();
}

}  // namespace veldrin

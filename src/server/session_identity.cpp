#include "server/session_identity.h"

namespace veldrin {
namespace {
constexpr const char* kCookieAttributes = "; HttpOnly; SameSite=Strict; Path=/; Max-Age=";
}

std::optional<RequestContext> resolve_session(AuthState& auth, const std::string& token) {
  // The session lock is released before the viewers lock is taken.
  auto session = auth.sessions.touch(token, auth.now());
  if (!session) return std::nullopt;
  if (!session->viewer_id) return RequestContext{token, kAdministratorName, Role::admin, true};
  auto viewer = auth.viewers.viewer_by_id(*session->viewer_id);
  if (!viewer) return std::nullopt;
  return RequestContext{token, viewer->name, Role::viewer, viewer->allow_presets};
}

std::string session_cookie_value(const std::string& token, bool secure) {
  return "vldr_sid=" + token + kCookieAttributes + std::to_string(kSessionLifetimeMs / 1000) + (secure ? "; Secure" : "");
}

std::string clearing_cookie_value(bool secure) {
  return std::string("vldr_sid=") + kCookieAttributes + "0" + (secure ? "; Secure" : "");
}

}  // namespace veldrin

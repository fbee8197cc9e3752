#pragma once
// From a session token to the identity of a request, and the cookie that
// carries the token.
#include <optional>
#include <string>

#include "auth/auth_state.h"
#include "services/request_context.h"

namespace veldrin {

inline constexpr const char* kAdministratorName = "Administrator";

// Extends a valid session by 12 hours. A viewer session takes the viewer's
// current name and allowPresets; one whose viewer is gone yields nothing.
std::optional<RequestContext> resolve_session(AuthState& auth, const std::string& token);

// "vldr_sid=<token>; HttpOnly; SameSite=Strict; Path=/; Max-Age=43200",
// and "; Secure" after it when the server speaks TLS.
std::string session_cookie_value(const std::string& token, bool secure);
// The same with an empty token and Max-Age=0.
std::string clearing_cookie_value(bool secure);

}  // namespace veldrin

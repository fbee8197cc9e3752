#pragma once
// The HTTP endpoints of access control. Each returns a reply or an ApiError;
// the router adds the security headers. Bodies are read through the
// RouteCall, whose route sets their size limit.
#include <cstdint>
#include <string_view>

#include "auth/auth_state.h"
#include "core/api_error.h"
#include "http/message.h"
#include "server/request_context.h"
#include "server/route_call.h"

namespace veldrin {

// Without a session.
// GET /api/setup: {"configured", "local"} and, for this computer, "urls".
Response setup_state(const AuthState& auth, const Request& request, std::uint16_t port);
// POST /api/setup {"password"}: the first password, from this computer only;
// answers the recovery code and a session cookie.
Result<Response> first_setup(AuthState& auth, RouteCall& call);
// POST /api/login {"password"}: the administrator's or a viewer's password.
Result<Response> login(AuthState& auth, RouteCall& call);
// POST /api/recover {"code", "password"}: a new password with the recovery
// code; ends every session and answers a new code and a session cookie.
Result<Response> recover(AuthState& auth, RouteCall& call);

// With a session.
// POST /api/logout.
Response logout(AuthState& auth, const RequestContext& ctx);
// GET /api/me: {"role", "name", "allowPresets", "urls"}.
Response me(const RequestContext& ctx, std::uint16_t port);

// For the administrator only.
// GET /api/auth/info: {"envPassword"}.
Response access_info(const AuthState& auth);
// POST /api/auth/password {"old", "password"}: ends the other administrator sessions.
Result<Response> change_admin_password(AuthState& auth, RouteCall& call);
// GET /api/auth/viewers.
Response list_viewers(const AuthState& auth);
// POST /api/auth/viewers {"name", "password", "allowPresets"}.
Result<Response> create_viewer(AuthState& auth, RouteCall& call);
// PATCH /api/auth/viewers/{id} {"name", "password", "allowPresets"}.
Result<Response> change_viewer(AuthState& auth, const std::string& id, RouteCall& call);
// DELETE /api/auth/viewers/{id}: the viewer and its sessions end.
Result<Response> delete_viewer(AuthState& auth, const std::string& id);

}  // namespace veldrin

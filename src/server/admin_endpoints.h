#pragma once
// Access administration under "/api/auth/": the administrator password and
// the viewers. The route table lets only administrator sessions in. Each
// returns a reply or an ApiError; bodies are read through the RouteCall,
// whose route sets their size limit.
#include <string>

#include "auth/auth_state.h"
#include "core/api_error.h"
#include "http/message.h"
#include "server/route_call.h"

namespace veldrin {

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

#pragma once
// Access administration under "/api/auth/": the administrator password and
// the viewers. The route table lets only administrator sessions in. Each
// returns a reply or an ApiError; bodies are read through the RouteCall,
// whose route sets their size limit.
#include "core/api_error.h"
#include "http/message.h"
#include "server/route_call.h"

namespace veldrin {

// GET /api/auth/info: {"envPassword"}.
Result<Response> access_info(RouteCall& call);
// POST /api/auth/password {"old", "password"}: ends the other administrator sessions.
Result<Response> change_admin_password(RouteCall& call);
// GET /api/auth/viewers.
Result<Response> list_viewers(RouteCall& call);
// POST /api/auth/viewers {"name", "password", "allowPresets"}.
Result<Response> create_viewer(RouteCall& call);
// PATCH /api/auth/viewers/{id} {"name", "password", "allowPresets"}.
Result<Response> change_viewer(RouteCall& call);
// DELETE /api/auth/viewers/{id}: the viewer and its sessions end.
// Both answer 404 "not_found" to an empty {id}.
Result<Response> delete_viewer(RouteCall& call);

}  // namespace veldrin

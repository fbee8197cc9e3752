#pragma once
// The endpoints a browser reaches before it has a session, and logout and
// identity once it has one. Each returns a reply or an ApiError; the router
// adds the security headers. Bodies are read through the RouteCall, whose
// route sets their size limit.
#include "core/api_error.h"
#include "http/message.h"
#include "server/route_call.h"

namespace veldrin {

// Without a session.
// GET /api/setup: {"configured", "local"} and, for this computer, "urls".
Result<Response> setup_state(RouteCall& call);
// POST /api/setup {"password"}: the first password, from this computer only;
// answers the recovery code and a session cookie.
Result<Response> first_setup(RouteCall& call);
// POST /api/login {"password"}: the administrator's or a viewer's password.
Result<Response> login(RouteCall& call);
// POST /api/recover {"code", "password"}: a new password with the recovery
// code; ends every session and answers a new code and a session cookie.
Result<Response> recover(RouteCall& call);

// With a session.
// POST /api/logout.
Result<Response> logout(RouteCall& call);
// GET /api/me: {"role", "name", "allowPresets", "urls"}.
Result<Response> me(RouteCall& call);

}  // namespace veldrin

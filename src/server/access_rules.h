#pragma once
// Whether the session of a request may use a route: the administrator may use
// every route; a viewer (read-only) may read, rescan any console and, with
// allowPresets, apply exactly the values of a stored preset part.
#include "core/api_error.h"
#include "server/route_call.h"
#include "server/route_table.h"

namespace veldrin {

// Succeeds when the request may go on; otherwise forbidden "admin_only" or
// "read_only", or invalid "bad_json" for an apply request whose body is no
// JSON. For a route that needs a session, call.session must be set.
Result<void> check_access(Access access, RouteCall& call);

}  // namespace veldrin

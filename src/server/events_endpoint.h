#pragma once
// GET /api/events: the event stream of the caller's session (see subscribe
// in event_hub.h); it ends with the session.
#include "core/api_error.h"
#include "http/message.h"
#include "server/route_call.h"

namespace veldrin {

Result<Response> event_stream(RouteCall& call);

}  // namespace veldrin

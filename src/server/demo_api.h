#pragma once
// The demo console: a simulator started inside the server and registered
// like any other console.
#include "core/api_error.h"
#include "http/message.h"
#include "server/route_call.h"

namespace veldrin {

// POST /api/demo: a simulated console, registered, identified and scanned.
Result<Response> demo_endpoint(RouteCall& call);

}  // namespace veldrin

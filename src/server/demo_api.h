#pragma once
// The demo console: a simulator started inside the server and registered
// like any other console.
#include "core/api_error.h"
#include "http/message.h"
#include "server/route_call.h"

namespace veldrin {

// POST /api/demo, body {"model"} (optional, the full-size desk when absent):
// a simulated console of that model, registered, identified and scanned.
Result<Response> demo_endpoint(RouteCall& call);

}  // namespace veldrin

#pragma once
// What the console endpoints share: the console a route's {id} names, and
// the replies to console paths that name nothing.
#include "core/api_error.h"
#include "http/message.h"
#include "services/app_state.h"
#include "server/route_call.h"

namespace veldrin {

// The console the route's {id} names, or 404 "mixer_not_found".
Result<MixerHandle> mixer_of(const RouteCall& call);

// Any other request to /api/mixers: 404 "mixer_not_found".
Result<Response> no_such_mixer(RouteCall& call);
// Any other request under /api/mixers/{id}: 404 "mixer_not_found" without such
// a console, else 404 "not_found".
Result<Response> no_such_mixer_path(RouteCall& call);

}  // namespace veldrin

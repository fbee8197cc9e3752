#pragma once
// GET /api/mixers/{id}/history?before={entryId}&limit=N: the console's
// routing history, newest first.
#include "core/api_error.h"
#include "http/message.h"
#include "server/route_call.h"

namespace veldrin {

// An array of entries (at most limit, 50 unless given, 1 to 500), older
// than the entry before when given. A viewer sees other viewers' names only
// as "viewer". A malformed limit or an unknown before: 400
// "bad_history_page" {name}.
Result<Response> mixer_history(RouteCall& call);

}  // namespace veldrin

#pragma once
// The routing endpoints: the schema document, the console models, a console's scan, applying
// changes with read-back, and the raw node query. Each handler is named by
// the route table; it returns a reply or an ApiError.
#include "core/api_error.h"
#include "http/message.h"
#include "server/route_call.h"

namespace veldrin {

// POST /api/mixers/{id}/scan: a full scan, then the console's full object.
Result<Response> scan_mixer(RouteCall& call);
// POST /api/mixers/{id}/apply {"changes": {path: value}}: {"applied", "failed"}.
Result<Response> apply_to_mixer(RouteCall& call);
// GET /api/mixers/{id}/node?path=P: {"path", "text"}.
Result<Response> query_mixer_node(RouteCall& call);
// GET /api/schema.
Result<Response> schema_endpoint(RouteCall& call);
// GET /api/models: every known console model with its name and sockets.
Result<Response> console_models_endpoint(RouteCall& call);

}  // namespace veldrin

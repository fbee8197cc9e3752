#pragma once
// The mixer service: the API for consoles, routing, presets and the demo
// console, everything under "/api/" beside access control, login and the
// event stream. Each handler is named by the route table; it returns a reply
// or an ApiError.
#include "core/api_error.h"
#include "http/message.h"
#include "server/app_state.h"
#include "server/route_call.h"

namespace veldrin {

// The console the route's {id} names, or 404 "mixer_not_found".
Result<MixerHandle> mixer_of(const RouteCall& call);

// GET /api/mixers.
Result<Response> list_mixers(RouteCall& call);
// POST /api/mixers {"ip", "port", "label", "force"}: probed, saved, scanned.
Result<Response> add_mixer(RouteCall& call);
// PATCH /api/mixers/{id} {"label"}.
Result<Response> rename_mixer(RouteCall& call);
// DELETE /api/mixers/{id}.
Result<Response> delete_mixer(RouteCall& call);
// Any other request to /api/mixers: 404 "mixer_not_found".
Result<Response> no_such_mixer(RouteCall& call);
// Any other request under /api/mixers/{id}: 404 "mixer_not_found" without such
// a console, else 404 "not_found".
Result<Response> no_such_mixer_path(RouteCall& call);

// The routing endpoints of one registered console.
// POST /api/mixers/{id}/scan: a full scan, then the console's full object.
Result<Response> scan_mixer(RouteCall& call);
// POST /api/mixers/{id}/apply {"changes": {path: value}}: {"applied", "failed"}.
Result<Response> apply_to_mixer(RouteCall& call);
// GET /api/mixers/{id}/node?path=P: {"path", "text"}.
Result<Response> query_mixer_node(RouteCall& call);
// GET /api/schema.
Result<Response> schema_endpoint(RouteCall& call);

// GET and POST /api/presets, POST /api/presets/import, PATCH and DELETE
// /api/presets/{id}.
Result<Response> list_presets(RouteCall& call);
Result<Response> create_preset(RouteCall& call);
Result<Response> import_presets(RouteCall& call);
Result<Response> change_preset(RouteCall& call);
Result<Response> delete_preset(RouteCall& call);

// POST /api/demo: a simulated console, registered, identified and scanned.
Result<Response> demo_endpoint(RouteCall& call);

}  // namespace veldrin

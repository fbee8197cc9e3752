#pragma once
// The console list: listing, adding (with the probe and the first scan),
// renaming, moving and removing consoles. Each handler is named by the route table;
// it returns a reply or an ApiError.
#include "core/api_error.h"
#include "http/message.h"
#include "server/route_call.h"

namespace veldrin {

// GET /api/mixers.
Result<Response> list_mixers(RouteCall& call);
// POST /api/mixers {"ip", "port", "label", "force"}: probed, saved, scanned.
Result<Response> add_mixer(RouteCall& call);
// PATCH /api/mixers/{id} {"label", "ip", "port", "force"}: a new label, or
// a new address (checked and probed like an add; the console keeps its id).
Result<Response> change_mixer(RouteCall& call);
// DELETE /api/mixers/{id}.
Result<Response> delete_mixer(RouteCall& call);

}  // namespace veldrin

#pragma once
// The preset endpoints: listing, creating from consoles' current values,
// importing, renaming and deleting. Every saved change publishes "presets".
// Each handler is named by the route table; it returns a reply or an
// ApiError.
#include "core/api_error.h"
#include "http/message.h"
#include "server/route_call.h"

namespace veldrin {

// GET and POST /api/presets, POST /api/presets/import, PATCH and DELETE
// /api/presets/{id}.
Result<Response> list_presets(RouteCall& call);
Result<Response> create_preset(RouteCall& call);
Result<Response> import_presets(RouteCall& call);
Result<Response> change_preset(RouteCall& call);
Result<Response> delete_preset(RouteCall& call);

}  // namespace veldrin

#pragma once
// What a viewer (read-only) session may do under "/api/" beside access
// control, login and the event stream: read everything, rescan any console,
// and, with allowPresets, apply exactly the values of a stored preset part.
#include <optional>

#include "core/api_error.h"
#include "http/message.h"
#include "server/app_state.h"
#include "server/request_context.h"

namespace veldrin {

// Nothing when the request may go on; otherwise 403 "read_only", or 400
// "bad_json" for an apply request whose body is no JSON.
std::optional<ApiError> check_viewer_request(const AppState& state, const Request& request,
                                             const RequestContext& ctx);

}  // namespace veldrin

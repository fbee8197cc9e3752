#pragma once
// Resolves the session of a request from its cookie.
#include <optional>

#include "http/message.h"
#include "services/app_state.h"
#include "services/request_context.h"

namespace veldrin {

// The identity behind the request's session, or nothing without a valid one.
std::optional<RequestContext> session_gate(AppState& state, const Request& request);

}  // namespace veldrin

#pragma once
// The single request handler: write checks, public files and endpoints, the
// session gate, role rules, the API handlers, and the security headers.
#include "http/message.h"
#include "server/app_state.h"

namespace veldrin {

Response route(AppState& state, const Request& request);

// The four security headers, appended to every reply the router returns.
void add_security_headers(Response& response);

}  // namespace veldrin

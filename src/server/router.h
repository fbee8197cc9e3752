#pragma once
// The single request handler: the write checks, then the first route of the
// route table that fits, behind the session gate and its access rule, then
// the security headers.
#include "http/message.h"
#include "server/app_state.h"

namespace veldrin {

Response route(AppState& state, const Request& request);

// The four security headers, appended to every reply the router returns.
void add_security_headers(Response& response);

}  // namespace veldrin

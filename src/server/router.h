#pragma once
// The single request handler: the write checks, then the first route of the
// route table that fits, behind the session gate and its access rule, then
// the security headers. An exception escaping a handler becomes a 500
// "internal" reply and one log line.
#include <vector>

#include "http/message.h"
#include "services/app_state.h"
#include "server/route_table.h"

namespace veldrin {

Response route(AppState& state, const Request& request);
// The same over another list of routes.
Response route(AppState& state, const Request& request, const std::vector<Route>& routes);

// The four security headers, appended to every reply the router returns.
void add_security_headers(Response& response);

}  // namespace veldrin

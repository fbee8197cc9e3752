#pragma once
// The endpoints that need nothing of the server's state: the embedded pages
// and files, and the 404 replies of paths no other route takes.
#include "core/api_error.h"
#include "http/message.h"
#include "server/route_call.h"

namespace veldrin {

// "/login": the login page.
Result<Response> login_page(RouteCall& call);
// The embedded file the request's path names ("/style.css" is "style.css").
Result<Response> public_file(RouteCall& call);
// "/" and "/index.html": the panel.
Result<Response> panel_page(RouteCall& call);
// "/app.js": the panel's script.
Result<Response> panel_script(RouteCall& call);
// Any other page: 404 "Not found" as text.
Result<Response> page_not_found(RouteCall& call);
// Any other path under "/api/": 404 "not_found".
Result<Response> api_not_found(RouteCall& call);

}  // namespace veldrin

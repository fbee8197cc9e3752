/*
 * Answers fixed pages from embedded assets, and unmatched paths with a 404 that is plain text for
 * pages but an error value for the API.
 */
#include "server/plain_endpoints.h"

#include <string_view>

#include "server/reply.h"

namespace veldrin {

Result<Response> login_page(RouteCall&) { return asset_reply("login.html"); }
// The path must hold at least its leading "/", since substr(1) throws on an empty view.
Result<Response> public_file(RouteCall& call) { return asset_reply(std::string_view(call.request.path).substr(1)); }
Result<Response> panel_page(RouteCall&) { return asset_reply("index.html"); }
Result<Response> panel_script(RouteCall&) { return asset_reply("app.js"); }
Result<Response> page_not_found(RouteCall&) { return text_reply(404, "Not found"); }
Result<Response> api_not_found(RouteCall&) { return std::unexpected(api_error(ErrorKind::not_found, "not_found")); }

}  // namespace veldrin

#pragma once
// Every request the server answers, as one list of routes read top to bottom:
// the first route whose method and path pattern fit the request handles it.
#include <cstddef>
#include <string_view>
#include <vector>

#include "core/api_error.h"
#include "http/message.h"
#include "server/route_call.h"

namespace veldrin {

enum class Access {
  open,          // no session needed
  session,       // any signed-in role
  admin,         // the administrator only, else forbidden "admin_only"
  reading,       // viewers may only GET, else forbidden "read_only"
  preset_apply,  // viewers with allowPresets may apply the values of a stored preset part
};

using RouteHandler = Result<Response> (*)(RouteCall& call);

// What a writing request's body must be declared as.
enum class BodyType { json, text };

struct Route {
  std::string_view method;   // "" for any method
  std::string_view pattern;  // pieces between "/": literal, "{id}", or a closing "*" for one or more pieces
  Access access;
  RouteHandler handler;
  std::size_t body_limit = 0;  // when not 0, a larger body is refused (RouteCall::body)
  BodyType body_type = BodyType::json;
};

const std::vector<Route>& route_table();

// Whether the route fits the request; on a fit, sets call.id and call.rest.
bool route_matches(const Route& route, RouteCall& call);

}  // namespace veldrin

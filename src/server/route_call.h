#pragma once
// One request on its way through the route table: the request, its path in
// pieces, what the matched pattern picked out, the session once the gate has
// let it through, and the JSON body, parsed at most once.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "core/api_error.h"
#include "core/json.h"
#include "http/message.h"
#include "services/app_state.h"
#include "services/request_context.h"

namespace veldrin {

class RouteCall {
 public:
  RouteCall(AppState& state, const Request& request);

  AppState& state;
  const Request& request;
  // The path split at every "/": "/api/mixers/7" gives "", "api", "mixers", "7".
  std::vector<std::string_view> segments;
  std::string_view id;    // the piece the pattern's "{id}" matched
  std::string_view rest;  // what the pattern's closing "*" matched, "/" kept
  std::optional<RequestContext> session;  // set once the session gate has passed
  std::size_t body_limit = 0;             // the matched route's, 0 for none

  // The body as JSON (an empty body is {}), or invalid "bad_json"; a body over
  // body_limit bytes is not parsed but refused with too_large "bad_params"
  // {list: "body over N bytes"}. Parsed on the first call, the same answer
  // after.
  const Result<Json>& body();
  // The body as it came, refused as body() refuses one over body_limit.
  Result<std::string_view> text_body() const;
  // The session of a route that needs one.
  const RequestContext& who() const { return *session; }

 private:
  std::optional<Result<Json>> body_;
};

}  // namespace veldrin

#include "server/route_call.h"

#include "server/reply.h"

namespace veldrin {
namespace {

std::vector<std::string_view> split_path(std::string_view path) {
  std::vector<std::string_view> pieces;
  for (;;) {
    auto slash = path.find('/');
    pieces.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) return pieces;
    path.remove_prefix(slash + 1);
  }
}

}  // namespace

RouteCall::RouteCall(AppState& state, const Request& request)
    : state(state), request(request), segments(split_path(request.path)) {}

Result<std::string_view> RouteCall::text_body() const {
  if (body_limit != 0 && request.body.size() > body_limit) {
    return std::unexpected(
        api_error(ErrorKind::too_large, "bad_params", {{"list", "body over " + std::to_string(body_limit) + " bytes"}}));
  }
  return std::string_view(request.body);
}

const Result<Json>& RouteCall::body() {
  if (body_) return *body_;
  if (auto text = text_body(); !text) {
    body_ = std::unexpected(text.error());
  } else {
    body_ = body_as_json(request);
  }
  return *body_;
}

}  // namespace veldrin

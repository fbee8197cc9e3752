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

const Result<Json>& RouteCall::body() {
  if (!body_) body_ = body_as_json(request);
  return *body_;
}

}  // namespace veldrin

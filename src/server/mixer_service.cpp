#include "server/mixer_service.h"

namespace veldrin {
namespace {
constexpr std::string_view kApiPrefix = "/api/";
}

std::vector<std::string_view> api_segments(std::string_view path) {
  if (path.starts_with(kApiPrefix)) path.remove_prefix(kApiPrefix.size());
  std::vector<std::string_view> segments;
  for (;;) {
    auto slash = path.find('/');
    segments.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) return segments;
    path.remove_prefix(slash + 1);
  }
}

Result<Response> mixer_service(AppState& state, const Request& request) {
  auto segments = api_segments(request.path);
  const std::string_view area = segments.front();
  if (area == "mixers") return mixers_endpoint(state, request, segments);
  if (area == "presets") return presets_endpoint(state, request, segments);
  if (segments.size() == 1 && area == "schema" && request.method == "GET") return schema_endpoint();
  if (segments.size() == 1 && area == "demo" && request.method == "POST") return demo_endpoint(state);
  return std::unexpected(api_error(404, "not_found"));
}

}  // namespace veldrin

#include "server/history_api.h"

#include "core/try.h"
#include "http/form.h"
#include "services/app_state.h"
#include "services/history.h"
#include "server/mixer_service.h"
#include "server/reply.h"

namespace veldrin {
namespace {

std::unexpected<ApiError> bad_page(const char* name) {
  return std::unexpected(api_error(ErrorKind::invalid, "bad_history_page", {{"name", name}}));
}

// 1 to kMaxHistoryPageSize in plain decimal digits.
std::optional<std::size_t> page_limit(std::string_view text) {
  if (text.empty() || text.size() > 3) return std::nullopt;
  std::size_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  if (n < 1 || n > kMaxHistoryPageSize) return std::nullopt;
  return n;
}

}  // namespace

Result<Response> mixer_history(RouteCall& call) {
  auto found = mixer_of(call);
  RETURN_IF_ERROR(found);
  std::size_t limit = kHistoryPageSize;
  if (auto given = query_value(call.request.query, "limit")) {
    auto n = page_limit(*given);
    if (!n) return bad_page("limit");
    limit = *n;
  }
  auto before = query_value(call.request.query, "before");
  if (before && before->empty()) return bad_page("before");
  std::optional<std::vector<Json>> entries;
  if (call.state.history) {
    entries = call.state.history->page((*found)->id, before, limit);
  } else if (!before) {
    entries.emplace();
  }
  if (!entries) return bad_page("before");
  bool viewer = call.who().role == Role::viewer;
  Json out = Json::array();
  for (auto& entry : *entries) out.push_back(viewer ? entry_for_viewer(std::move(entry)) : std::move(entry));
  return json_reply(200, out);
}

}  // namespace veldrin

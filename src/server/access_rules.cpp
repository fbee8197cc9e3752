#include "server/access_rules.h"

#include "core/try.h"
#include "core/whole_number.h"
#include "services/json_coercion.h"

namespace veldrin {
namespace {

std::unexpected<ApiError> read_only() { return std::unexpected(api_error(ErrorKind::forbidden, "read_only")); }

// Equal as integers: 2.0 matches a stored 2, a string matches nothing.
bool same_integer(const Json& given, const Json& stored) {
  auto a = whole_number(given);
  auto b = whole_number(stored);
  return a && b && *a == *b;
}

// A viewer's apply: only the values of one part of a stored preset.
Result<void> check_preset_apply(RouteCall& call) {
  if (!call.who().allow_presets) return read_only();
  const auto& body = call.body();
  RETURN_IF_ERROR(body);
  const Json* preset_id = member(*body, "presetId");
  const Json* part = member(*body, "part");
  if (preset_id == nullptr || !preset_id->is_string()) return read_only();
  if (part == nullptr || !part->is_number_integer() || part->get<std::int64_t>() < 0) return read_only();
  auto values = call.state.presets.part_values(preset_id->get<std::string>(), part->get<std::uint64_t>());
  if (!values) return read_only();
  const Json* changes = member(*body, "changes");
  if (changes == nullptr || !changes->is_object()) return {};
  for (const auto& [path, value] : changes->items()) {
    auto stored = values->find(path);
    if (stored == values->end() || !same_integer(value, *stored)) return read_only();
  }
  return {};
}

}  // namespace

Result<void> check_access(Access access, RouteCall& call) {
  if (access == Access::open || access == Access::session) return {};
  if (call.who().role == Role::admin) return {};
  switch (access) {
    case Access::admin:
      return std::unexpected(api_error(ErrorKind::forbidden, "admin_only"));
    case Access::reading:
      if (call.request.method == "GET") return {};
      return read_only();
    case Access::preset_apply:
      return check_preset_apply(call);
    default:
      return {};
  }
}

}  // namespace veldrin

#include "server/routing_api.h"

#include "core/try.h"
#include "http/form.h"
#include "mixer/apply.h"
#include "mixer/scan.h"
#include "platform/log.h"
#include "schema/change_validity.h"
#include "schema/console_models.h"
#include "schema/schema_document.h"
#include "services/history.h"
#include "services/json_coercion.h"
#include "server/mixer_service.h"
#include "services/mixer_json.h"
#include "services/mixer_lifecycle.h"
#include "services/protection.h"
#include "server/reply.h"
#include "store/clock.h"

namespace veldrin {
namespace {

constexpr std::size_t kMaxNodePathBytes = 64;

bool is_node_path(std::string_view path) {
  if (path.empty() || path.size() > kMaxNodePathBytes) return false;
  for (char c : path) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '_' ||
              c == '-';
    if (!ok) return false;
  }
  return true;
}

void print_apply_line(const MixerEntry& mixer, const ApplyResult& result) {
  std::string line = "[" + iso_time(now_ms()) + "] " + mixer.label() + " (" + mixer.ip +
                     "): zapisano " + std::to_string(result.confirmed) + ", błędy " +
                     std::to_string(result.failures.size());
  platform::log_output_line(line);
}

}  // namespace

Result<Response> schema_endpoint(RouteCall&) { return json_reply(200, schema_document()); }

Result<Response> console_models_endpoint(RouteCall&) { return json_reply(200, console_models_json()); }

Result<Response> scan_mixer(RouteCall& call) {
  auto found = mixer_of(call);
  RETURN_IF_ERROR(found);
  const MixerEntry& mixer = **found;
  scan_console(*mixer.connection);
  return json_reply(200, mixer_full_json(call.state, mixer));
}

Result<Response> apply_to_mixer(RouteCall& call) {
  auto found = mixer_of(call);
  RETURN_IF_ERROR(found);
  const MixerEntry& mixer = **found;
  const auto& body = call.body();
  RETURN_IF_ERROR(body);
  std::vector<Change> changes;
  std::string bad_paths;
  if (const Json* given = member(*body, "changes"); given != nullptr && given->is_object()) {
    for (const auto& [path, value] : given->items()) {
      if (auto n = valid_change_value(path, value)) {
        changes.push_back({path, *n});
      } else {
        bad_paths += (bad_paths.empty() ? "" : ", ") + path;
      }
    }
  }
  if (!bad_paths.empty()) return std::unexpected(api_error(ErrorKind::invalid, "bad_params", {{"list", bad_paths}}));
  if (changes.empty()) return json_reply(200, {{"applied", 0}, {"failed", Json::array()}});
  // Protected routes are checked first: a refused apply writes nothing at all.
  RETURN_IF_ERROR(check_protected_apply(call.state, mixer.id, call.who(), *body, changes));
  if (!mixer.connection->is_online()) return std::unexpected(api_error(ErrorKind::conflict, "mixer_offline"));

  Json before_values = mixer.connection->current_values();
  note_own_writes(call.state, mixer, changes);
  ApplyResult result = apply_changes(*mixer.connection, changes);
  print_apply_line(mixer, result);
  record_apply(call.state, mixer, call.who(), member(*body, "presetId"), changes, before_values, result);
  protection_after_apply(call.state, mixer.id, changes, result);
  return json_reply(200, {{"applied", result.confirmed}, {"failed", apply_failures_json(result.failures)}});
}

Result<Response> query_mixer_node(RouteCall& call) {
  auto found = mixer_of(call);
  RETURN_IF_ERROR(found);
  const MixerEntry& mixer = **found;
  auto path = query_value(call.request.query, "path");
  if (!path || !is_node_path(*path)) return std::unexpected(api_error(ErrorKind::invalid, "bad_path"));
  auto text = query_node(*mixer.connection, *path);
  return json_reply(200, {{"path", *path}, {"text", text ? Json(*text) : Json(nullptr)}});
}

}  // namespace veldrin

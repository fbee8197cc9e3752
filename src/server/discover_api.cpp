#include "server/discover_api.h"

#include <algorithm>
#include <cmath>

#include "core/try.h"
#include "http/text.h"
#include "services/app_state.h"
#include "services/discovery_service.h"
#include "services/json_coercion.h"
#include "server/reply.h"

namespace veldrin {
namespace {

// The request's targets; nothing when it names none (absent, null or []).
Result<std::optional<std::vector<DiscoveryTarget>>> requested_targets(const Json& body) {
  const Json* list = member(body, "targets");
  if (list == nullptr || list->is_null()) return std::nullopt;
  if (!list->is_array()) return std::unexpected(api_error(ErrorKind::invalid, "bad_targets"));
  if (list->size() > kMaxDiscoveryTargets) {
    return std::unexpected(api_error(ErrorKind::invalid, "too_many_targets", {{"max", kMaxDiscoveryTargets}}));
  }
  if (list->empty()) return std::nullopt;
  std::vector<DiscoveryTarget> targets;
  for (const auto& item : *list) {
    std::string text = item.is_string() ? std::string(trim_unicode_space(item.get_ref<const std::string&>()))
                                        : item.dump();
    if (!item.is_string()) return std::unexpected(api_error(ErrorKind::invalid, "bad_target", {{"addr", text}}));
    auto target = parse_discovery_target(text);
    RETURN_IF_ERROR(target);
    targets.push_back(*target);
  }
  return targets;
}

std::chrono::milliseconds requested_wait(const Json& body) {
  const Json* wait = member(body, "wait");
  if (wait == nullptr || !wait->is_number()) return std::chrono::milliseconds(kDefaultDiscoveryWaitMs);
  double ms = std::clamp(wait->get<double>(), double{kMinDiscoveryWaitMs}, double{kMaxDiscoveryWaitMs});
  return std::chrono::milliseconds(static_cast<int>(std::lround(ms)));
}

Json found_json(const FoundConsole& found, const std::vector<MixerHandle>& mixers) {
  Json registered = nullptr;
  Json same_name = Json::array();
  for (const auto& entry : mixers) {
    if (entry->ip == found.ip && entry->port == found.port) {
      if (registered.is_null()) registered = entry->id;
    } else if (!found.info.name.empty() && console_name(*entry) == found.info.name) {
      same_name.push_back(entry->id);
    }
  }
  return {{"ip", found.ip},
          {"port", found.port},
          {"name", found.info.name},
          {"model", found.info.model},
          {"firmware", found.info.firmware},
          {"registered", registered},
          {"sameName", same_name}};
}

}  // namespace

Result<Response> discover_endpoint(RouteCall& call) {
  AppState& state = call.state;
  const auto& body = call.body();
  RETURN_IF_ERROR(body);
  auto requested = requested_targets(*body);
  RETURN_IF_ERROR(requested);
  auto wait = requested_wait(*body);
  std::vector<DiscoveryTarget> targets = *requested ? std::move(**requested) : default_targets(state);

  DiscoveryResult result;
  if (!targets.empty()) {
    auto run = run_discovery(state, targets, wait);
    if (!run) return std::unexpected(api_error(ErrorKind::internal, "internal", {{"e", run.error()}}));
    result = std::move(*run);
  }

  auto mixers = state.mixers.list();
  Json list = Json::array();
  for (const auto& found : result.consoles) list.push_back(found_json(found, mixers));
  Response reply = json_reply(200, list);
  if (targets.empty()) add_header(reply, kDiscoveryNoteHeader, "no_interface");
  if (result.flooded) add_header(reply, kDiscoveryNoteHeader, "flood");
  return reply;
}

}  // namespace veldrin

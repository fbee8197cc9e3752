#include "server/protected_api.h"

#include "core/try.h"
#include "services/app_state.h"
#include "services/json_coercion.h"
#include "server/mixer_service.h"
#include "services/protection.h"
#include "server/reply.h"

namespace veldrin {
namespace {

std::unexpected<ApiError> bad(const char* member) {
  return std::unexpected(api_error(ErrorKind::invalid, "bad_params", {{"list", member}}));
}

// A server without a data directory keeps nothing protected.
std::unexpected<ApiError> nowhere_to_keep() {
  return std::unexpected(api_error(ErrorKind::internal, "save_failed", {{"e", "no data directory"}}));
}

}  // namespace

Result<Response> get_protection(RouteCall& call) {
  auto found = mixer_of(call);
  RETURN_IF_ERROR(found);
  if (!call.state.protection) return json_reply(200, protection_json({}));
  return json_reply(200, protection_json(call.state.protection->get((*found)->id)));
}

Result<Response> put_protection(RouteCall& call) {
  auto found = mixer_of(call);
  RETURN_IF_ERROR(found);
  const auto& body = call.body();
  RETURN_IF_ERROR(body);
  const Json* paths = member(*body, "paths");
  if (paths == nullptr) return bad("paths");
  std::string note;
  if (const Json* given = member(*body, "note"); given != nullptr) {
    if (!given->is_string()) return bad("note");
    note = *given;
  }
  bool show_lock = false;
  if (const Json* given = member(*body, "showLock"); given != nullptr) {
    if (!given->is_boolean()) return bad("showLock");
    show_lock = *given;
  }
  if (!call.state.protection) return nowhere_to_keep();
  const std::string& id = (*found)->id;
  auto stored = call.state.protection->set(id, *paths, std::move(note), show_lock);
  RETURN_IF_ERROR(stored);
  publish_protection(*call.state.events, id, *stored);
  return json_reply(200, protection_json(*stored));
}

Result<Response> answer_protection_alarm(RouteCall& call) {
  auto found = mixer_of(call);
  RETURN_IF_ERROR(found);
  std::string_view alarm_id = call.rest;
  if (alarm_id.starts_with('/')) alarm_id.remove_prefix(1);
  if (alarm_id.empty() || alarm_id.find('/') != std::string_view::npos) {
    return std::unexpected(api_error(ErrorKind::not_found, "alarm_not_found"));
  }
  const auto& body = call.body();
  RETURN_IF_ERROR(body);
  const Json* answer = member(*body, "answer");
  if (answer == nullptr || *answer != "accept") return bad("answer");
  if (!call.state.protection) return nowhere_to_keep();
  const std::string& id = (*found)->id;
  auto stored = call.state.protection->accept(id, std::string(alarm_id));
  RETURN_IF_ERROR(stored);
  publish_protection(*call.state.events, id, *stored);
  return json_reply(200, protection_json(*stored));
}

}  // namespace veldrin

#include "services/protection.h"

#include "services/app_state.h"
#include "services/json_coercion.h"

namespace veldrin {

void publish_protection(EventHub& events, const std::string& mixer_id, const Protection& protection) {
  broadcast_event(events, {{"type", "protected"}, {"mixerId", mixer_id}, {"protected", protection_json(protection)}});
}

Result<void> check_protected_apply(AppState& state, const std::string& mixer_id, const RequestContext& who,
                                   const Json& body, const std::vector<Change>& changes) {
  if (!state.protection) return {};
  std::vector<std::string> paths;
  for (const auto& change : changes) paths.push_back(change.path);
  auto touched = state.protection->protected_among(mixer_id, paths);
  if (touched.empty()) return {};
  const Json* confirmed = member(body, "confirmProtected");
  if (confirmed == nullptr || *confirmed != true) {
    return std::unexpected(api_error(ErrorKind::conflict, "protected", {{"paths", touched}}));
  }
  if (who.role != Role::admin) return std::unexpected(api_error(ErrorKind::forbidden, "protected_admin_only"));
  return {};
}

void protection_after_apply(AppState& state, const std::string& mixer_id, const std::vector<Change>& changes,
                            const ApplyResult& result) {
  if (!state.protection) return;
  std::vector<std::pair<std::string, Json>> confirmed;
  for (const auto& change : changes) {
    bool failed = false;
    for (const auto& failure : result.failures) failed = failed || failure.path == change.path;
    if (!failed) confirmed.emplace_back(change.path, change.value);
  }
  if (state.protection->confirmed_writes(mixer_id, confirmed)) {
    publish_protection(*state.events, mixer_id, state.protection->get(mixer_id));
  }
}

void watch_protected(ProtectionStore& protection, HistoryStore& history, EventHub& events, const std::string& mixer_id,
                     const std::vector<HistoryChange>& changes) {
  bool any_changed = false;
  for (const auto& change : history.console_made(mixer_id, changes)) {
    bool changed = false;
    auto alarm = protection.console_changed(mixer_id, change.path, change.before, change.after, changed);
    any_changed = any_changed || changed;
    if (alarm) {
      broadcast_event(events, {{"type", "protectedChanged"}, {"mixerId", mixer_id}, {"alarm", alarm_json(*alarm)}});
    }
  }
  if (any_changed) publish_protection(events, mixer_id, protection.get(mixer_id));
}

}  // namespace veldrin

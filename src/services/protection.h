#pragma once
// Protected routes at work: applies that touch them, the console's own
// changes to them (alarms), and the "protected" events that keep every open
// panel up to date.
#include <string>
#include <vector>

#include "core/api_error.h"
#include "core/json.h"
#include "mixer/apply.h"
#include "services/event_hub.h"
#include "services/protected_routes.h"
#include "services/request_context.h"
#include "store/history_store.h"

namespace veldrin {

struct AppState;

// Sends {"type": "protected", "mixerId", "protected": {...}} to every panel.
void publish_protection(EventHub& events, const std::string& mixer_id, const Protection& protection);

// Before an apply: refused with 409 "protected" {paths} when it touches
// protected routes without "confirmProtected": true in the body, and with
// 403 "protected_admin_only" when a viewer gives that confirmation.
Result<void> check_protected_apply(AppState& state, const std::string& mixer_id, const RequestContext& who,
                                   const Json& body, const std::vector<Change>& changes);

// After an apply: the writes the console confirmed end their alarms.
void protection_after_apply(AppState& state, const std::string& mixer_id, const std::vector<Change>& changes,
                            const ApplyResult& result);

// A batch of the console's routing changes: those the console made itself
// to protected values raise or move alarms, sent as {"type":
// "protectedChanged", "mixerId", "alarm"}; a value back at its protected one
// ends its alarm.
void watch_protected(ProtectionStore& protection, HistoryStore& history, EventHub& events, const std::string& mixer_id,
                     const std::vector<HistoryChange>& changes);

}  // namespace veldrin

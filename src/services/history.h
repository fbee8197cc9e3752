#pragma once
// Recording the routing history: an apply of this program, the console's
// own changes, and the "history" event that shows each new entry to every
// open panel.
#include <string>
#include <vector>

#include "core/json.h"
#include "mixer/apply.h"
#include "services/event_hub.h"
#include "services/request_context.h"
#include "store/history_store.h"

namespace veldrin {

struct AppState;
struct MixerEntry;

// {"role": "admin"} or {"role": "viewer", "name": ...}: never a token.
Json history_author(const RequestContext& who);

// The entry as a viewer sees it: another viewer's name is only "viewer".
Json entry_for_viewer(Json entry);

// Before an apply: its writes are this program's, not the console's.
void note_own_writes(AppState& state, const MixerEntry& mixer, const std::vector<Change>& changes);

// After an apply: one entry with every change, its value before (from
// before_values), the value after (the written one, or what the console
// reported for a change it did not confirm) and whether it was confirmed.
// preset_id names the preset when the apply came from one.
void record_apply(AppState& state, const MixerEntry& mixer, const RequestContext& who, const Json* preset_id,
                  const std::vector<Change>& changes, const Json& before_values, const ApplyResult& result);

// A batch of the console's change publisher, {path: value} and {path: value
// before}, as changes of its routing values (those that could be written
// back).
std::vector<HistoryChange> console_batch_changes(const Json& values, const Json& before);

// Those changes recorded as the console's and published.
void record_console_batch(HistoryStore& history, EventHub& events, const std::string& mixer_id,
                          std::vector<HistoryChange> changes);

// Start-up: reads the registered consoles' history files on a thread of its
// own.
void preload_histories(const AppState& state);

// Publishes a recorded entry as {"type": "history", "mixerId", "entry"}, or
// a failure to write it as {"type": "history", "mixerId", "error": {"at",
// "e"}} after the log line "Nie można zapisać {file}: {e}". Nothing
// recorded: nothing sent.
void publish_history(EventHub& events, const std::string& mixer_id, const SystemResult<std::optional<Json>>& recorded);

}  // namespace veldrin

/*
 * Turns the outcome of an apply, or a batch of console changes, into HistoryChange records, hands
 * them to the history store and announces what the store returns. An apply is bracketed:
 * note_own_writes comes before the writes, and record_apply after them ends that expectation under
 * the same mixer id. Both recording paths meet in publish_history, which reports an error or sends
 * the entry in two forms, one of them for viewers.
 */
#include "services/history.h"

#include <cmath>
#include <system_error>
#include <thread>

#include "osc/osc.h"
#include "platform/log.h"
#include "schema/change_validity.h"
#include "services/app_state.h"
#include "store/clock.h"

namespace veldrin {
namespace {

// The integer a read-back reported, or null.
Json reported_value(const ApplyFailure& failure) {
  // Null covers both a missing read-back and one that does not convert to a number; a fraction is
  // rounded, so 2.6 becomes 3.
  if (!failure.actual) return nullptr;
  auto n = osc_arg_to_number(*failure.actual);
  if (!n) return nullptr;
  return static_cast<std::int64_t>(std::llround(*n));
}

Json value_at(const Json& values, const std::string& path) {
  auto it = values.find(path);
  return it == values.end() ? Json(nullptr) : *it;
}

}  // namespace

Json history_author(const RequestContext& who) {
  if (who.role == Role::admin) return {{"role", "admin"}};
  return {{"role", "viewer"}, {"name", who.name}};
}

// Works on its own copy, so the form sent to admins keeps the real name. An entry without an
// object under "by" passes through unchanged.
Json entry_for_viewer(Json entry) {
  if (!entry.is_object()) return entry;
  auto by = entry.find("by");
  if (by != entry.end() && by->is_object() && by->value("role", "") == "viewer") (*by)["name"] = "viewer";
  return entry;
}

void note_own_writes(AppState& state, const MixerEntry& mixer, const std::vector<Change>& changes) {
  if (!state.history) return;
  std::vector<std::pair<std::string, Json>> writes;
  for (const auto& change : changes) writes.emplace_back(change.path, change.value);
  state.history->expect_own_writes(mixer.id, writes);
}

void record_apply(AppState& state, const MixerEntry& mixer, const RequestContext& who, const Json* preset_id,
                  const std::vector<Change>& changes, const Json& before_values, const ApplyResult& result) {
  if (!state.history) return;
  // Runs before the result is looked at, so the expectation set by note_own_writes ends even when
  // changes failed.
  state.history->end_own_writes(mixer.id);
  std::vector<HistoryChange> entries;
  for (const auto& change : changes) {
    HistoryChange item{change.path, value_at(before_values, change.path), change.value, true};
    // Failures are matched by path. A change to 5 that reads back as 3 is stored with after 3 and
    // ok false; with no usable read-back, after is null.
    for (const auto& failure : result.failures) {
      if (failure.path != change.path) continue;
      item.after = reported_value(failure);
      item.ok = false;
    }
    entries.push_back(std::move(item));
  }
  Json preset = nullptr;
  if (preset_id != nullptr && preset_id->is_string()) {
    if (auto name = state.presets.name_of(preset_id->get<std::string>())) preset = *name;
  }
  publish_history(*state.events, mixer.id, state.history->add(mixer.id, history_author(who), preset, entries));
}

std::vector<HistoryChange> console_batch_changes(const Json& values, const Json& before) {
  // Routing only: names and status values change without anyone routing.
  std::vector<HistoryChange> changes;
  for (const auto& [path, value] : values.items()) {
    if (is_valid_change(path, value)) changes.push_back({path, value_at(before, path), value, true});
  }
  return changes;
}

void record_console_batch(HistoryStore& history, EventHub& events, const std::string& mixer_id,
                          std::vector<HistoryChange> changes) {
  publish_history(events, mixer_id, history.add_console_batch(mixer_id, std::move(changes)));
}

void preload_histories(const AppState& state) {
  if (!state.history) return;
  std::vector<std::string> ids;
  for (const auto& entry : state.mixers.list()) ids.push_back(entry->id);
  try {
    // The thread holds its own copies of the history pointer and the ids, because it is detached
    // and may still run when the reference to state is gone.
    std::thread([history = state.history, ids = std::move(ids)] { history->preload(ids); }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: each file is read at its first use instead.
  }
}

void publish_history(EventHub& events, const std::string& mixer_id, const SystemResult<std::optional<Json>>& recorded) {
  Json event = {{"type", "history"}, {"mixerId", mixer_id}};
  if (!recorded) {
    platform::log_save_failed(history_file_name(mixer_id), recorded.error());
    event["error"] = {{"at", iso_time(now_ms())}, {"e", recorded.error()}};
    broadcast_event(events, event);
    return;
  }
  // The outer result tells whether saving worked, the inner optional whether there was anything to
  // record; only past both checks is **recorded an entry.
  if (!*recorded) return;
  event["entry"] = **recorded;
  Json for_viewers = event;
  for_viewers["entry"] = entry_for_viewer(**recorded);
  broadcast_event_by_role(events, event, for_viewers);
}

}  // namespace veldrin

/*
 * Keeps for each console the routing paths that are protected and the alarms raised when the
 * console itself moves one of them, saved in one file per console. record_of finds or makes a
 * console's Record under the table lock; the record's own lock then covers loading, checking and
 * saving, so a slow save for one console does not hold up another. set and accept save a changed
 * copy and adopt it only on success. console_changed and confirmed_writes change the record first,
 * and that change stands even if the save fails.
 */
#include "services/protected_routes.h"

#include <algorithm>

#include "platform/log.h"
#include "schema/change_validity.h"
#include "schema/schema.h"
#include "store/clock.h"
#include "store/json_file.h"
#include "store/random.h"

namespace veldrin {
namespace {

constexpr std::size_t kMaxNoteChars = 200;

// A routing parameter the panel writes: the ones a protection can hold.
bool is_routing_path(std::string_view path) {
  const SchemaParam* param = param_by_path(path);
  return param != nullptr && param->section != kNamesSection && param->section != kStatusSection;
}

std::optional<ProtectionAlarm> alarm_from(const Json& item) {
  if (!item.is_object()) return std::nullopt;
  // Members that are missing or not strings read as empty text, and an alarm left without an id or
  // a routing path is dropped below.
  auto text = [&](const char* key) { return item.contains(key) && item[key].is_string() ? item[key].get<std::string>() : ""; };
  ProtectionAlarm alarm{text("id"), text("path"), item.value("was", Json()), item.value("now", Json()), text("at")};
  if (alarm.id.empty() || !is_routing_path(alarm.path)) return std::nullopt;
  return alarm;
}

Protection protection_from(const Json& file) {
  Protection protection;
  if (!file.is_object()) return protection;
  if (const auto paths = file.find("paths"); paths != file.end() && paths->is_array()) {
    for (const auto& path : *paths) {
      // A path that is not a routing parameter of the current schema is skipped on its own; the
      // others stay protected.
      if (path.is_string() && is_routing_path(path.get<std::string>())) protection.paths.push_back(path);
    }
  }
  if (file.contains("note") && file["note"].is_string()) protection.note = file["note"];
  protection.show_lock = file.value("showLock", false) == true;
  if (const auto alarms = file.find("alarms"); alarms != file.end() && alarms->is_array()) {
    for (const auto& item : *alarms) {
      if (auto alarm = alarm_from(item)) protection.alarms.push_back(std::move(*alarm));
    }
  }
  return protection;
}

// Counts the bytes that do not continue a character, which in UTF-8 have the form 10xxxxxx. "é" is
// C3 A9: C3 masked with C0 gives C0 and counts, A9 gives 80 and does not, so the result is 1.
std::size_t utf8_chars(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

}  // namespace

std::string protection_file_name(std::string_view mixer_id) { return "protected-" + std::string(mixer_id) + ".json"; }

Json alarm_json(const ProtectionAlarm& alarm) {
  return {{"id", alarm.id}, {"path", alarm.path}, {"was", alarm.was}, {"now", alarm.now}, {"at", alarm.at}};
}

Json protection_json(const Protection& protection) {
  Json alarms = Json::array();
  for (const auto& alarm : protection.alarms) alarms.push_back(alarm_json(alarm));
  return {{"paths", protection.paths},
          {"note", protection.note},
          {"showLock", protection.show_lock},
          {"alarms", std::move(alarms)}};
}

ProtectionStore::ProtectionStore(std::filesystem::path data_dir) : data_dir_(std::move(data_dir)) {}

// The table lock is released on return, before the caller locks the record. The shared pointer
// keeps the record alive even if remove() takes it out of the table in between.
std::shared_ptr<ProtectionStore::Record> ProtectionStore::record_of(const std::string& mixer_id) {
  std::lock_guard lock(table_lock_);
  auto& record = records_[mixer_id];
  if (!record) record = std::make_shared<Record>();
  return record;
}

// The caller holds the record's lock.
void ProtectionStore::load(const std::string& mixer_id, Record& record) {
  if (record.loaded) return;
  // Set before reading, so a missing or damaged file is not read and reported again at each call;
  // the protection then stays empty until it is set.
  record.loaded = true;
  if (auto file = read_json_file(data_dir_, protection_file_name(mixer_id))) {
    if (!file->is_object()) report_damaged_file(data_dir_, protection_file_name(mixer_id), "not a JSON object");
    record.protection = protection_from(*file);
  }
}

SystemResult<void> ProtectionStore::save(const std::string& mixer_id, const Protection& protection) {
  auto written = write_json_file(data_dir_, protection_file_name(mixer_id), protection_json(protection));
  if (!written) platform::log_save_failed(protection_file_name(mixer_id), written.error());
  return written;
}

bool ProtectionStore::is_protected(const Protection& protection, std::string_view path) const {
  // With the show lock on, the path list is not consulted, though it stays stored.
  if (protection.show_lock) return is_routing_path(path);
  return std::find(protection.paths.begin(), protection.paths.end(), path) != protection.paths.end();
}

Protection ProtectionStore::get(const std::string& mixer_id) {
  auto record = record_of(mixer_id);
  std::lock_guard lock(record->lock);
  load(mixer_id, *record);
  return record->protection;
}

// The input is checked in full before the record is touched, so a refused request changes nothing.
Result<Protection> ProtectionStore::set(const std::string& mixer_id, const Json& paths, std::string note,
                                        bool show_lock) {
  if (!paths.is_array()) return std::unexpected(api_error(ErrorKind::invalid, "bad_params", {{"list", "paths"}}));
  std::vector<std::string> chosen;
  for (const auto& path : paths) {
    if (!path.is_string() || !is_routing_path(path.get<std::string>())) {
      // The error names the offending path, or "paths" when the element is not a string and so has
      // no path to show.
      return std::unexpected(api_error(ErrorKind::invalid, "bad_params", {{"list", path.is_string() ? path : Json("paths")}}));
    }
    if (std::find(chosen.begin(), chosen.end(), path) == chosen.end()) chosen.push_back(path);
  }
  if (utf8_chars(note) > kMaxNoteChars) return std::unexpected(api_error(ErrorKind::invalid, "bad_params", {{"list", "note"}}));
  // Schema order makes the stored list independent of the order in the request.
  std::stable_sort(chosen.begin(), chosen.end(), [](const std::string& a, const std::string& b) { return schema_order_less(a, b); });

  auto record = record_of(mixer_id);
  std::lock_guard lock(record->lock);
  load(mixer_id, *record);
  Protection next = record->protection;
  next.paths = std::move(chosen);
  next.note = std::move(note);
  next.show_lock = show_lock;
  // Has to follow the assignments above, because is_protected reads the new paths and show lock
  // from next. Going from paths A, B to A alone drops an open alarm on B, unless the show lock is
  // on.
  std::erase_if(next.alarms, [&](const ProtectionAlarm& alarm) { return !is_protected(next, alarm.path); });
  if (auto saved = save(mixer_id, next); !saved) {
    return std::unexpected(api_error(ErrorKind::internal, "save_failed", {{"e", saved.error()}}));
  }
  record->protection = next;
  return next;
}

std::vector<std::string> ProtectionStore::protected_among(const std::string& mixer_id,
                                                          const std::vector<std::string>& paths) {
  auto record = record_of(mixer_id);
  std::lock_guard lock(record->lock);
  load(mixer_id, *record);
  std::vector<std::string> found;
  for (const auto& path : paths) {
    if (is_protected(record->protection, path)) found.push_back(path);
  }
  return found;
}

// A protected path has at most one alarm raised here, and it remembers the value from before the
// first change. Going 1 to 2 raises an alarm with was 1 and now 2; going on to 3 updates it to now
// 3 with was still 1; going back to 1 removes it. That last case returns nothing but sets changed,
// which tells it apart from a call that had no effect.
std::optional<ProtectionAlarm> ProtectionStore::console_changed(const std::string& mixer_id, const std::string& path,
                                                                const Json& was, const Json& now, bool& changed) {
  changed = false;
  auto record = record_of(mixer_id);
  std::lock_guard lock(record->lock);
  load(mixer_id, *record);
  Protection& protection = record->protection;
  if (!is_protected(protection, path)) return std::nullopt;
  auto open = std::find_if(protection.alarms.begin(), protection.alarms.end(),
                           [&](const ProtectionAlarm& alarm) { return alarm.path == path; });
  std::optional<ProtectionAlarm> raised;
  if (open != protection.alarms.end()) {
    // Compares with the alarm's own was, not the parameter, which holds just the latest step.
    if (open->was == now) {
      protection.alarms.erase(open);  // back at the protected value
    } else {
      open->now = now;
      open->at = iso_time(now_ms());
      raised = *open;
    }
  } else if (was != now && !was.is_null()) {
    raised = ProtectionAlarm{new_id(), path, was, now, iso_time(now_ms())};
    protection.alarms.push_back(*raised);
  } else {
    return std::nullopt;
  }
  changed = true;
  (void)save(mixer_id, protection);  // a failure is logged; the alarm still shows
  return raised;
}

// Closes the alarms on the written paths whatever value was written, since only the path of each
// write is compared. Returns whether an alarm was closed; if none was, the file is not written.
bool ProtectionStore::confirmed_writes(const std::string& mixer_id,
                                       const std::vector<std::pair<std::string, Json>>& writes) {
  auto record = record_of(mixer_id);
  std::lock_guard lock(record->lock);
  load(mixer_id, *record);
  auto& alarms = record->protection.alarms;
  auto before = alarms.size();
  std::erase_if(alarms, [&](const ProtectionAlarm& alarm) {
    return std::any_of(writes.begin(), writes.end(), [&](const auto& write) { return write.first == alarm.path; });
  });
  if (alarms.size() == before) return false;
  (void)save(mixer_id, record->protection);
  return true;
}

// Closes one alarm and leaves the path protected. If 1 to 3 was accepted, a later change reported
// as 3 to 4 raises a new alarm with was 3.
Result<Protection> ProtectionStore::accept(const std::string& mixer_id, const std::string& alarm_id) {
  auto record = record_of(mixer_id);
  std::lock_guard lock(record->lock);
  load(mixer_id, *record);
  Protection next = record->protection;
  auto before = next.alarms.size();
  std::erase_if(next.alarms, [&](const ProtectionAlarm& alarm) { return alarm.id == alarm_id; });
  if (next.alarms.size() == before) return std::unexpected(api_error(ErrorKind::not_found, "alarm_not_found"));
  if (auto saved = save(mixer_id, next); !saved) {
    return std::unexpected(api_error(ErrorKind::internal, "save_failed", {{"e", saved.error()}}));
  }
  record->protection = next;
  return next;
}

void ProtectionStore::remove(const std::string& mixer_id) {
  // Declared before lock, so it is destroyed after it: this may be the last reference, and the
  // mutex must outlive the lock holding it.
  std::shared_ptr<Record> record;
  {
    std::lock_guard lock(table_lock_);
    if (auto it = records_.find(mixer_id); it != records_.end()) {
      record = std::move(it->second);
      records_.erase(it);
    }
  }
  // Waits for a call that already holds the record's lock, so its save is finished before the file
  // is deleted. A console without a record has nothing to wait for and gets an empty lock.
  std::unique_lock lock = record ? std::unique_lock(record->lock) : std::unique_lock<std::mutex>();
  std::error_code ec;
  // With an error_code a file system error does not throw, and a file that was never written is no
  // error.
  std::filesystem::remove(data_dir_ / protection_file_name(mixer_id), ec);
}

}  // namespace veldrin

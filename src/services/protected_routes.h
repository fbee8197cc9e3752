#pragma once
// Routes the administrator protects on one console, so that nobody changes
// them by accident: single routing parameters, or every one of them while the
// show lock is on. A change the console makes itself to a protected value
// (at the desk, a scene recalled, another program) raises an alarm that stays
// until the administrator answers it or the value is back.
//
// "protected-{mixerId}.json" in the data directory: {"paths", "note",
// "showLock", "alarms"}. A console's file is read at its first use.
//
// Locks: the table lock guards the list of consoles; each console's record
// has a lock of its own for its state and its file. The table lock is never
// held while a console's lock is taken.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/api_error.h"
#include "core/json.h"
#include "core/system_error.h"

namespace veldrin {

struct ProtectionAlarm {
  std::string id;
  std::string path;
  Json was;         // the protected value
  Json now;         // what the console holds instead
  std::string at;   // ISO time of the (last) change
};

struct Protection {
  std::vector<std::string> paths;  // in schema order
  std::string note;
  bool show_lock = false;
  std::vector<ProtectionAlarm> alarms;
};

// "protected-{mixerId}.json"
std::string protection_file_name(std::string_view mixer_id);

// {"paths", "note", "showLock", "alarms": [{"id", "path", "was", "now", "at"}]}
Json protection_json(const Protection& protection);
Json alarm_json(const ProtectionAlarm& alarm);

class ProtectionStore {
 public:
  explicit ProtectionStore(std::filesystem::path data_dir);

  Protection get(const std::string& mixer_id);

  // Replaces the paths, note and show lock. Paths must be routing parameters
  // the panel writes (400 "bad_params" naming the first that is not); a file
  // that cannot be written is 500 "save_failed" {e} and nothing changes.
  // Alarms of paths no longer protected end.
  Result<Protection> set(const std::string& mixer_id, const Json& paths, std::string note, bool show_lock);

  // The protected paths among these, in their order.
  std::vector<std::string> protected_among(const std::string& mixer_id, const std::vector<std::string>& paths);

  // A change the console made that this program did not write. Returns the
  // alarm raised or moved on, or nothing (not protected, or the value is back
  // at the protected one, which ends the alarm). `changed` tells whether the
  // state changed at all.
  std::optional<ProtectionAlarm> console_changed(const std::string& mixer_id, const std::string& path, const Json& was,
                                                 const Json& now, bool& changed);

  // Values this program wrote and the console confirmed: an alarm whose
  // protected value came back ends, one whose value moved on takes the new
  // value as protected. Returns whether the state changed.
  bool confirmed_writes(const std::string& mixer_id, const std::vector<std::pair<std::string, Json>>& writes);

  // The administrator accepts the console's value: the alarm ends. 404
  // "alarm_not_found" when there is no such alarm.
  Result<Protection> accept(const std::string& mixer_id, const std::string& alarm_id);

  // The console is deleted: its record and file go.
  void remove(const std::string& mixer_id);

 private:
  struct Record {
    std::mutex lock;
    bool loaded = false;
    Protection protection;
  };
  std::shared_ptr<Record> record_of(const std::string& mixer_id);
  void load(const std::string& mixer_id, Record& record);
  // Writes the record's file; a failure is logged.
  SystemResult<void> save(const std::string& mixer_id, const Protection& protection);
  bool is_protected(const Protection& protection, std::string_view path) const;

  std::filesystem::path data_dir_;
  std::mutex table_lock_;
  std::map<std::string, std::shared_ptr<Record>, std::less<>> records_;
};

}  // namespace veldrin

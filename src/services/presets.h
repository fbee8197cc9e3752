#pragma once
// Stored presets: snapshots of part of the routing of one or more consoles,
// kept newest first in memory and in "presets.json".
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/api_error.h"
#include "core/json.h"

namespace veldrin {

inline constexpr const char* kPresetsFile = "presets.json";
inline constexpr std::size_t kMaxPresetParts = 32;
inline constexpr std::size_t kMaxPresetNameChars = 100;
inline constexpr std::size_t kMaxPresetNoteChars = 500;
inline constexpr std::size_t kMaxSourceIpChars = 253;
inline constexpr std::size_t kMaxSourceTextChars = 60;  // a source's label and name
inline constexpr const char* kDefaultPresetName = "Preset";

// The console a part was taken from.
struct PresetSource {
  std::string label;                  // at most 60 characters
  std::string ip;                     // at most 253 characters
  std::optional<std::uint16_t> port;  // 1 to 65535, or unknown
  std::string name;                   // the console's own name, at most 60 characters
};

struct PresetValue {
  std::string path;
  std::int64_t value = 0;
};

struct PresetPart {
  std::optional<PresetSource> source;  // unknown when absent
  std::vector<std::string> sections;   // schema section ids, each once, in the order given
  std::vector<PresetValue> values;     // in the order given
};

struct Preset {
  std::string id;
  std::string name;  // 1 to 100 characters
  std::string note;  // at most 500 characters
  Json created_at;   // iso_time text; an imported preset keeps the value it came with
  std::vector<PresetPart> parts;  // 1 to 32
};

// {"id", "name", "note", "createdAt", "parts": [{"source", "sections",
// "values"}]}, the form of the file and of the replies.
Json preset_json(const Preset& preset);

// Whether the key is one of the schema's display sections.
bool is_section_key(std::string_view key);

// A preset from outside JSON (a request, or an element of the older file
// form, whose "source", "sections" and "values" stand at the top level).
// Values that are no valid change are dropped. keep_id keeps a string "id";
// otherwise a new id is made.
// Error: invalid "bad_preset" (no object, not 1 to 32 parts, a part without
// an object "values").
Result<Preset> normalize_preset(const Json& preset, bool keep_id);

// A rename of a stored preset; absent members stay as they are.
struct PresetChange {
  std::optional<std::string> name;  // not blank, at most 100 characters
  std::optional<std::string> note;  // at most 500 characters
};

class PresetStore {
 public:
  // Start-up: reads "presets.json" (anything but an array gives no presets).
  // Elements without an array "parts" are converted (keeping their ids;
  // those that cannot be are dropped) and the file is rewritten at once.
  void load(const std::filesystem::path& data_dir);

  Json list() const;
  bool contains(std::string_view id) const;
  // The "values" {path: value} of the part at index of that preset, or
  // nothing.
  std::optional<Json> part_values(std::string_view id, std::size_t index) const;
  // The name of that preset, or nothing.
  std::optional<std::string> name_of(std::string_view id) const;

  // Each change saves the file under the store's lock. A failed save is
  // logged ("Nie można zapisać presets.json: e"), leaves the list as it was
  // and gives internal "save_failed" {e}.
  Result<void> add_front(const std::vector<Preset>& presets);
  // The changed preset in its JSON form, or nothing for an unknown id.
  Result<std::optional<Json>> update(std::string_view id, const PresetChange& change);
  // False for an unknown id.
  Result<bool> remove(std::string_view id);

 private:
  // A stored element in the form this program writes is read into a Preset.
  // Any other element that has a "parts" array (written by another version
  // of the program, or edited by hand) is kept as read, byte for byte, so
  // that members and values this version does not know survive its saves.
  using Entry = std::variant<Preset, Json>;

  static Json entry_json(const Entry& entry);
  static bool has_id(const Entry& entry, std::string_view id);
  Json list_locked() const;
  // Writes next and, once it is saved, makes it the list.
  Result<void> save_locked(std::vector<Entry> next);

  std::filesystem::path data_dir_;
  mutable std::mutex mutex_;
  std::vector<Entry> presets_;
};

}  // namespace veldrin

#pragma once
// Stored presets: snapshots of part of the routing of one or more consoles,
// kept newest first in memory and in "presets.json".
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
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

// Whether the key is one of the schema's display sections.
bool is_section_key(std::string_view key);

// The current form {"id", "name", "note", "createdAt", "parts"} of a preset,
// also of the older single-part form (whose "source", "sections" and
// "values" stand at the top level). Values that are no valid change are
// dropped. keep_id keeps a string "id"; otherwise a new id is made.
// Error: 400 "bad_preset" (no object, not 1 to 32 parts, a part without an
// object "values").
Result<Json> normalize_preset(const Json& preset, bool keep_id);

class PresetStore {
 public:
  // Start-up: reads "presets.json" (anything but an array gives no presets).
  // Elements without an array "parts" are converted (keeping their ids;
  // those that cannot be are dropped) and the file is rewritten at once.
  void load(const std::filesystem::path& data_dir);

  Json list() const;
  bool contains(std::string_view id) const;
  // The "values" of the part at index of that preset, or nothing.
  std::optional<Json> part_values(std::string_view id, std::size_t index) const;

  // Each change saves the file under the store's lock. A failed save is
  // logged ("Nie można zapisać presets.json: e"), leaves the list as it was
  // and gives 500 "save_failed" {e}.
  Result<void> add_front(const std::vector<Json>& presets);
  // The changed preset, or nothing for an unknown id.
  Result<std::optional<Json>> update(std::string_view id, const std::function<void(Json&)>& change);
  // False for an unknown id.
  Result<bool> remove(std::string_view id);

 private:
  // Writes next and, once it is saved, makes it the list.
  Result<void> save_locked(std::vector<Json> next);

  std::filesystem::path data_dir_;
  mutable std::mutex mutex_;
  std::vector<Json> presets_;
};

}  // namespace veldrin

/*
 * Rebuilds preset JSON into one bounded form and keeps the list in memory in step with its file.
 * Normalizing copies known members into new objects, so unknown ones do not survive it. Each store
 * change edits a copy of the list under the mutex, and the copy replaces the list only after the
 * file is written; readers take the same mutex and get copies. load comes first, as it sets the
 * directory that later saves write to. The store does not normalize what add_front and update hand
 * it.
 */
#include "server/presets.h"

#include <algorithm>

#include "platform/log.h"
#include "schema/change_validity.h"
#include "schema/schema.h"
#include "server/json_coercion.h"
#include "store/clock.h"
#include "store/json_file.h"
#include "store/random.h"

namespace veldrin {
namespace {

ApiError bad_preset() { return api_error(400, "bad_preset"); }

Json normalize_source(const Json* source) {
  if (source == nullptr || !source->is_object()) return nullptr;
  auto port = port_of(number_of(member(*source, "port")));
  Json out = Json::object();
  out["label"] = first_chars(text_of(member(*source, "label")), kMaxSourceTextChars);
  out["ip"] = first_chars(text_of(member(*source, "ip")), kMaxSourceIpChars);
  // A missing or invalid port is stored as null and does not reject the preset.
  out["port"] = port ? Json(*port) : Json(nullptr);
  out["name"] = first_chars(text_of(member(*source, "name")), kMaxSourceTextChars);
  return out;
}

Json normalize_sections(const Json* sections) {
  Json out = Json::array();
  if (sections == nullptr || !sections->is_array()) return out;
  for (const auto& s : *sections) {
    // Unknown keys and repeats are skipped and the first occurrence keeps its place: for known
    // keys a and b, [a, b, a] gives [a, b].
    if (s.is_string() && is_section_key(s.get<std::string>()) && std::find(out.begin(), out.end(), s) == out.end()) {
      out.push_back(s);
    }
  }
  return out;
}

Result<Json> normalize_part(const Json& part) {
  const Json* values = member(part, "values");
  if (values == nullptr || !values->is_object()) return std::unexpected(bad_preset());
  Json kept = Json::object();
  for (const auto& [path, value] : values->items()) {
    // A rejected value is dropped silently, so a part whose values all fail still passes, with an
    // empty object.
    if (auto n = valid_change_value(path, value)) kept[path] = *n;
  }
  Json out = Json::object();
  out["source"] = normalize_source(member(part, "source"));
  out["sections"] = normalize_sections(member(part, "sections"));
  out["values"] = std::move(kept);
  return out;
}

// A preset whose id is missing or not a string matches no lookup, though list() still returns it.
bool has_id(const Json& preset, std::string_view id) {
  const Json* own = member(preset, "id");
  return own != nullptr && own->is_string() && own->get_ref<const std::string&>() == id;
}

bool has_parts_array(const Json& preset) {
  const Json* parts = member(preset, "parts");
  return parts != nullptr && parts->is_array();
}

}  // namespace

bool is_section_key(std::string_view key) {
  const auto& sections = routing_schema().sections;
  return std::any_of(sections.begin(), sections.end(), [&](const SchemaSection& s) { return s.key == key; });
}

Result<Json> normalize_preset(const Json& preset, bool keep_id) {
  if (!preset.is_object()) return std::unexpected(bad_preset());
  // These point into the caller's preset, which spares copying the parts before they are checked.
  std::vector<const Json*> parts;
  if (has_parts_array(preset)) {
    const Json& list = preset["parts"];
    if (list.empty() || list.size() > kMaxPresetParts) return std::unexpected(bad_preset());
    for (const auto& part : list) parts.push_back(&part);
  } else {
    // In the older form the preset itself serves as its only part.
    parts.push_back(&preset);
  }
  Json out_parts = Json::array();
  for (const Json* part : parts) {
    auto normalized = normalize_part(*part);
    // One bad part rejects the whole preset; nothing is returned half converted.
    if (!normalized) return std::unexpected(normalized.error());
    out_parts.push_back(std::move(*normalized));
  }

  const Json* id = member(preset, "id");
  std::string name = text_of(member(preset, "name"));
  const Json* created = member(preset, "createdAt");
  Json out = Json::object();
  // Even with keep_id, a missing or non-string id is replaced by a new one.
  out["id"] = keep_id && id != nullptr && id->is_string() ? id->get<std::string>() : new_id();
  out["name"] = first_chars(name.empty() ? kDefaultPresetName : name, kMaxPresetNameChars);
  out["note"] = first_chars(text_of(member(preset, "note")), kMaxPresetNoteChars);
  // An existing createdAt is copied as it came, without a date check; the current time stands in
  // only when its text is empty.
  out["createdAt"] = created != nullptr && !text_of(created).empty() ? *created : Json(iso_time(now_ms()));
  out["parts"] = std::move(out_parts);
  return out;
}

void PresetStore::load(const std::filesystem::path& data_dir) {
  std::vector<Json> loaded;
  bool converted = false;
  auto file = read_json_file(data_dir, kPresetsFile);
  if (file && !file->is_array()) report_damaged_file(data_dir, kPresetsFile, kNotAnArray);
  if (file && file->is_array()) {
    std::size_t dropped = 0;
    for (const auto& element : *file) {
      // Elements that already have a parts array are taken unchecked, so readers cannot rely on
      // the shape of what is inside.
      if (has_parts_array(element)) {
        loaded.push_back(element);
        continue;
      }
      // Set before the outcome is known, so dropped elements also cause the rewrite and leave the
      // file.
      converted = true;
      if (auto normalized = normalize_preset(element, true)) {
        loaded.push_back(std::move(*normalized));
      } else {
        ++dropped;
      }
    }
    if (dropped > 0) report_damaged_file(data_dir, kPresetsFile, skipped_records_text(dropped, file->size()));
  }
  // Reading and converting need no lock; it covers the swap and the rewrite.
  std::lock_guard lock(mutex_);
  data_dir_ = data_dir;
  presets_ = std::move(loaded);
  // A failed rewrite is tried again with the next change.
  if (converted) (void)write_json_file(data_dir_, kPresetsFile, Json(presets_));
}

Json PresetStore::list() const {
  std::lock_guard lock(mutex_);
  return Json(presets_);
}

bool PresetStore::contains(std::string_view id) const {
  std::lock_guard lock(mutex_);
  return std::any_of(presets_.begin(), presets_.end(), [&](const Json& p) { return has_id(p, id); });
}

// Index counts from 0. The shape is checked again here because load keeps some elements as they
// were in the file.
std::optional<Json> PresetStore::part_values(std::string_view id, std::size_t index) const {
  std::lock_guard lock(mutex_);
  for (const auto& preset : presets_) {
    if (!has_id(preset, id)) continue;
    const Json* parts = member(preset, "parts");
    if (parts == nullptr || !parts->is_array() || index >= parts->size()) return std::nullopt;
    const Json* values = member((*parts)[index], "values");
    if (values == nullptr || !values->is_object()) return std::nullopt;
    return *values;
  }
  return std::nullopt;
}

// The new presets keep their own order: adding [A, B] to [C] gives [A, B, C]. Ids are not
// compared, and with a duplicate the lookups take the first match.
Result<void> PresetStore::add_front(const std::vector<Json>& presets) {
  std::lock_guard lock(mutex_);
  std::vector<Json> next = presets;
  next.insert(next.end(), presets_.begin(), presets_.end());
  return save_locked(std::move(next));
}

// The callback runs with the mutex held, so it must not call back into this store. It edits the
// copy, which leaves the list intact if it throws.
Result<std::optional<Json>> PresetStore::update(std::string_view id, const std::function<void(Json&)>& change) {
  std::lock_guard lock(mutex_);
  std::vector<Json> next = presets_;
  auto it = std::find_if(next.begin(), next.end(), [&](const Json& p) { return has_id(p, id); });
  if (it == next.end()) return std::nullopt;
  change(*it);
  // Copied before next is moved away, because a failed save destroys the vector the iterator
  // points into.
  Json changed = *it;
  if (auto saved = save_locked(std::move(next)); !saved) return std::unexpected(saved.error());
  return changed;
}

Result<bool> PresetStore::remove(std::string_view id) {
  std::lock_guard lock(mutex_);
  std::vector<Json> next = presets_;
  auto it = std::find_if(next.begin(), next.end(), [&](const Json& p) { return has_id(p, id); });
  // An unknown id returns before any write, leaving the file untouched.
  if (it == next.end()) return false;
  next.erase(it);
  if (auto saved = save_locked(std::move(next)); !saved) return std::unexpected(saved.error());
  return true;
}

// The caller must already hold mutex_; locking it again here would deadlock.
Result<void> PresetStore::save_locked(std::vector<Json> next) {
  if (auto written = write_json_file(data_dir_, kPresetsFile, Json(next)); !written) {
    platform::log_line("Nie można zapisać presets.json: " + written.error());
    return std::unexpected(api_error(500, "save_failed", {{"e", written.error()}}));
  }
  // Reached only after a successful write, so an early return above leaves the old list in place.
  presets_ = std::move(next);
  return {};
}

}  // namespace veldrin

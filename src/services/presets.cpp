/*
 * Turns preset JSON into typed Presets in two ways and keeps the list behind "presets.json".
 * normalize_preset repairs loosely formed input, while stored_preset accepts an element only if
 * writing it back gives the same text; an element with parts that it refuses stays in the list as
 * raw JSON. has_id and entry_json let the store's methods treat both forms alike. A change edits a
 * copy of the list and hands it to save_locked, which adopts it after the file is written, so a
 * failed save changes nothing in memory. load must run before any change, since it sets the
 * directory that saves go to.
 */
#include "services/presets.h"

#include <algorithm>

#include "core/try.h"
#include "platform/log.h"
#include "schema/change_validity.h"
#include "schema/schema.h"
#include "services/json_coercion.h"
#include "store/clock.h"
#include "store/json_file.h"
#include "store/random.h"

namespace veldrin {
namespace {

// Presets from outside (imported files, request bodies, the older file form)
// are read the way the browser's scripts read them: exported files travel
// between panels and versions and may be edited by hand, so a member of the
// wrong type counts as its text or as absent instead of refusing the preset.
// Only what leaves no preset at all is refused (not 1 to 32 parts, a part
// without "values"). A value that is no valid change is dropped on its own,
// so that the rest of the preset still applies; "createdAt" is kept as given,
// whatever its form, as the time the preset was first made.

ApiError bad_preset() { return api_error(ErrorKind::invalid, "bad_preset"); }

std::optional<PresetSource> normalize_source(const Json* source) {
  // A missing or malformed source counts as unknown rather than as an error, because a part is
  // usable without one.
  if (source == nullptr || !source->is_object()) return std::nullopt;
  return PresetSource{first_chars(text_of(member(*source, "label")), kMaxSourceTextChars),
                      first_chars(text_of(member(*source, "ip")), kMaxSourceIpChars),
                      port_of(number_of(member(*source, "port"))),
                      first_chars(text_of(member(*source, "name")), kMaxSourceTextChars)};
}

std::vector<std::string> normalize_sections(const Json* sections) {
  std::vector<std::string> out;
  if (sections == nullptr || !sections->is_array()) return out;
  for (const auto& s : *sections) {
    if (!s.is_string()) continue;
    const auto& key = s.get_ref<const std::string&>();
    // Keys the schema does not have are dropped, and a repeat is skipped: for two schema keys, a,
    // b, a gives a, b.
    if (is_section_key(key) && std::find(out.begin(), out.end(), key) == out.end()) out.push_back(key);
  }
  return out;
}

Result<PresetPart> normalize_part(const Json& part) {
  const Json* values = member(part, "values");
  if (values == nullptr || !values->is_object()) return std::unexpected(bad_preset());
  PresetPart out;
  for (const auto& [path, value] : values->items()) {
    // Skipping refused values can leave the list empty; such a part is still accepted, since only
    // a missing or non-object "values" is an error.
    if (auto n = valid_change_value(path, value)) out.values.push_back({path, *n});
  }
  out.source = normalize_source(member(part, "source"));
  out.sections = normalize_sections(member(part, "sections"));
  return out;
}

bool has_parts_array(const Json& preset) {
  const Json* parts = member(preset, "parts");
  return parts != nullptr && parts->is_array();
}

Json source_json(const std::optional<PresetSource>& source) {
  if (!source) return nullptr;
  Json out = Json::object();
  out["label"] = source->label;
  out["ip"] = source->ip;
  out["port"] = source->port ? Json(*source->port) : Json(nullptr);
  out["name"] = source->name;
  return out;
}

Json part_json(const PresetPart& part) {
  Json values = Json::object();
  for (const auto& v : part.values) values[v.path] = v.value;
  Json out = Json::object();
  out["source"] = source_json(part.source);
  out["sections"] = part.sections;
  out["values"] = std::move(values);
  return out;
}

// The typed reading of a stored element, when every member has the type this
// program writes; whether it is exactly that form is checked by the caller.
std::optional<PresetSource> stored_source(const Json& source) {
  const Json* label = member(source, "label");
  const Json* ip = member(source, "ip");
  const Json* port = member(source, "port");
  const Json* name = member(source, "name");
  // "port" has to be present but may be null, which stands for an unknown port.
  if (!label || !label->is_string() || !ip || !ip->is_string() || !name || !name->is_string() || !port) {
    return std::nullopt;
  }
  PresetSource out{label->get<std::string>(), ip->get<std::string>(), std::nullopt, name->get<std::string>()};
  // The range is checked on the 64-bit value before narrowing: 65616 would otherwise turn into
  // port 80. A 0 or 70000 is not null either, so it falls to the branch below and the source is
  // refused.
  if (port->is_number_unsigned() && port->get<std::uint64_t>() >= 1 && port->get<std::uint64_t>() <= 65535) {
    out.port = port->get<std::uint16_t>();
  } else if (!port->is_null()) {
    return std::nullopt;
  }
  return out;
}

std::optional<PresetPart> stored_part(const Json& part) {
  const Json* source = member(part, "source");
  const Json* sections = member(part, "sections");
  const Json* values = member(part, "values");
  if (!source || !sections || !sections->is_array() || !values || !values->is_object()) return std::nullopt;
  PresetPart out;
  // Null is the written form of an unknown source. A source that is there but unreadable refuses
  // the whole part, so that it is not mistaken for an unknown one.
  if (!source->is_null()) {
    out.source = stored_source(*source);
    if (!out.source) return std::nullopt;
  }
  for (const auto& s : *sections) {
    if (!s.is_string()) return std::nullopt;
    out.sections.push_back(s.get<std::string>());
  }
  for (const auto& [path, value] : values->items()) {
    if (!value.is_number_integer()) return std::nullopt;
    // 9223372036854775808 is one above INT64_MAX and would become negative as std::int64_t.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
      return std::nullopt;
    }
    out.values.push_back({path, value.get<std::int64_t>()});
  }
  return out;
}

// Gives nothing as soon as one member does not fit, and the caller then keeps the element as raw
// JSON. Nothing is repaired here, unlike in normalize_preset.
std::optional<Preset> stored_preset(const Json& element) {
  const Json* id = member(element, "id");
  const Json* name = member(element, "name");
  const Json* note = member(element, "note");
  const Json* created = member(element, "createdAt");
  if (!id || !id->is_string() || !name || !name->is_string() || !note || !note->is_string() || !created) {
    return std::nullopt;
  }
  Preset out{id->get<std::string>(), name->get<std::string>(), note->get<std::string>(), *created, {}};
  // Dereferenced without a check: the caller must have made sure with has_parts_array that "parts"
  // is an array.
  for (const auto& part : *member(element, "parts")) {
    auto read = stored_part(part);
    if (!read) return std::nullopt;
    out.parts.push_back(std::move(*read));
  }
  // The typed form has no room for members it does not know. An element with an extra "color"
  // reads without trouble up to here, but its text differs from the rebuilt one, so it is refused
  // and "color" is not lost at the next save.
  if (preset_json(out).dump() != element.dump()) return std::nullopt;  // other members, or another order
  return out;
}

}  // namespace

// stored_preset compares this output with the elements in the file. After a member is added or
// renamed here, elements saved earlier no longer match and are kept as raw JSON instead of being
// read into a Preset.
Json preset_json(const Preset& preset) {
  Json parts = Json::array();
  for (const auto& part : preset.parts) parts.push_back(part_json(part));
  Json out = Json::object();
  out["id"] = preset.id;
  out["name"] = preset.name;
  out["note"] = preset.note;
  out["createdAt"] = preset.created_at;
  out["parts"] = std::move(parts);
  return out;
}

bool is_section_key(std::string_view key) {
  const auto& sections = routing_schema().sections;
  return std::any_of(sections.begin(), sections.end(), [&](const SchemaSection& s) { return s.key == key; });
}

Result<Preset> normalize_preset(const Json& preset, bool keep_id) {
  if (!preset.is_object()) return std::unexpected(bad_preset());
  std::vector<const Json*> parts;
  if (has_parts_array(preset)) {
    // Indexing a const object by a missing key is undefined, so this relies on has_parts_array
    // just above.
    const Json& list = preset["parts"];
    if (list.empty() || list.size() > kMaxPresetParts) return std::unexpected(bad_preset());
    for (const auto& part : list) parts.push_back(&part);
  } else {
    // The preset stands in as its own single part, because the older form has "values" at the top
    // level. A "parts" that is not an array also ends up here, and the preset is then refused
    // unless it has top-level "values".
    parts.push_back(&preset);
  }
  Preset out;
  for (const Json* part : parts) {
    auto normalized = normalize_part(*part);
    // One bad part refuses the whole preset; the parts already read are discarded.
    RETURN_IF_ERROR(normalized);
    out.parts.push_back(std::move(*normalized));
  }

  const Json* id = member(preset, "id");
  std::string name = text_of(member(preset, "name"));
  const Json* created = member(preset, "createdAt");
  out.id = keep_id && id != nullptr && id->is_string() ? id->get<std::string>() : new_id();
  out.name = first_chars(name.empty() ? kDefaultPresetName : name, kMaxPresetNameChars);
  out.note = first_chars(text_of(member(preset, "note")), kMaxPresetNoteChars);
  // The given value is copied as it is, not as its text, and the current time is used only when it
  // has no text.
  out.created_at = created != nullptr && !text_of(created).empty() ? *created : Json(iso_time(now_ms()));
  return out;
}

namespace {

// The pointer leads into element and is good only while that element is neither changed nor
// destroyed.
const std::string* id_of(const Json& element) {
  const Json* id = member(element, "id");
  return id != nullptr && id->is_string() ? id->get_ptr<const std::string*>() : nullptr;
}

}  // namespace

// Reads and converts without the lock, then installs the result under it. A missing file gives an
// empty list.
void PresetStore::load(const std::filesystem::path& data_dir) {
  std::vector<Entry> loaded;
  bool converted = false;
  auto file = read_json_file(data_dir, kPresetsFile);
  if (file && !file->is_array()) report_damaged_file(data_dir, kPresetsFile, kNotAnArray);
  if (file && file->is_array()) {
    std::size_t dropped = 0;
    for (const auto& element : *file) {
      if (has_parts_array(element)) {
        if (auto preset = stored_preset(element)) {
          loaded.emplace_back(std::move(*preset));
        } else {
          // Kept as raw JSON, so neither converted nor counted as dropped.
          loaded.emplace_back(element);
        }
        continue;
      }
      // Set even when the conversion below fails, so the rewrite also happens if the older
      // elements were all dropped.
      converted = true;
      if (auto normalized = normalize_preset(element, true)) {
        loaded.emplace_back(std::move(*normalized));
      } else {
        ++dropped;
      }
    }
    // Reported before the rewrite below, while the file still contains the dropped elements.
    if (dropped > 0) report_damaged_file(data_dir, kPresetsFile, skipped_records_text(dropped, file->size()));
  }
  std::lock_guard lock(mutex_);
  data_dir_ = data_dir;
  presets_ = std::move(loaded);
  // A failed rewrite is tried again with the next change.
  if (converted) (void)write_json_file(data_dir_, kPresetsFile, list_locked());
}

Json PresetStore::list() const {
  std::lock_guard lock(mutex_);
  return list_locked();
}

// The caller holds mutex_, as list() and load() do; locking it again here would be undefined,
// since std::mutex is not recursive.
Json PresetStore::list_locked() const {
  Json out = Json::array();
  for (const auto& entry : presets_) out.push_back(entry_json(entry));
  return out;
}

Json PresetStore::entry_json(const Entry& entry) {
  if (const auto* preset = std::get_if<Preset>(&entry)) return preset_json(*preset);
  return std::get<Json>(entry);
}

bool PresetStore::has_id(const Entry& entry, std::string_view id) {
  if (const auto* preset = std::get_if<Preset>(&entry)) return preset->id == id;
  // A raw element without a string "id" matches no id: it is listed and saved, but cannot be
  // looked up, changed or removed.
  const std::string* own = id_of(std::get<Json>(entry));
  return own != nullptr && *own == id;
}

bool PresetStore::contains(std::string_view id) const {
  std::lock_guard lock(mutex_);
  return std::any_of(presets_.begin(), presets_.end(), [&](const Entry& e) { return has_id(e, id); });
}

std::optional<std::string> PresetStore::name_of(std::string_view id) const {
  std::lock_guard lock(mutex_);
  for (const auto& entry : presets_) {
    if (!has_id(entry, id)) continue;
    if (const auto* preset = std::get_if<Preset>(&entry)) return preset->name;
    const Json* name = member(std::get<Json>(entry), "name");
    // A raw element without a usable name gives an empty string, so that nothing still means an
    // unknown id.
    return name != nullptr && name->is_string() ? name->get<std::string>() : "";
  }
  return std::nullopt;
}

std::optional<Json> PresetStore::part_values(std::string_view id, std::size_t index) const {
  std::lock_guard lock(mutex_);
  for (const auto& entry : presets_) {
    if (!has_id(entry, id)) continue;
    if (const auto* preset = std::get_if<Preset>(&entry)) {
      if (index >= preset->parts.size()) return std::nullopt;
      return part_json(preset->parts[index])["values"];
    }
    const Json* parts = member(std::get<Json>(entry), "parts");
    // Raw elements are known only to have had a "parts" array when loaded, so the types further in
    // are checked at each lookup.
    if (parts == nullptr || !parts->is_array() || index >= parts->size()) return std::nullopt;
    const Json* values = member((*parts)[index], "values");
    if (values == nullptr || !values->is_object()) return std::nullopt;
    return *values;
  }
  return std::nullopt;
}

Result<void> PresetStore::add_front(const std::vector<Preset>& presets) {
  std::lock_guard lock(mutex_);
  // The new presets keep their own order ahead of the old ones: adding C, D to A, B gives C, D, A,
  // B.
  std::vector<Entry> next(presets.begin(), presets.end());
  next.insert(next.end(), presets_.begin(), presets_.end());
  return save_locked(std::move(next));
}

Result<std::optional<Json>> PresetStore::update(std::string_view id, const PresetChange& change) {
  std::lock_guard lock(mutex_);
  std::vector<Entry> next = presets_;
  auto it = std::find_if(next.begin(), next.end(), [&](const Entry& e) { return has_id(e, id); });
  // Returns before save_locked, so an unknown id causes no file write.
  if (it == next.end()) return std::nullopt;
  if (auto* preset = std::get_if<Preset>(&*it)) {
    if (change.name) preset->name = *change.name;
    if (change.note) preset->note = *change.note;
  } else {
    // Edited in place, so members this program does not know stay in the element.
    Json& kept = std::get<Json>(*it);
    if (change.name) kept["name"] = *change.name;
    if (change.note) kept["note"] = *change.note;
  }
  // Taken before next is moved away, because it points into next.
  Json changed = entry_json(*it);
  RETURN_IF_ERROR(save_locked(std::move(next)));
  return changed;
}

Result<bool> PresetStore::remove(std::string_view id) {
  std::lock_guard lock(mutex_);
  std::vector<Entry> next = presets_;
  auto it = std::find_if(next.begin(), next.end(), [&](const Entry& e) { return has_id(e, id); });
  if (it == next.end()) return false;
  next.erase(it);
  RETURN_IF_ERROR(save_locked(std::move(next)));
  return true;
}

// The caller holds mutex_ during the file write. Saves therefore reach the file in the order of
// their changes, each built on the one before, while readers wait.
Result<void> PresetStore::save_locked(std::vector<Entry> next) {
  Json file = Json::array();
  for (const auto& entry : next) file.push_back(entry_json(entry));
  if (auto written = write_json_file(data_dir_, kPresetsFile, file); !written) {
    platform::log_save_failed(kPresetsFile, written.error());
    return std::unexpected(api_error(ErrorKind::internal, "save_failed", {{"e", written.error()}}));
  }
  presets_ = std::move(next);
  return {};
}

}  // namespace veldrin

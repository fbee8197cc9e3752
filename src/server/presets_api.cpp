#include "server/presets_api.h"

#include <algorithm>

#include "core/try.h"
#include "http/text.h"
#include "schema/change_validity.h"
#include "schema/schema.h"
#include "services/json_coercion.h"
#include "server/reply.h"
#include "store/clock.h"
#include "store/random.h"

namespace veldrin {
namespace {

void publish_presets_changed(AppState& state) { broadcast_event(*state.events, {{"type", "presets"}}); }

// The part of one console: those of its current values of the chosen
// sections that may be written back, in schema order, and where they came
// from. read_any tells whether the console had any value there at all.
PresetPart preset_part(const MixerEntry& mixer, const std::vector<std::string>& sections, bool& read_any) {
  Json current = mixer.connection->current_values();
  PresetPart part;
  read_any = false;
  for (const auto& param : schema_params()) {
    if (std::find(sections.begin(), sections.end(), param.section) == sections.end()) continue;
    auto it = current.find(param.path);
    if (it == current.end() || it->is_null()) continue;
    read_any = true;
    if (auto value = valid_change_value(param.path, *it)) part.values.push_back({param.path, *value});
  }
  auto info = mixer.connection->console_info();
  part.source = PresetSource{first_chars(mixer.label(), kMaxSourceTextChars), first_chars(mixer.ip, kMaxSourceIpChars),
                             mixer.port != 0 ? std::optional<std::uint16_t>(mixer.port) : std::nullopt,
                             first_chars(info ? info->name : "", kMaxSourceTextChars)};
  part.sections = sections;
  return part;
}

}  // namespace

Result<Response> list_presets(RouteCall& call) { return json_reply(200, call.state.presets.list()); }

Result<Response> create_preset(RouteCall& call) {
  AppState& state = call.state;
  const auto& body = call.body();
  RETURN_IF_ERROR(body);

  std::vector<std::string> ids;
  if (const Json* list = member(*body, "mixerIds"); list != nullptr && list->is_array()) {
    for (const auto& id : *list) ids.push_back(text_of(&id));
  } else {
    ids.push_back(text_of(member(*body, "mixerId")));
  }
  std::vector<MixerHandle> mixers;
  for (const auto& id : ids) {
    auto mixer = state.mixers.find(id);
    if (!mixer) return std::unexpected(api_error(ErrorKind::not_found, "mixer_not_found"));
    mixers.push_back(std::move(mixer));
  }
  if (mixers.empty()) return std::unexpected(api_error(ErrorKind::not_found, "mixer_not_found"));

  std::vector<std::string> sections;  // each once, in the order given
  if (const Json* given = member(*body, "sections"); given != nullptr && given->is_array()) {
    for (const auto& s : *given) {
      if (!s.is_string()) continue;
      const auto& key = s.get_ref<const std::string&>();
      if (is_section_key(key) && std::find(sections.begin(), sections.end(), key) == sections.end()) {
        sections.push_back(key);
      }
    }
  }
  if (sections.empty()) return std::unexpected(api_error(ErrorKind::invalid, "no_sections"));
  if (trim_unicode_space(text_of(member(*body, "name"))).empty()) {
    return std::unexpected(api_error(ErrorKind::invalid, "preset_name_required"));
  }

  Preset preset;
  std::string unscanned;
  for (const auto& mixer : mixers) {
    bool read_any = false;
    preset.parts.push_back(preset_part(*mixer, sections, read_any));
    if (!read_any) {
      std::string label = mixer->label();
      unscanned += (unscanned.empty() ? "" : ", ") + (label.empty() ? mixer->ip : label);
    }
  }
  if (!unscanned.empty()) return std::unexpected(api_error(ErrorKind::conflict, "no_routing", {{"list", unscanned}}));
  if (preset.parts.size() > kMaxPresetParts) return std::unexpected(api_error(ErrorKind::invalid, "bad_preset"));

  preset.id = new_id();
  preset.name = first_chars(text_of(member(*body, "name")), kMaxPresetNameChars);
  preset.note = first_chars(text_of(member(*body, "note")), kMaxPresetNoteChars);
  preset.created_at = iso_time(now_ms());
  RETURN_IF_ERROR(state.presets.add_front({preset}));
  publish_presets_changed(state);
  return json_reply(201, preset_json(preset));
}

// All or nothing: the first item that is no valid preset ends the request.
Result<Response> import_presets(RouteCall& call) {
  AppState& state = call.state;
  const auto& body = call.body();
  RETURN_IF_ERROR(body);
  std::vector<Json> items = body->is_array() ? body->get<std::vector<Json>>() : std::vector<Json>{*body};
  std::vector<Preset> imported;
  for (const auto& item : items) {
    auto preset = normalize_preset(item, false);
    RETURN_IF_ERROR(preset);
    imported.push_back(std::move(*preset));
  }
  RETURN_IF_ERROR(state.presets.add_front(imported));
  publish_presets_changed(state);
  Json reply = Json::array();
  for (const auto& preset : imported) reply.push_back(preset_json(preset));
  return json_reply(201, reply);
}

Result<Response> change_preset(RouteCall& call) {
  AppState& state = call.state;
  std::string_view id = call.id;
  if (!state.presets.contains(id)) return std::unexpected(api_error(ErrorKind::not_found, "preset_not_found"));
  const auto& body = call.body();
  RETURN_IF_ERROR(body);
  // Only strings count; a blank name keeps the old one, a name is kept as
  // sent (untrimmed), an empty note clears the note.
  PresetChange change;
  const Json* name = member(*body, "name");
  const Json* note = member(*body, "note");
  if (name != nullptr && name->is_string() && !trim_unicode_space(name->get_ref<const std::string&>()).empty()) {
    change.name = first_chars(name->get_ref<const std::string&>(), kMaxPresetNameChars);
  }
  if (note != nullptr && note->is_string()) {
    change.note = first_chars(note->get_ref<const std::string&>(), kMaxPresetNoteChars);
  }
  auto changed = state.presets.update(id, change);
  RETURN_IF_ERROR(changed);
  if (!*changed) return std::unexpected(api_error(ErrorKind::not_found, "preset_not_found"));
  publish_presets_changed(state);
  return json_reply(200, **changed);
}

Result<Response> delete_preset(RouteCall& call) {
  AppState& state = call.state;
  std::string_view id = call.id;
  if (!state.presets.contains(id)) return std::unexpected(api_error(ErrorKind::not_found, "preset_not_found"));
  auto removed = state.presets.remove(id);
  RETURN_IF_ERROR(removed);
  if (!*removed) return std::unexpected(api_error(ErrorKind::not_found, "preset_not_found"));
  publish_presets_changed(state);
  return json_reply(200, {{"ok", true}});
}

}  // namespace veldrin

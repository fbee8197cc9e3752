#include "scene_file/scene_render.h"

#include <optional>
#include <string_view>
#include <unordered_map>

#include "scene_file/quoted_name.h"
#include "scene_file/scene_line.h"
#include "scene_file/scene_nodes.h"
#include "scene_file/scene_parse.h"
#include "schema/schema.h"

namespace veldrin {
namespace {

// The firmware version the files are written for.
constexpr std::string_view kVersionTag = "#4.0#";

// A scene starts with its name, note, nine safe flags and a one; a preset
// with its position, name, type, sixteen flags and a one.
std::string header_line(const std::string& name, const std::string& note, SceneForm form) {
  std::string line(kVersionTag);
  if (form == SceneForm::scene_snippet) return line + " " + quote_name(name) + " " + quote_name(note) + " %000000000 1";
  return line + " 0 " + quote_name(name) + " 0 %0000000000000000 1";
}

const NodeSlot* slot_of_path(const std::string& path) {
  static const std::unordered_map<std::string, const NodeSlot*> index = [] {
    std::unordered_map<std::string, const NodeSlot*> built;
    for (const SceneNode& node : scene_nodes()) {
      for (const NodeSlot& slot : node.slots) {
        if (!slot.path.empty()) built.emplace(slot.path, &slot);
      }
    }
    return built;
  }();
  auto found = index.find(path);
  return found == index.end() ? nullptr : found->second;
}

// The kept values of a node's line: one per kept slot (the optional ones may
// be missing from the end), then what the console wrote after the slots.
bool kept_values_fit(const SceneNode& node, const Json& kept) {
  if (!kept.is_array() || kept.size() < node.required_kept_count()) return false;
  if (kept.empty() && node.required() == node.slots.size()) return false;
  std::size_t k = 0;
  for (const NodeSlot& slot : node.slots) {
    if (k == kept.size()) return true;
    if (is_kept_slot(slot.kind) && !slot_value_fits(slot, kept[k++])) return false;
  }
  for (; k < kept.size(); ++k) {
    if (!kept[k].is_string() || !is_trailing_value(kept[k].get_ref<const std::string&>())) return false;
  }
  return true;
}

std::string check_given(const SceneSource& given) {
  std::string bad;
  auto note = [&](const std::string& what) { bad += (bad.empty() ? "" : ", ") + what; };
  if (!given.values.is_object()) return "values";
  if (!given.extra.is_object()) return "extra";
  for (const auto& [path, value] : given.values.items()) {
    if (param_by_path(path) == nullptr) {
      note(path);
    } else if (const NodeSlot* slot = slot_of_path(path); slot != nullptr && !slot_value_fits(*slot, value)) {
      note(path);
    }
  }
  for (const auto& [node_text, kept] : given.extra.items()) {
    const SceneNode* node = scene_node(node_text);
    if (node == nullptr || !kept_values_fit(*node, kept)) note(node_text);
  }
  return bad;
}

class LineWriter {
 public:
  LineWriter(const SceneSource& given, const SceneSource& console) : given_(given), console_(console) {}

  // The node's values, or nothing when the line is not written; sets
  // `defaulted` when a kept value is a default and `missing` when a value
  // that cannot default is unknown.
  std::optional<std::vector<Json>> values_of(const SceneNode& node, bool& defaulted, bool& missing) const {
    const Json* kept = kept_of(node);
    std::vector<Json> values;
    std::size_t k = 0;
    for (const NodeSlot& slot : node.slots) {
      if (is_kept_slot(slot.kind)) {
        if (kept != nullptr && k == kept->size()) break;  // a line read without its optional values
        if (kept != nullptr) {
          values.push_back((*kept)[k++]);
        } else if (slot.kind == SlotKind::extra_name) {
          return std::nullopt;  // a main bus line needs its name
        } else {
          defaulted = true;
          values.emplace_back(std::string(default_text(slot.kind)));
        }
        continue;
      }
      if (auto value = value_of(slot)) {
        values.push_back(*value);
      } else if (slot.kind == SlotKind::name && node.form == NodeForm::channel) {
        defaulted = true;
        values.emplace_back("");
      } else if (slot.kind == SlotKind::name) {
        return std::nullopt;  // a bus or matrix line only with its name
      } else {
        missing = true;
        return std::nullopt;
      }
    }
    if (kept != nullptr) values.insert(values.end(), kept->begin() + static_cast<std::ptrdiff_t>(k), kept->end());
    return values;
  }

 private:
  std::optional<Json> value_of(const NodeSlot& slot) const {
    for (const SceneSource* source : {&given_, &console_}) {
      if (!source->values.is_object()) continue;
      auto found = source->values.find(slot.path);
      if (found != source->values.end() && slot_value_fits(slot, *found)) return *found;
    }
    return std::nullopt;
  }

  const Json* kept_of(const SceneNode& node) const {
    for (const SceneSource* source : {&given_, &console_}) {
      if (!source->extra.is_object()) continue;
      auto found = source->extra.find(node.node);
      if (found != source->extra.end() && kept_values_fit(node, *found)) return &*found;
    }
    return nullptr;
  }

  const SceneSource& given_;
  const SceneSource& console_;
};

}  // namespace

Result<RenderedScene> render_scene(const SceneTitle& title, SceneForm form, const SceneSource& given,
                                   const SceneSource& console) {
  if (auto bad = check_given(given); !bad.empty()) {
    return std::unexpected(api_error(ErrorKind::invalid, "bad_params", {{"list", bad}}));
  }
  const std::string header = header_line(title.name, title.note, form);
  if (header.size() > kMaxSceneLineBytes) {
    const bool name_alone_fits = header_line(title.name, "", form).size() <= kMaxSceneLineBytes;
    return std::unexpected(api_error(ErrorKind::invalid, "bad_params", {{"list", name_alone_fits ? "note" : "name"}}));
  }
  RenderedScene scene;
  scene.text = header + "\n";
  LineWriter writer(given, console);
  for (const SceneNode& node : scene_nodes()) {
    if (form == SceneForm::routing_preset && node.form != NodeForm::routing) continue;
    bool defaulted = false, missing = false;
    auto values = writer.values_of(node, defaulted, missing);
    if (missing) scene.left_out.push_back(node.node);
    if (!values) continue;
    std::string line = write_node_line(node, *values);
    if (line.size() > kMaxSceneLineBytes) {
      return std::unexpected(api_error(ErrorKind::invalid, "bad_params", {{"list", node.node}}));
    }
    if (defaulted) scene.defaults.push_back(node.node);
    scene.text += line + "\n";
  }
  return scene;
}

}  // namespace veldrin

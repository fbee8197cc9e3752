#include "scene_file/scene_parse.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "platform/utf8.h"
#include "scene_file/quoted_name.h"
#include "scene_file/scene_line.h"
#include "scene_file/scene_nodes.h"
#include "schema/schema.h"

namespace veldrin {
namespace {

struct TakenLine {
  std::size_t line;
  std::vector<Json> values;
};

bool is_text(std::string_view text) {
  if (!platform::is_valid_utf8(text)) return false;
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\n' && c != '\r' && c != '\t') || u == 0x7f) return false;
  }
  return true;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

struct Header {
  std::optional<std::string> name;
  std::optional<std::string> note;
};

// "#4.0# "name" "note" ..." (a scene) or "#4.0# 0 "name" ..." (a preset):
// the name and a scene's note; both missing when the header holds no name.
std::expected<Header, std::string_view> read_header(std::string_view line) {
  auto close = line.find('#', 1);
  if (close == std::string_view::npos) return std::unexpected("bad_header");
  auto skip_blanks = [&](std::size_t pos) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    return pos;
  };
  std::size_t pos = skip_blanks(close + 1);
  if (pos >= line.size()) return Header{};
  const bool preset = line[pos] >= '0' && line[pos] <= '9';
  if (preset) {
    while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') ++pos;
    pos = skip_blanks(pos);
  }
  Header header;
  header.name = read_quoted_name(line, pos);
  if (!header.name) return std::unexpected("bad_header");
  if (preset) return header;
  pos = skip_blanks(pos);
  if (pos < line.size() && line[pos] == '"') {
    header.note = read_quoted_name(line, pos);
    if (!header.note) return std::unexpected("bad_header");
  }
  return header;
}

void take_values(ParsedScene& scene, const std::map<const SceneNode*, TakenLine>& taken) {
  std::unordered_map<std::string, Json> by_path;
  for (const SceneNode& node : scene_nodes()) {
    auto found = taken.find(&node);
    if (found == taken.end()) continue;
    Json kept = Json::array();
    const auto& values = found->second.values;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i < node.slots.size() && node.is_schema_slot(i)) {
        by_path[node.slots[i].path] = values[i];
      } else {
        kept.push_back(values[i]);
      }
    }
    if (!kept.empty() || node.required() < node.slots.size()) scene.extra[node.node] = std::move(kept);
  }
  for (const SchemaParam& param : schema_params()) {
    if (auto value = by_path.find(param.path); value != by_path.end()) scene.values[param.path] = value->second;
  }
}

}  // namespace

Result<ParsedScene> parse_scene(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (!is_text(text)) return std::unexpected(api_error(ErrorKind::invalid, "scene_not_text"));
  auto lines = split_lines(text);
  ParsedScene scene;
  std::map<const SceneNode*, TakenLine> taken;
  bool any = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    const std::size_t number = i + 1;
    auto skip = [&](std::string_view reason) { scene.skipped.push_back({number, std::string(reason)}); };
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    any = true;
    if (line.size() > kMaxSceneLineBytes) {
      skip("too_long");
    } else if (number == 1 && line.starts_with('#')) {
      if (auto header = read_header(line)) {
        scene.name = std::move(header->name);
        scene.note = std::move(header->note);
      } else {
        skip(header.error());
      }
    } else if (line.starts_with('#')) {
      skip("bad_line");
    } else if (!line.starts_with('/')) {
      skip("not_routing");  // consoles write a few lines such as "-prefs/..."
    } else {
      auto space = line.find(' ');
      const SceneNode* node = scene_node(line.substr(0, space));
      if (node == nullptr) {
        skip("not_routing");
      } else if (space == std::string_view::npos) {
        skip(kValueCount);
      } else if (auto values = read_node_values(*node, line.substr(space + 1)); !values) {
        skip(values.error());
      } else {
        auto [earlier, fresh] = taken.try_emplace(node, TakenLine{number, {}});
        if (!fresh) scene.skipped.push_back({earlier->second.line, "duplicate"});
        earlier->second = TakenLine{number, std::move(*values)};
      }
    }
  }
  if (!any) return std::unexpected(api_error(ErrorKind::invalid, "scene_empty"));
  std::stable_sort(scene.skipped.begin(), scene.skipped.end(),
                   [](const SkippedLine& a, const SkippedLine& b) { return a.line < b.line; });
  take_values(scene, taken);
  return scene;
}

Json parsed_scene_json(const ParsedScene& scene) {
  Json skipped = Json::array();
  for (const auto& line : scene.skipped) skipped.push_back({{"line", line.line}, {"reason", line.reason}});
  return {{"name", scene.name ? Json(*scene.name) : Json(nullptr)},
          {"note", scene.note ? Json(*scene.note) : Json(nullptr)},
          {"values", scene.values},
          {"extra", scene.extra},
          {"skipped", std::move(skipped)}};
}

}  // namespace veldrin

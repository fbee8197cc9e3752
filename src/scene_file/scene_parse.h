#pragma once
// Reads the routing out of a scene or routing-preset file: a header line
// ("#version#" and the quoted name), then one console node per line. Lines
// for nodes the routing schema does not cover are skipped, as is every line
// that cannot be read whole; nothing of a skipped line is taken.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/api_error.h"
#include "core/json.h"

namespace veldrin {

inline constexpr std::size_t kMaxSceneLineBytes = 4096;

struct SkippedLine {
  std::size_t line;    // counted from 1
  std::string reason;  // "not_routing", "too_long", "bad_value", "value_count", "bad_quotes",
                       // "duplicate" (a later line of the node counts), "bad_line", "bad_header"
};

struct ParsedScene {
  std::optional<std::string> name;   // the header's name
  Json values = Json::object();      // schema path -> integer or name, in schema order
  Json extra = Json::object();       // node -> [the values the schema does not model]
  std::vector<SkippedLine> skipped;  // in line order
};

// The file's routing, or invalid "scene_not_text" (not UTF-8 text, control
// characters) or "scene_empty" (no line with anything on it). Windows line
// ends and a missing final line end are accepted.
Result<ParsedScene> parse_scene(std::string_view text);

// {"name", "values", "extra", "skipped": [{"line", "reason"}]}.
Json parsed_scene_json(const ParsedScene& scene);

}  // namespace veldrin

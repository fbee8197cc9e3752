#pragma once
// Reads the routing out of a scene or routing-preset file: a header line,
// then one console node per line. A scene's header is
// `#4.0# "name" "note" %000000000 1`, a preset's `#4.0# 0 "name" 0 %0... 1`
// (position, name, type, flags). Lines for nodes the routing schema does not
// cover are skipped, as is every line that cannot be read whole; nothing of
// a skipped line is taken.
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
                       // "duplicate" (a later line of the node counts), "bad_line" (a "#" line
                       // after the first), "bad_header"
};

struct ParsedScene {
  std::optional<std::string> name;   // the header's name
  std::optional<std::string> note;   // a scene header's note
  Json values = Json::object();      // schema path -> integer or name, in schema order
  // node -> [the values the schema does not model]; an empty list for an
  // output written without its polarity.
  Json extra = Json::object();
  std::vector<SkippedLine> skipped;  // in line order
};

// The file's routing, or invalid "scene_not_text" (not UTF-8 text, control
// characters) or "scene_empty" (no line with anything on it). Windows line
// ends and a missing final line end are accepted.
Result<ParsedScene> parse_scene(std::string_view text);

// {"name", "note", "values", "extra", "skipped": [{"line", "reason"}]}.
Json parsed_scene_json(const ParsedScene& scene);

}  // namespace veldrin

#pragma once
// Strict JSON parsing with a nesting limit.
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace veldrin {

// Nesting deeper than this is a parse error.
inline constexpr int kJsonMaxDepth = 128;

struct JsonParse {
  std::optional<Json> value;
  std::string error;  // the parser's message, naming line and column, when value is empty
};

// One JSON value, white space around it allowed, strings valid UTF-8.
JsonParse parse_json_text(std::string_view text);

}  // namespace veldrin

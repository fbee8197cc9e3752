#include "store/json_parse.h"

namespace veldrin {
namespace {

// The parser itself has no depth limit, so nesting is counted first; the
// message has the same shape as the parser's own.
std::optional<std::string> depth_error(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  std::size_t line = 1, column = 0;
  for (char c : text) {
    ++column;
    if (c == '\n') {
      ++line;
      column = 0;
    }
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kJsonMaxDepth) {
        return "parse error at line " + std::to_string(line) + ", column " + std::to_string(column) +
               ": nesting deeper than " + std::to_string(kJsonMaxDepth) + " levels";
      }
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return std::nullopt;
}

}  // namespace

JsonParse parse_json_text(std::string_view text) {
  if (auto err = depth_error(text)) return {std::nullopt, *err};
  try {
    return {Json::parse(text.begin(), text.end()), {}};
  } catch (const Json::exception& e) {  // parse errors, and out_of_range for numbers like 1e400
    return {std::nullopt, e.what()};
  }
}

}  // namespace veldrin

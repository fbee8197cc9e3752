#pragma once
// Names in scene files stand in double quotes. Inside the quotes a backslash
// escapes: \" is a quote, \\ a backslash, and \xHH (two hex digits) one
// control character (U+0000-U+001F, U+007F). Every other character, non-ASCII
// letters included, is written as it is, so a written name never holds a
// line end or a bare quote and reads back as the same text.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace veldrin {

// The name in quotes, escaped.
std::string quote_name(std::string_view name);

// Reads a quoted name starting at text[pos] (which must be the opening
// quote); on success moves pos past the closing quote. Nothing for a missing
// closing quote or an escape outside the rule.
std::optional<std::string> read_quoted_name(std::string_view text, std::size_t& pos);

}  // namespace veldrin

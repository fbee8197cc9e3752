#pragma once
#include <string>
#include <string_view>

namespace veldrin::platform {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// The bytes as text with each invalid sequence replaced by U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);

// Unicode characters in valid UTF-8 text (continuation bytes not counted).
std::size_t utf8_length(std::string_view text);

// The first max_chars characters of valid UTF-8 text.
std::string utf8_prefix(std::string_view text, std::size_t max_chars);

}  // namespace veldrin::platform

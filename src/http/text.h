#pragma once
// Small text helpers of the HTTP layer.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldrin {

// Trims Unicode white space at both ends of valid UTF-8 text.
std::string_view trim_unicode_space(std::string_view text);

// Splits at runs of Unicode white space; empty pieces are skipped.
std::vector<std::string_view> split_unicode_space(std::string_view text);

// Parses an unsigned decimal number with an optional leading "+"; nothing for
// empty text, other characters or overflow of max.
std::optional<unsigned long long> parse_unsigned(std::string_view text, unsigned long long max);

}  // namespace veldrin

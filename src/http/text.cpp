#include "http/text.h"

#include <algorithm>

namespace veldrin {
namespace {

// Length of the Unicode white space character at s[i], or 0.
std::size_t space_length(std::string_view s, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  auto at = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0; };
  if (c == 0xC2 && (at(1) == 0x85 || at(1) == 0xA0)) return 2;              // U+0085, U+00A0
  if (c == 0xE1 && at(1) == 0x9A && at(2) == 0x80) return 3;                // U+1680
  if (c == 0xE2 && at(1) == 0x80) {
    unsigned char d = at(2);
    if ((d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF) return 3;  // U+2000-200A, 2028, 2029, 202F
  }
  if (c == 0xE2 && at(1) == 0x81 && at(2) == 0x9F) return 3;                // U+205F
  if (c == 0xE3 && at(1) == 0x80 && at(2) == 0x80) return 3;                // U+3000
  return 0;
}

std::size_t char_length(std::string_view s, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  return std::min(n, s.size() - i);
}

}  // namespace

std::vector<std::string_view> split_unicode_space(std::string_view s) {
  std::vector<std::string_view> pieces;
  std::size_t i = 0, start = 0;
  while (i < s.size()) {
    if (std::size_t n = space_length(s, i)) {
      if (i > start) pieces.push_back(s.substr(start, i - start));
      i += n;
      start = i;
    } else {
      i += char_length(s, i);
    }
  }
  if (s.size() > start) pieces.push_back(s.substr(start));
  return pieces;
}

std::string_view trim_unicode_space(std::string_view s) {
  std::size_t first = 0;
  while (first < s.size()) {
    std::size_t n = space_length(s, first);
    if (n == 0) break;
    first += n;
  }
  std::size_t last = first;  // end of the last non-space character
  std::size_t i = first;
  while (i < s.size()) {
    if (std::size_t n = space_length(s, i)) {
      i += n;
    } else {
      i += char_length(s, i);
      last = i;
    }
  }
  return s.substr(first, last - first);
}

std::optional<unsigned long long> parse_unsigned(std::string_view s, unsigned long long max) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  unsigned long long value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    unsigned digit = static_cast<unsigned>(c - '0');
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace veldrin

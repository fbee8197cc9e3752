#pragma once
// Hexadecimal digits: bytes written as two lowercase digits each, and read
// back.
#include <optional>
#include <string>
#include <string_view>

namespace veldrin {

// 0-15 for "0"-"9", "a"-"f" and "A"-"F"; -1 for any other character.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The lowercase digit of a value from 0 to 15.
constexpr char hex_digit(unsigned value) { return "0123456789abcdef"[value & 0x0f]; }

// Two lowercase hexadecimal digits per byte.
inline std::string hex(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(hex_digit(c >> 4));
    out.push_back(hex_digit(c));
  }
  return out;
}

// The bytes of an even number of hexadecimal digits; nothing for any other
// text.
inline std::optional<std::string> decode_hex(std::string_view digits) {
  if (digits.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(digits.size() / 2);
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    int high = hex_digit_value(digits[i]);
    int low = hex_digit_value(digits[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
  }
  return out;
}

}  // namespace veldrin

#include "scene_file/quoted_name.h"

#include "core/hex.h"

namespace veldrin {
namespace {

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

}  // namespace

std::string quote_name(std::string_view name) {
  std::string out = "\"";
  for (char ch : name) {
    auto c = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (is_control(c)) {
      out += "\\x";
      out += hex_digit(c >> 4);
      out += hex_digit(c);
    } else {
      out += ch;
    }
  }
  out += '"';
  return out;
}

std::optional<std::string> read_quoted_name(std::string_view text, std::size_t& pos) {
  if (pos >= text.size() || text[pos] != '"') return std::nullopt;
  std::string name;
  for (std::size_t i = pos + 1; i < text.size(); ++i) {
    char ch = text[i];
    if (ch == '"') {
      pos = i + 1;
      return name;
    }
    if (ch != '\\') {
      name += ch;
      continue;
    }
    if (i + 1 >= text.size()) return std::nullopt;
    char next = text[++i];
    if (next == '"' || next == '\\') {
      name += next;
    } else if (next == 'x' && i + 2 < text.size()) {
      int high = hex_digit_value(text[i + 1]);
      int low = hex_digit_value(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      auto c = static_cast<unsigned char>(high * 16 + low);
      if (!is_control(c)) return std::nullopt;
      name += static_cast<char>(c);
      i += 2;
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace veldrin

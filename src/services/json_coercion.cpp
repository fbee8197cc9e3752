/*
 * Converts loosely typed JSON values to text, numbers and ports. The functions chain without
 * checks in between: member may yield nullptr, text_of and number_of accept it, and port_of takes
 * the optional from number_of. A missing port therefore becomes 0 and then no port.
 */
#include "services/json_coercion.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/whole_number.h"
#include "http/text.h"
#include "platform/utf8.h"

namespace veldrin {
namespace {

// Numbers below this print without an exponent, as whole numbers do in a
// browser's script.
constexpr double kPlainWholeLimit = 1e21;

// [+-] digits [. digits] | [+-] . digits, then an optional exponent.
bool is_decimal_number(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  // Digits on both sides of the point share this count, so "5." and ".5" pass while "." and "+"
  // fail.
  std::size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return i == s.size();
}

std::string number_text(const Json& n) {
  if (n.is_number_integer()) return n.dump();
  double d = n.get<double>();
  // A whole double is printed without a fraction, 5.0 as "5". The limit keeps the text to 21
  // digits and a sign, which fits the buffer.
  if (is_whole(d) && std::fabs(d) < kPlainWholeLimit) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", d);
    return buf;
  }
  return n.dump();
}

}  // namespace

const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::string text_of(const Json* value) {
  if (value == nullptr || value->is_null()) return "";
  if (value->is_string()) return value->get<std::string>();
  if (value->is_boolean()) return value->get<bool>() ? "true" : "";
  if (value->is_number()) return value->get<double>() == 0 ? "" : number_text(*value);
  return "[object Object]";
}

std::optional<double> number_of(const Json* value) {
  if (value == nullptr || value->is_null()) return 0.0;
  if (value->is_boolean()) return value->get<bool>() ? 1.0 : 0.0;
  if (value->is_number()) return value->get<double>();
  if (!value->is_string()) return std::nullopt;
  std::string_view text = trim_unicode_space(value->get_ref<const std::string&>());
  if (text.empty()) return 0.0;
  // The whole text is checked first because strtod alone would also take "inf", hexadecimal, or
  // just the 12 of "12px".
  if (!is_decimal_number(text)) return std::nullopt;
  // Overflow gives an infinity and underflow 0, as in a browser.
  return std::strtod(std::string(text).c_str(), nullptr);
}

std::optional<std::uint16_t> port_of(std::optional<double> number) {
  // The range is checked before the cast, which is undefined for a double that does not fit: 80.0
  // gives 80, while 80.5 and 65536 give nothing.
  if (!number || !is_whole(*number) || *number < 1 || *number > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(*number);
}

std::string first_chars(std::string_view text, std::size_t max_chars) { return platform::utf8_prefix(text, max_chars); }

}  // namespace veldrin

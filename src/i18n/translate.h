#pragma once
// Turning a dictionary key and named parameters into a text.
#include <string>
#include <string_view>

#include "core/json.h"

namespace veldrin {

// Replaces each "{name}" whose name (ASCII letters, digits, "_") is a member
// of params: strings by their characters, other values by their compact JSON.
// Anything else stays as written.
std::string fill_placeholders(std::string_view text, const Json& params);

// The key's template in lang, falling back to English and then to the key
// itself; a plural message gives its "other" form. Placeholders filled.
std::string translate_in(std::string_view lang, std::string_view key, const Json& params = Json::object());

// translate_in with current_language().
std::string translate(std::string_view key, const Json& params = Json::object());

// translate_in of "err." + code.
std::string error_message(std::string_view lang, std::string_view code, const Json& params = Json::object());

}  // namespace veldrin

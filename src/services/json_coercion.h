#pragma once
// Reading loosely typed members of request bodies and data files the way the
// browser's scripts would: as text, or as a number.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace veldrin {

// The member of an object, or nullptr when the value is no object or lacks it.
const Json* member(const Json& object, std::string_view key);

// A string as it is; true "true"; a non-zero number its decimal text; null,
// false, 0 and nullptr the empty text; an array or object "[object Object]".
std::string text_of(const Json* value);

// null, nullptr and false 0; true 1; a number itself; a string trimmed, the
// empty one 0, otherwise a decimal floating-point number; anything else (an
// array, an object, a string that does not parse) nothing.
std::optional<double> number_of(const Json* value);

// A port from 1 to 65535 given as a whole number, else nothing.
std::optional<std::uint16_t> port_of(std::optional<double> number);

// The first max_chars characters of the text (never cutting a character).
std::string first_chars(std::string_view text, std::size_t max_chars);

}  // namespace veldrin

#pragma once
// Which (path, value) pairs may be written to a console: a known parameter
// outside the read-only sections "names" and "status", with an integer value
// inside its bit mask or value list.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/json.h"

namespace veldrin {

// The integer to write when the change is valid, otherwise nothing. The value
// must be a JSON integer, or a floating-point number that is whole with an
// absolute value below 9e15; it must be at least 0 and below 2^(number of
// bits) for a bit mask, or below the number of options of the value list. A
// parameter with neither accepts no value.
std::optional<std::int64_t> valid_change_value(std::string_view path, const Json& value);

inline bool is_valid_change(std::string_view path, const Json& value) {
  return valid_change_value(path, value).has_value();
}

}  // namespace veldrin

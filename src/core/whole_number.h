#pragma once
// Whole numbers in JSON bodies: what the browser's scripts send as an integer
// may arrive in either JSON number form (2 or 2.0).
#include <cstdint>
#include <optional>

#include "core/json.h"

namespace veldrin {

// Finite and without a fractional part.
bool is_whole(double d);

// A JSON integer that fits in 64 signed bits, or a floating-point number that
// is whole with an absolute value below 9e15 (where doubles still hold every
// whole number exactly); otherwise, and for any other JSON type, nothing.
std::optional<std::int64_t> whole_number(const Json& value);

}  // namespace veldrin

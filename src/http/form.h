#pragma once
// Percent-decoding of request targets and of form-encoded query text
// (application/x-www-form-urlencoded).
#include <optional>
#include <string>
#include <string_view>

namespace veldrin {

enum class PlusSign { kept, blank };

// "%" and two hexadecimal digits (either case) become that byte; a "%" without
// two digits after it stays as it is; "+" stays or becomes a blank. The result
// is bytes, not checked for UTF-8.
std::string percent_decode(std::string_view text, PlusSign plus);

// The path of a request target: "+" stays, and invalid UTF-8 in the result is
// replaced by U+FFFD.
std::string percent_decode_path(std::string_view target_path);

// The form-decoded value of the first "name=value" piece of the query (pieces
// split at "&") whose form-decoded name is `name`; "" for a piece without "=";
// nothing when no piece has that name.
std::optional<std::string> query_value(std::string_view query, std::string_view name);

}  // namespace veldrin

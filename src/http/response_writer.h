#pragma once
// The bytes of a reply head and the plain error replies of the HTTP layer.
#include <cstdint>
#include <string>
#include <string_view>

#include "http/message.h"

namespace veldrin {

// "OK", "Not Found", ...; "Internal Server Error" for any status not listed.
std::string_view reason_phrase(std::uint16_t status);

// "HTTP/1.1 {status} {reason}\r\n", each header line, extra unchanged, "\r\n".
std::string format_head(std::uint16_t status, const HeaderList& headers, std::string_view extra);

// A complete plain-text reply naming the reason, with "Connection: close".
std::string format_plain_error(std::uint16_t status);

}  // namespace veldrin

#pragma once
#include <string>

namespace veldrin::platform {

// A literal IPv4 address in dotted-decimal form or a literal IPv6 address
// (without brackets).
bool is_ip_literal(const std::string& text);

}  // namespace veldrin::platform

#pragma once
// Literal IP addresses in text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veldrin::platform {

// A literal IPv4 address in dotted-decimal form or a literal IPv6 address
// (without brackets).
bool is_ip_literal(const std::string& text);

// A literal IPv4 address of 127.0.0.0/8, ::1, or an IPv4-mapped IPv6 address
// of 127.0.0.0/8.
bool is_loopback_literal(const std::string& text);

// A literal IPv4 address in dotted-decimal form as a number in host byte
// order; nothing for any other text.
std::optional<std::uint32_t> ipv4_number(std::string_view text);

}  // namespace veldrin::platform

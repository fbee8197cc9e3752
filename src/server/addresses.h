#pragma once
// The panel's addresses as shown in the terminal, the tray and the browser.
#include <optional>
#include <string>
#include <vector>

#include "platform/interfaces.h"
#include "platform/tcp.h"

namespace veldrin {

// "http://{ip}:{port}" ("https://" when https); an unspecified address
// becomes 127.0.0.1, IPv6 is bracketed.
std::string local_url(const platform::SocketAddress& address, bool https = false);

// For an unspecified address: the URLs of the computer's IPv4 addresses
// (no loopback, no link-local), ascending, without duplicates. Otherwise the
// one local_url.
std::vector<std::string> lan_urls(const platform::SocketAddress& address, bool https = false);

// The same, from a given interface listing (nothing = the listing failed).
std::vector<std::string> lan_urls_from(const platform::SocketAddress& address,
                                       const std::optional<std::vector<platform::InterfaceAddress>>& interfaces,
                                       bool https = false);

}  // namespace veldrin

#include "server/addresses.h"

#include <algorithm>

#include "platform/ip_literal.h"

namespace veldrin {
namespace {

bool is_unspecified(const platform::SocketAddress& a) { return a.ip == "0.0.0.0" || a.ip == "::"; }

std::string scheme(bool https) { return https ? "https://" : "http://"; }

}  // namespace

std::string local_url(const platform::SocketAddress& a, bool https) {
  std::string ip = is_unspecified(a) ? "127.0.0.1" : a.is_v6 ? "[" + a.ip + "]" : a.ip;
  return scheme(https) + ip + ":" + std::to_string(a.port);
}

std::vector<std::string> lan_urls_from(const platform::SocketAddress& address,
                                       const std::optional<std::vector<platform::InterfaceAddress>>& interfaces,
                                       bool https) {
  if (!is_unspecified(address)) return {local_url(address, https)};
  if (!interfaces) return {};
  std::vector<std::uint32_t> kept;
  for (const auto& entry : *interfaces) {
    if (entry.is_v6) continue;
    auto n = platform::ipv4_number(entry.ip);
    if (!n) continue;
    bool loopback = (*n >> 24) == 127;
    bool link_local = (*n >> 16) == 0xA9FE;
    if (!loopback && !link_local) kept.push_back(*n);
  }
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  std::vector<std::string> urls;
  for (std::uint32_t n : kept) {
    urls.push_back(scheme(https) + std::to_string(n >> 24) + "." + std::to_string((n >> 16) & 255) + "." +
                   std::to_string((n >> 8) & 255) + "." + std::to_string(n & 255) + ":" +
                   std::to_string(address.port));
  }
  return urls;
}

std::vector<std::string> lan_urls(const platform::SocketAddress& address, bool https) {
  if (!is_unspecified(address)) return {local_url(address, https)};
  return lan_urls_from(address, platform::list_interface_addresses(), https);
}

}  // namespace veldrin

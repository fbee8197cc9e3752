#include "http/https_redirect.h"

#include "http/response_writer.h"

namespace veldrin {
namespace {

bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool all_of(std::string_view text, bool (*allowed)(char)) {
  for (char c : text) {
    if (!allowed(c)) return false;
  }
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool name_char(char c) { return is_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool ipv6_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.'; }

// A host name, IPv4 or bracketed IPv6 address, with an optional port.
bool usable_host(std::string_view host) {
  std::string_view name = host;
  std::string_view port;
  if (host.starts_with('[')) {
    auto close = host.find(']');
    if (close == std::string_view::npos || close < 2 || !all_of(host.substr(1, close - 1), ipv6_char)) return false;
    name = {};
    std::string_view after = host.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return false;
      port = after.substr(1);
      if (port.empty()) return false;
    }
  } else if (auto colon = host.find(':'); colon != std::string_view::npos) {
    name = host.substr(0, colon);
    port = host.substr(colon + 1);
    if (name.empty() || port.empty()) return false;
  } else if (host.empty()) {
    return false;
  }
  return all_of(name, name_char) && all_of(port, is_digit) && port.size() <= 5;
}

std::string address_host(const platform::SocketAddress& a) {
  std::string ip = a.ip;
  if (a.is_v6 && ip.starts_with("::ffff:") && ip.find('.') != std::string::npos) return ip.substr(7) + ":" + std::to_string(a.port);
  return (a.is_v6 ? "[" + ip + "]" : ip) + ":" + std::to_string(a.port);
}

bool path_char(char c) {
  return is_alnum(c) || std::string_view("-._~!$&'()*+,;=:@/").find(c) != std::string_view::npos;
}

std::string encode_path(std::string_view path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (char c : path) {
    if (path_char(c)) {
      out += c;
    } else {
      auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 15];
    }
  }
  return out;
}

bool query_char(char c) { return c > ' ' && c < 127; }

}  // namespace

std::string https_url(const Request& request, const platform::SocketAddress& arrived_at) {
  auto host = request.header("Host");
  std::string url = "https://" + (host && usable_host(*host) ? std::string(*host) : address_host(arrived_at));
  url += request.path.starts_with('/') ? encode_path(request.path) : "/";
  if (!request.query.empty() && all_of(request.query, query_char)) url += "?" + request.query;
  return url;
}

std::string https_redirect_reply(const Request& request, const platform::SocketAddress& arrived_at) {
  return format_head(307, {{"Location", https_url(request, arrived_at)}}, "Content-Length: 0\r\nConnection: close\r\n");
}

}  // namespace veldrin

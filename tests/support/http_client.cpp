#include "support/http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace veldrin::test {

HttpClient::HttpClient(std::uint16_t port, const char* ip) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  inet_pton(AF_INET, ip, &addr.sin_addr);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
  timeval tv{10, 0};
  if (fd_ >= 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

HttpClient::~HttpClient() {
  if (fd_ >= 0) ::close(fd_);
}

bool HttpClient::send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::optional<std::string> HttpClient::read_bytes(std::size_t n) {
  while (buffered_.size() < n) {
    char buf[8192];
    ssize_t got = ::recv(fd_, buf, sizeof buf, 0);
    if (got <= 0) return std::nullopt;
    buffered_.append(buf, static_cast<std::size_t>(got));
  }
  std::string out = buffered_.substr(0, n);
  buffered_.erase(0, n);
  return out;
}

std::optional<std::string> HttpClient::read_line() {
  for (;;) {
    auto lf = buffered_.find('\n');
    if (lf != std::string::npos) {
      std::string line = buffered_.substr(0, lf + 1);
      buffered_.erase(0, lf + 1);
      return line;
    }
    char buf[8192];
    ssize_t got = ::recv(fd_, buf, sizeof buf, 0);
    if (got <= 0) return std::nullopt;
    buffered_.append(buf, static_cast<std::size_t>(got));
  }
}

std::optional<RawResponse> HttpClient::read_response(bool expect_body) {
  RawResponse r;
  auto status = read_line();
  if (!status || !status->ends_with("\r\n")) return std::nullopt;
  r.status_line = status->substr(0, status->size() - 2);
  if (r.status_line.size() < 12) return std::nullopt;
  r.status = std::stoi(r.status_line.substr(9, 3));
  for (;;) {
    auto line = read_line();
    if (!line) return std::nullopt;
    if (*line == "\r\n") break;
    auto colon = line->find(": ");
    r.headers.emplace_back(line->substr(0, colon), line->substr(colon + 2, line->size() - colon - 4));
  }
  if (expect_body) {
    if (auto length = r.header("Content-Length")) {
      auto body = read_bytes(std::stoul(std::string(*length)));
      if (!body) return std::nullopt;
      r.body = *body;
    }
  }
  return r;
}

bool HttpClient::closed_by_peer(std::chrono::milliseconds timeout) {
  if (!buffered_.empty()) return false;
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
  char c;
  return ::recv(fd_, &c, 1, MSG_PEEK) <= 0;
}

std::optional<RawResponse> HttpClient::request(std::uint16_t port, const std::string& method, const std::string& path,
                                               const HeaderList& headers, const std::string& body) {
  HttpClient c(port);
  std::string head = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
  for (const auto& [n, v] : headers) head += n + ": " + v + "\r\n";
  if (!body.empty()) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  head += "Connection: close\r\n\r\n";
  if (!c.send(head + body)) return std::nullopt;
  return c.read_response(method != "HEAD");
}

}  // namespace veldrin::test

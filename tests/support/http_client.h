#pragma once
// A raw HTTP/1.1 client over a loopback TCP socket, for tests.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "http/message.h"

namespace veldrin::test {

struct RawResponse {
  int status = 0;
  std::string status_line;
  HeaderList headers;
  std::string body;
  std::optional<std::string_view> header(std::string_view name) const { return find_header(headers, name); }
};

class HttpClient {
 public:
  explicit HttpClient(std::uint16_t port, const char* ip = "127.0.0.1");
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  bool send(std::string_view bytes);
  // Reads one reply; a HEAD reply has no body to read (pass expect_body false).
  std::optional<RawResponse> read_response(bool expect_body = true);
  // Reads exactly n bytes (for streams); nothing on close or timeout.
  std::optional<std::string> read_bytes(std::size_t n);
  // True when the server closes the connection within the timeout.
  bool closed_by_peer(std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

  // One request with Connection: close, reply read.
  static std::optional<RawResponse> request(std::uint16_t port, const std::string& method, const std::string& path,
                                            const HeaderList& headers = {}, const std::string& body = "");

 private:
  std::optional<std::string> read_line();
  int fd_ = -1;
  std::string buffered_;
};

}  // namespace veldrin::test

#pragma once
// A raw HTTP/1.1 client over a loopback TCP socket, for tests.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "http/message.h"

struct ssl_st;
struct ssl_ctx_st;
struct x509_st;

namespace veldrin::test {

// How the client speaks TLS: which versions it offers. It checks no
// certificate; tests look at the one the server sent instead.
struct TlsClientOptions {
  int min_version = 0;  // TLS1_2_VERSION and the like; 0 = the library's
  int max_version = 0;
  const char* tls12_ciphers = nullptr;  // OpenSSL's list; nullptr = the library's
};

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

  // Turns the connection into TLS; false when the handshake fails.
  bool start_tls(const TlsClientOptions& options = {});
  // The certificate the server sent, once start_tls has succeeded.
  x509_st* peer_certificate() const;

  // The TLS record that carries bytes, not sent: for sending it by hand
  // with send_raw, which writes to the socket beneath TLS.
  std::string seal(std::string_view bytes);
  bool send_raw(std::string_view bytes);

  bool send(std::string_view bytes);
  // Reads one reply; a HEAD reply has no body to read (pass expect_body false).
  std::optional<RawResponse> read_response(bool expect_body = true);
  // Reads exactly n bytes (for streams); nothing on close or timeout.
  std::optional<std::string> read_bytes(std::size_t n);
  // True when the server closes the connection within the timeout.
  bool closed_by_peer(std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

  // One request with Connection: close, reply read; over TLS when tls.
  static std::optional<RawResponse> request(std::uint16_t port, const std::string& method, const std::string& path,
                                            const HeaderList& headers = {}, const std::string& body = "",
                                            bool tls = false);

 private:
  std::optional<std::string> read_line();
  long receive(char* buf, std::size_t len);
  int fd_ = -1;
  std::string buffered_;
  ssl_ctx_st* tls_context_ = nullptr;
  ssl_st* tls_ = nullptr;
};

}  // namespace veldrin::test

#pragma once
// One server-side TLS connection on top of two byte functions, so that the
// connection's own reads (with their timeouts and deadlines) carry it.
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "tls/server_context.h"

struct ssl_st;

namespace veldrin::tls {

class TlsStream {
 public:
  // Reads up to len bytes: the count, 0 at end of input, nothing on failure.
  using Read = std::function<std::optional<std::size_t>(char* buf, std::size_t len)>;
  // Writes all bytes; false on failure.
  using Write = std::function<bool(std::string_view bytes)>;

  TlsStream(const ServerContext& context, Read read, Write write);
  ~TlsStream();
  TlsStream(const TlsStream&) = delete;
  TlsStream& operator=(const TlsStream&) = delete;

  // The server's side of the handshake; false when it failed.
  bool handshake();
  // Decrypted bytes: the count, 0 when the client closed, nothing on failure.
  std::optional<std::size_t> read_some(char* buf, std::size_t len);
  bool write_all(std::string_view bytes);
  // Tells the client that no more comes, unless the connection has failed.
  void close();

 private:
  friend struct BioCalls;
  ssl_st* ssl_ = nullptr;
  Read read_;
  Write write_;
  bool failed_ = false;
};

}  // namespace veldrin::tls

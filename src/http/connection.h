#pragma once
// The HTTP listener: one accept thread, one detached thread per connection,
// at most a fixed number of connections open at once.
#include <chrono>
#include <cstddef>
#include <memory>

#include "http/message.h"
#include "platform/tcp.h"
#include "tls/server_context.h"

namespace veldrin {

inline constexpr int kReadTimeoutMs = 60000;   // every read, including the wait for the next request
inline constexpr int kWriteTimeoutMs = 30000;  // every write
// Open connections (event streams included) beyond which a new one is
// answered 503 and closed: well above a full house of viewers with several
// tabs each, well below what the descriptor limit allows.
inline constexpr std::size_t kMaxOpenConnections = 1000;
// A request head must be complete this long after its first byte, and its
// body this long after the end of the head, however slowly the bytes come.
inline constexpr std::chrono::milliseconds kHeadDeadline{20000};
inline constexpr std::chrono::milliseconds kBodyDeadline{20000};

struct ConnectionLimits {
  std::size_t max_open = kMaxOpenConnections;
  std::chrono::milliseconds head_deadline = kHeadDeadline;
  std::chrono::milliseconds body_deadline = kBodyDeadline;
};

// Serves requests on one accepted socket until it closes, then closes it.
// With tls, the connection is TLS when its first byte opens a handshake, and
// its handshake must end by the head deadline, counted from the accept; a
// plain-HTTP request is answered with a redirect to HTTPS.
void serve_connection(platform::SocketHandle socket, const std::shared_ptr<const RequestHandler>& handler,
                      const ConnectionLimits& limits = {}, const tls::ServerContextPtr& tls = nullptr);

// Inside a catch block: one log line with the text of the exception that
// ended a request's handling. The request itself is not logged.
void log_request_exception();

// Accepts for ever on its own detached thread.
void start_accept_thread(platform::SocketHandle listener, std::shared_ptr<const RequestHandler> handler,
                         ConnectionLimits limits = {}, tls::ServerContextPtr tls = nullptr);

}  // namespace veldrin

#pragma once
// The HTTP listener: one accept thread, one detached thread per connection.
#include <memory>

#include "http/message.h"
#include "platform/tcp.h"

namespace veldrin {

inline constexpr int kReadTimeoutMs = 60000;   // every read, including the wait for the next request
inline constexpr int kWriteTimeoutMs = 30000;  // every write

// Serves requests on one accepted socket until it closes, then closes it.
void serve_connection(platform::SocketHandle socket, const std::shared_ptr<const RequestHandler>& handler);

// Accepts for ever on its own detached thread.
void start_accept_thread(platform::SocketHandle listener, std::shared_ptr<const RequestHandler> handler);

}  // namespace veldrin

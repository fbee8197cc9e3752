#pragma once
// TCP sockets: the listening socket and one accepted connection.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/system_error.h"

namespace veldrin::platform {

using SocketHandle = int;
inline constexpr SocketHandle kNoSocket = -1;

struct SocketAddress {
  std::string ip;  // numeric text, IPv6 without brackets
  std::uint16_t port = 0;
  bool is_v6 = false;
};

struct ListenFailure {
  bool address_in_use = false;
  std::string text;  // the resolver's or the system's error text
};

struct Listener {
  SocketHandle handle = kNoSocket;
  SocketAddress bound;
};

// Resolves host and port, then binds and listens on the first address that
// works. The failure is that of the last attempt.
std::expected<Listener, ListenFailure> listen_tcp(const std::string& host, std::uint16_t port, int backlog);

// Waits for the next connection; nothing on an accept error.
std::optional<SocketHandle> accept_connection(SocketHandle listener);

std::optional<std::string> peer_ip(SocketHandle s);
// The address and port this end of a connection is bound to.
std::optional<SocketAddress> local_address(SocketHandle s);

// Read timeout 0 removes it.
bool set_timeouts(SocketHandle s, int read_ms, int write_ms);
bool set_read_timeout(SocketHandle s, int read_ms);
bool set_no_delay(SocketHandle s);

// A second handle of the socket, not inherited by child processes.
std::optional<SocketHandle> duplicate_socket(SocketHandle s);

// Reads what is there (at most len): the count, 0 at end of input.
SystemResult<std::size_t> receive_some(SocketHandle s, char* buf, std::size_t len);

// Writes all bytes; false on error or timeout. Never raises SIGPIPE.
bool send_all(SocketHandle s, std::string_view bytes);

void close_socket(SocketHandle s);

// Sends what fits without waiting, ends the sending side, discards what the
// peer has sent so far and closes: for turning a connection away at once.
void refuse_socket(SocketHandle s, std::string_view bytes);

// Raises the soft limit on open descriptors to the hard limit; false when it
// could not be read or raised.
bool raise_descriptor_limit();

// Once per process, before any socket is used.
void init_sockets();

}  // namespace veldrin::platform

#pragma once
// Bringing the server up: bind first, then load the state and start threads.
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/api_error.h"
#include "http/connection.h"
#include "platform/tcp.h"
#include "services/app_state.h"
#include "server/tls_setup.h"

namespace veldrin {

struct ServerConfig {
  std::string host = "0.0.0.0";
  std::uint16_t port = 8032;
  std::filesystem::path data_dir;
  // Where a discovery without targets sends; none unless set (tests).
  DiscoverySettings discovery;
  TlsSettings tls;
};

struct ServerHandle {
  platform::SocketAddress bound;
  AppStatePtr state;
  std::string tls_fingerprint;  // the certificate's SHA-256; empty without TLS
};

// Raises the process's descriptor limit to its hard limit first, so that the
// connection cap, not the descriptor limit, is what turns clients away.
// Errors (internal): "data_dir_not_writable" {dir, e} before the port is
// opened; "port_busy" {port} or "listen_failed" {addr, e}, both before any
// file of the data directory is read; with TLS, the errors of prepare_tls;
// or "internal" {e} when a thread cannot be started.
// Tests lower the connection limits.
Result<ServerHandle> start_server(const ServerConfig& config, ConnectionLimits limits = {});

}  // namespace veldrin

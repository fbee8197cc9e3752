#pragma once
// HTTPS for the listening port: the user's own certificate, or the one the
// server made for itself in the data directory.
#include <filesystem>
#include <optional>

#include "core/api_error.h"
#include "platform/tcp.h"
#include "tls/self_signed.h"
#include "tls/server_context.h"

namespace veldrin {

struct TlsSettings {
  bool enabled = false;
  // The user's PEM certificate and key; none: the self-signed pair.
  std::optional<std::filesystem::path> cert_file, key_file;
};

// The names the self-signed certificate carries for a server bound to
// `bound`: "localhost", this computer's host name, the loopback addresses,
// and the bound address, or every address of the computer when it is
// unspecified.
tls::CertificateNames self_signed_names(const platform::SocketAddress& bound);

// The context every connection uses. Errors are those of
// tls::ensure_self_signed and tls::load_server_context.
Result<tls::ServerContextPtr> prepare_tls(const TlsSettings& settings, const std::filesystem::path& data_dir,
                                          const platform::SocketAddress& bound);

}  // namespace veldrin

#include "server/tls_setup.h"

#include <algorithm>

#include "platform/interfaces.h"

namespace veldrin {

tls::CertificateNames self_signed_names(const platform::SocketAddress& bound) {
  tls::CertificateNames names;
  names.dns.push_back("localhost");
  if (auto host = platform::host_name(); host && *host != "localhost") names.dns.push_back(*host);
  names.ips = {"127.0.0.1", "::1"};
  auto add_ip = [&names](const std::string& ip) {
    if (std::find(names.ips.begin(), names.ips.end(), ip) == names.ips.end()) names.ips.push_back(ip);
  };
  if (bound.ip != "0.0.0.0" && bound.ip != "::") {
    add_ip(bound.ip);
  } else if (auto interfaces = platform::list_interface_addresses()) {
    for (const auto& entry : *interfaces) {
      // A link-local IPv6 address is only reachable with its zone, which a
      // certificate cannot name.
      if (entry.is_v6 && entry.ip.starts_with("fe80:")) continue;
      if (!entry.is_v6 || bound.is_v6) add_ip(entry.ip);
    }
  }
  return names;
}

Result<tls::ServerContextPtr> prepare_tls(const TlsSettings& settings, const std::filesystem::path& data_dir,
                                          const platform::SocketAddress& bound) {
  if (settings.cert_file && settings.key_file) return tls::load_server_context(*settings.cert_file, *settings.key_file);
  auto files = tls::ensure_self_signed(data_dir, self_signed_names(bound));
  if (!files) return std::unexpected(files.error());
  return tls::load_server_context(files->cert, files->key);
}

}  // namespace veldrin

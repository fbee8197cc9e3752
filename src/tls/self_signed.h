#pragma once
// The certificate the server makes for itself when the user brings none:
// made once in the data directory and used from then on.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/api_error.h"

namespace veldrin::tls {

inline constexpr const char* kTlsFolder = "tls";
inline constexpr const char* kCertFile = "cert.pem";
inline constexpr const char* kKeyFile = "key.pem";
// 825 days: the longest validity some systems accept for a server
// certificate, even one the user has chosen to trust.
inline constexpr std::chrono::hours kSelfSignedValidity{24 * 825};

struct CertificateNames {
  std::vector<std::string> dns;  // host names
  std::vector<std::string> ips;  // numeric IPv4 or IPv6 addresses
};

struct PemPair {
  std::string cert, key;
};

struct CertificateFiles {
  std::filesystem::path cert, key;
};

// A new P-256 key and a certificate for the names, signed by itself, valid
// from not_before for lifetime. Names that are neither a plain host name nor
// a numeric address are left out.
Result<PemPair> make_self_signed(const CertificateNames& names, std::chrono::system_clock::time_point not_before,
                                 std::chrono::seconds lifetime);

// The pair in data_dir/"tls": made when either file is missing or the
// certificate has expired, otherwise kept as it is. The folder is the
// owner's alone (0700), and so is the key (0600). Errors (internal):
// "tls_create_failed" {path, e}.
Result<CertificateFiles> ensure_self_signed(const std::filesystem::path& data_dir, const CertificateNames& names);

}  // namespace veldrin::tls

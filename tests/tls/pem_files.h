#pragma once
// Certificate and key files for tests, and an outside view of a certificate.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "tls/self_signed.h"

namespace veldrin::test {

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A fresh pair valid from `from` for `lifetime`, written to dir/<stem>.crt and dir/<stem>.key.
inline tls::CertificateFiles write_pair(const std::filesystem::path& dir, const std::string& stem,
                                        std::chrono::system_clock::time_point from = std::chrono::system_clock::now() -
                                                                                     std::chrono::hours(1),
                                        std::chrono::seconds lifetime = std::chrono::hours(48)) {
  auto pair = tls::make_self_signed({{"localhost"}, {"127.0.0.1"}}, from, lifetime);
  tls::CertificateFiles files{dir / (stem + ".crt"), dir / (stem + ".key")};
  if (pair) {
    write_text(files.cert, pair->cert);
    write_text(files.key, pair->key);
  }
  return files;
}

// "AB:CD:...": the SHA-256 of bytes, in pairs of upper-case hex digits.
inline std::string digest_text(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  std::string text;
  char pair[4];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, i == 0 ? "%02X" : ":%02X", digest[i]);
    text += pair;
  }
  return text;
}

// The same for a certificate's DER form.
inline std::string certificate_fingerprint(X509* cert) {
  unsigned char* der = nullptr;
  int length = i2d_X509(cert, &der);
  if (length <= 0) return "";
  std::string bytes(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
  OPENSSL_free(der);
  return digest_text(bytes);
}

// The same from the DER bytes a PEM certificate file holds.
inline std::string der_fingerprint(const std::filesystem::path& pem_file) {
  std::ifstream in(pem_file);
  std::string line, base64;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.starts_with("-----BEGIN CERTIFICATE")) inside = true;
    else if (line.starts_with("-----END CERTIFICATE")) break;
    else if (inside) base64 += line;
  }
  std::string der(base64.size(), '\0');
  int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(der.data()),
                               reinterpret_cast<const unsigned char*>(base64.data()), static_cast<int>(base64.size()));
  if (length < 0) return "";
  // Decoding works in 4-character groups: padding "=" leaves zero bytes at the end.
  length -= static_cast<int>(std::count(base64.end() - std::min<std::size_t>(2, base64.size()), base64.end(), '='));
  return digest_text(der.substr(0, static_cast<std::size_t>(length)));
}

}  // namespace veldrin::test

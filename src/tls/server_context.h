#pragma once
// The server side of TLS: one context made from a certificate and its key,
// shared by every connection. TLS 1.2 and 1.3 only, ECDHE key exchange with
// AEAD ciphers, no compression, no renegotiation.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "core/api_error.h"

struct ssl_ctx_st;

namespace veldrin::tls {

class ServerContext {
 public:
  ServerContext(ssl_ctx_st* ctx, std::string fingerprint) : ctx_(ctx), fingerprint_(std::move(fingerprint)) {}
  ~ServerContext();
  ServerContext(const ServerContext&) = delete;
  ServerContext& operator=(const ServerContext&) = delete;

  ssl_ctx_st* native() const { return ctx_; }
  // SHA-256 of the certificate as browsers show it: "AB:CD:...", 32 pairs.
  const std::string& fingerprint() const { return fingerprint_; }

 private:
  ssl_ctx_st* ctx_;
  std::string fingerprint_;
};

using ServerContextPtr = std::shared_ptr<const ServerContext>;

// Reads a PEM certificate (chain) and its PEM private key. Errors (internal):
// "tls_unreadable" {path, e}, "tls_bad_cert" {path}, "tls_bad_key" {path},
// "tls_key_mismatch" {path}, "tls_expired" {path, t}, "tls_not_yet_valid"
// {path, t}; t is the date of the limit in UTC.
Result<ServerContextPtr> load_server_context(const std::filesystem::path& cert_file,
                                             const std::filesystem::path& key_file);

}  // namespace veldrin::tls

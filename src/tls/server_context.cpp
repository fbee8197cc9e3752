#include "tls/server_context.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <system_error>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace veldrin::tls {
namespace {

// The "intermediate" choice for TLS 1.2: forward secrecy through ECDHE and
// AEAD ciphers only. TLS 1.3 keeps OpenSSL's suites, all of which qualify.
constexpr const char* kTls12Ciphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";
constexpr const char* kGroups = "X25519:P-256:P-384";

struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};
struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CtxFree {
  void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};

ApiError tls_error(const char* code, const std::filesystem::path& path, Json more = Json::object()) {
  Json params = Json::object();
  params["path"] = path.string();
  for (auto& [name, value] : more.items()) params[name] = value;
  return api_error(ErrorKind::internal, code, params);
}

Result<std::string> read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::unexpected(
        tls_error("tls_unreadable", path, {{"e", std::error_code(errno, std::generic_category()).message()}}));
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad() || std::filesystem::is_directory(path)) {
    return std::unexpected(
        tls_error("tls_unreadable", path, {{"e", std::error_code(EISDIR, std::generic_category()).message()}}));
  }
  return bytes.str();
}

std::unique_ptr<BIO, BioFree> memory_bio(const std::string& bytes) {
  return std::unique_ptr<BIO, BioFree>(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

// "2031-05-17", the UTC date of a certificate's time limit.
std::string date_text(const ASN1_TIME* time) {
  std::tm tm{};
  if (ASN1_TIME_to_tm(time, &tm) != 1) return "?";
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return text;
}

std::string fingerprint_of(X509* cert) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  X509_digest(cert, EVP_sha256(), digest, &length);
  static const char* hex = "0123456789ABCDEF";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    if (i > 0) text += ':';
    text += hex[digest[i] >> 4];
    text += hex[digest[i] & 15];
  }
  return text;
}

}  // namespace

ServerContext::~ServerContext() { SSL_CTX_free(ctx_); }

Result<ServerContextPtr> load_server_context(const std::filesystem::path& cert_file,
                                             const std::filesystem::path& key_file) {
  auto cert_pem = read_whole(cert_file);
  if (!cert_pem) return std::unexpected(cert_pem.error());
  auto key_pem = read_whole(key_file);
  if (!key_pem) return std::unexpected(key_pem.error());

  auto cert_bio = memory_bio(*cert_pem);
  std::unique_ptr<X509, X509Free> cert(PEM_read_bio_X509(cert_bio.get(), nullptr, nullptr, nullptr));
  if (!cert) return std::unexpected(tls_error("tls_bad_cert", cert_file));
  auto key_bio = memory_bio(*key_pem);
  // An empty passphrase callback: a key that needs a passphrase is refused.
  auto no_passphrase = [](char*, int, int, void*) { return 0; };
  std::unique_ptr<EVP_PKEY, KeyFree> key(PEM_read_bio_PrivateKey(key_bio.get(), nullptr, no_passphrase, nullptr));
  ERR_clear_error();
  if (!key) return std::unexpected(tls_error("tls_bad_key", key_file));
  if (X509_check_private_key(cert.get(), key.get()) != 1) {
    ERR_clear_error();
    return std::unexpected(tls_error("tls_key_mismatch", key_file));
  }
  if (X509_cmp_current_time(X509_get0_notAfter(cert.get())) < 0) {
    return std::unexpected(tls_error("tls_expired", cert_file, {{"t", date_text(X509_get0_notAfter(cert.get()))}}));
  }
  if (X509_cmp_current_time(X509_get0_notBefore(cert.get())) > 0) {
    return std::unexpected(
        tls_error("tls_not_yet_valid", cert_file, {{"t", date_text(X509_get0_notBefore(cert.get()))}}));
  }

  std::unique_ptr<SSL_CTX, CtxFree> ctx(SSL_CTX_new(TLS_server_method()));
  bool configured = ctx && SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION) == 1 &&
                    SSL_CTX_set_max_proto_version(ctx.get(), TLS1_3_VERSION) == 1 &&
                    SSL_CTX_set_cipher_list(ctx.get(), kTls12Ciphers) == 1 &&
                    SSL_CTX_set1_groups_list(ctx.get(), kGroups) == 1 &&
                    SSL_CTX_use_certificate(ctx.get(), cert.get()) == 1 &&
                    SSL_CTX_use_PrivateKey(ctx.get(), key.get()) == 1;
  if (configured) {
    // The rest of the file: the chain up to the authority, sent along.
    while (X509* extra = PEM_read_bio_X509(cert_bio.get(), nullptr, nullptr, nullptr)) {
      if (SSL_CTX_add0_chain_cert(ctx.get(), extra) != 1) {
        X509_free(extra);
        configured = false;
        break;
      }
    }
  }
  ERR_clear_error();
  if (!configured) return std::unexpected(tls_error("tls_bad_cert", cert_file));
  SSL_CTX_set_options(ctx.get(), SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_TICKET);
  SSL_CTX_set_mode(ctx.get(), SSL_MODE_AUTO_RETRY);
  // No session tickets: TLS 1.2 resumes from the server's own cache, TLS 1.3
  // does a full handshake, which costs little with the keys used here.
  SSL_CTX_set_num_tickets(ctx.get(), 0);
  return std::make_shared<const ServerContext>(ctx.release(), fingerprint_of(cert.get()));
}

}  // namespace veldrin::tls

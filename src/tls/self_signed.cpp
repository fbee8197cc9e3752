#include "tls/self_signed.h"

#include <cstdio>
#include <memory>
#include <system_error>

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "platform/durable_file.h"

namespace veldrin::tls {
namespace {

struct Free {
  void operator()(X509* x) const { X509_free(x); }
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
  void operator()(BIO* b) const { BIO_free(b); }
  void operator()(BIGNUM* n) const { BN_free(n); }
  void operator()(GENERAL_NAMES* g) const { GENERAL_NAMES_free(g); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

ApiError create_failed(const std::filesystem::path& path, const std::string& e) {
  return api_error(ErrorKind::internal, "tls_create_failed", {{"path", path.string()}, {"e", e}});
}

std::string openssl_error_text() {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  char text[256] = "OpenSSL";
  if (code != 0) ERR_error_string_n(code, text, sizeof text);
  return text;
}

bool plain_host_name(const std::string& name) {
  if (name.empty() || name.size() > 253) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

bool add_general_name(GENERAL_NAMES* names, int type, ASN1_STRING* value) {
  GENERAL_NAME* name = GENERAL_NAME_new();
  if (name == nullptr) {
    ASN1_STRING_free(value);
    return false;
  }
  GENERAL_NAME_set0_value(name, type, value);
  if (sk_GENERAL_NAME_push(names, name) == 0) {
    GENERAL_NAME_free(name);
    return false;
  }
  return true;
}

bool add_alt_names(X509* cert, const CertificateNames& wanted) {
  Owned<GENERAL_NAMES> names(sk_GENERAL_NAME_new_null());
  if (!names) return false;
  for (const auto& dns : wanted.dns) {
    if (!plain_host_name(dns)) continue;
    ASN1_IA5STRING* text = ASN1_IA5STRING_new();
    if (text == nullptr || ASN1_STRING_set(text, dns.data(), static_cast<int>(dns.size())) != 1 ||
        !add_general_name(names.get(), GEN_DNS, text)) {
      return false;
    }
  }
  for (const auto& ip : wanted.ips) {
    ASN1_OCTET_STRING* bytes = a2i_IPADDRESS(ip.c_str());
    if (bytes == nullptr) {
      ERR_clear_error();
      continue;
    }
    if (!add_general_name(names.get(), GEN_IPADD, bytes)) return false;
  }
  return X509_add1_ext_i2d(cert, NID_subject_alt_name, names.get(), 0, X509V3_ADD_DEFAULT) == 1;
}

bool add_extension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return false;
  int added = X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
  return added == 1;
}

std::string pem_of(int (*write)(BIO*, void*), void* object) {
  Owned<BIO> out(BIO_new(BIO_s_mem()));
  if (!out || write(out.get(), object) != 1) return {};
  char* data = nullptr;
  long length = BIO_get_mem_data(out.get(), &data);
  return std::string(data, static_cast<std::size_t>(length));
}

// True when the file holds a certificate whose validity has run out.
bool expired_certificate(const std::filesystem::path& path) {
  Owned<BIO> in(BIO_new_file(path.c_str(), "rb"));
  Owned<X509> cert(in ? PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr) : nullptr);
  ERR_clear_error();
  return cert && X509_cmp_current_time(X509_get0_notAfter(cert.get())) < 0;
}

}  // namespace

Result<PemPair> make_self_signed(const CertificateNames& names, std::chrono::system_clock::time_point not_before,
                                 std::chrono::seconds lifetime) {
  auto failed = [] { return std::unexpected(create_failed("", openssl_error_text())); };
  Owned<EVP_PKEY> key(EVP_EC_gen("P-256"));
  Owned<X509> cert(X509_new());
  Owned<BIGNUM> serial(BN_new());
  if (!key || !cert || !serial) return failed();
  std::time_t from = std::chrono::system_clock::to_time_t(not_before);
  X509_NAME* subject = X509_get_subject_name(cert.get());
  bool built =
      X509_set_version(cert.get(), X509_VERSION_3) == 1 &&
      BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
      BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) != nullptr &&
      ASN1_TIME_set(X509_getm_notBefore(cert.get()), from) != nullptr &&
      ASN1_TIME_set(X509_getm_notAfter(cert.get()), from + static_cast<std::time_t>(lifetime.count())) != nullptr &&
      X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Veldrin"), -1,
                                 -1, 0) == 1 &&
      X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                 reinterpret_cast<const unsigned char*>("Veldrin self-signed"), -1, -1, 0) == 1 &&
      X509_set_issuer_name(cert.get(), subject) == 1 && X509_set_pubkey(cert.get(), key.get()) == 1 &&
      add_extension(cert.get(), NID_basic_constraints, "critical,CA:FALSE") &&
      add_extension(cert.get(), NID_key_usage, "critical,digitalSignature") &&
      add_extension(cert.get(), NID_ext_key_usage, "serverAuth") &&
      add_extension(cert.get(), NID_subject_key_identifier, "hash") && add_alt_names(cert.get(), names) &&
      X509_sign(cert.get(), key.get(), EVP_sha256()) > 0;
  if (!built) return failed();
  PemPair pair;
  pair.cert = pem_of([](BIO* b, void* x) { return PEM_write_bio_X509(b, static_cast<X509*>(x)); }, cert.get());
  pair.key = pem_of(
      [](BIO* b, void* k) {
        return PEM_write_bio_PrivateKey(b, static_cast<EVP_PKEY*>(k), nullptr, nullptr, 0, nullptr, nullptr);
      },
      key.get());
  if (pair.cert.empty() || pair.key.empty()) return failed();
  return pair;
}

Result<CertificateFiles> ensure_self_signed(const std::filesystem::path& data_dir, const CertificateNames& names) {
  std::filesystem::path folder = data_dir / kTlsFolder;
  CertificateFiles files{folder / kCertFile, folder / kKeyFile};
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!ec) std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
  if (ec) return std::unexpected(create_failed(folder, ec.message()));

  bool complete = std::filesystem::exists(files.cert, ec) && std::filesystem::exists(files.key, ec);
  if (complete && !expired_certificate(files.cert)) return files;

  // One hour back, so that a client whose clock is a little behind accepts it.
  auto made = make_self_signed(names, std::chrono::system_clock::now() - std::chrono::hours(1), kSelfSignedValidity);
  if (!made) return std::unexpected(create_failed(folder, made.error().params.value("e", "")));
  // The key first: a certificate on disk always has its key beside it.
  if (auto saved = platform::replace_file_durably(folder / "key.pem.tmp", files.key, made->key, true); !saved) {
    return std::unexpected(create_failed(files.key, saved.error()));
  }
  if (auto saved = platform::replace_file_durably(folder / "cert.pem.tmp", files.cert, made->cert); !saved) {
    return std::unexpected(create_failed(files.cert, saved.error()));
  }
  return files;
}

}  // namespace veldrin::tls

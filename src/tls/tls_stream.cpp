#include "tls/tls_stream.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

namespace veldrin::tls {

// The BIO between OpenSSL and the stream's byte functions.
struct BioCalls {
  static int write(BIO* bio, const char* data, std::size_t len, std::size_t* written) {
    auto* stream = static_cast<TlsStream*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    if (!stream->write_(std::string_view(data, len))) return 0;
    *written = len;
    return 1;
  }
  static int read(BIO* bio, char* data, std::size_t len, std::size_t* got) {
    auto* stream = static_cast<TlsStream*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    auto n = stream->read_(data, len);
    if (!n || *n == 0) return 0;
    *got = *n;
    return 1;
  }
  static long control(BIO*, int cmd, long, void*) { return cmd == BIO_CTRL_FLUSH ? 1 : 0; }
  static int create(BIO* bio) {
    BIO_set_init(bio, 1);
    return 1;
  }

  static BIO_METHOD* method() {
    static BIO_METHOD* made = [] {
      BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "veldrin connection");
      BIO_meth_set_write_ex(m, write);
      BIO_meth_set_read_ex(m, read);
      BIO_meth_set_ctrl(m, control);
      BIO_meth_set_create(m, create);
      return m;
    }();
    return made;
  }
};

TlsStream::TlsStream(const ServerContext& context, Read read, Write write)
    : read_(std::move(read)), write_(std::move(write)) {
  ssl_ = SSL_new(context.native());
  BIO* bio = ssl_ ? BIO_new(BioCalls::method()) : nullptr;
  if (bio == nullptr) {
    failed_ = true;
    return;
  }
  BIO_set_data(bio, this);
  SSL_set_bio(ssl_, bio, bio);
}

TlsStream::~TlsStream() { SSL_free(ssl_); }

bool TlsStream::handshake() {
  if (failed_) return false;
  ERR_clear_error();
  if (SSL_accept(ssl_) == 1) return true;
  failed_ = true;
  ERR_clear_error();
  return false;
}

std::optional<std::size_t> TlsStream::read_some(char* buf, std::size_t len) {
  if (failed_) return std::nullopt;
  ERR_clear_error();
  std::size_t got = 0;
  if (SSL_read_ex(ssl_, buf, len, &got) == 1) return got;
  int error = SSL_get_error(ssl_, 0);
  ERR_clear_error();
  if (error == SSL_ERROR_ZERO_RETURN) return 0;
  failed_ = true;
  return std::nullopt;
}

bool TlsStream::write_all(std::string_view bytes) {
  if (failed_) return false;
  while (!bytes.empty()) {
    ERR_clear_error();
    std::size_t written = 0;
    if (SSL_write_ex(ssl_, bytes.data(), bytes.size(), &written) != 1) {
      failed_ = true;
      ERR_clear_error();
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

void TlsStream::close() {
  if (failed_) return;
  ERR_clear_error();
  SSL_shutdown(ssl_);
  ERR_clear_error();
  failed_ = true;
}

}  // namespace veldrin::tls

#include "support/http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace veldrin::test {

HttpClient::HttpClient(std::uint16_t port, const char* ip) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  inet_pton(AF_INET, ip, &addr.sin_addr);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
  timeval tv{10, 0};
  if (fd_ >= 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

HttpClient::~HttpClient() {
  SSL_free(tls_);
  SSL_CTX_free(tls_context_);
  if (fd_ >= 0) ::close(fd_);
}

bool HttpClient::start_tls(const TlsClientOptions& options) {
  tls_context_ = SSL_CTX_new(TLS_client_method());
  if (tls_context_ == nullptr || fd_ < 0) return false;
  // Old versions need the lowest security level to be offered at all.
  if (options.max_version != 0 && options.max_version < TLS1_2_VERSION) {
    SSL_CTX_set_security_level(tls_context_, 0);
    SSL_CTX_set_cipher_list(tls_context_, "DEFAULT:@SECLEVEL=0");
  }
  if (options.tls12_ciphers != nullptr) SSL_CTX_set_cipher_list(tls_context_, options.tls12_ciphers);
  if (options.min_version != 0) SSL_CTX_set_min_proto_version(tls_context_, options.min_version);
  if (options.max_version != 0) SSL_CTX_set_max_proto_version(tls_context_, options.max_version);
  tls_ = SSL_new(tls_context_);
  SSL_set_fd(tls_, fd_);
  SSL_set_tlsext_host_name(tls_, "localhost");
  bool ok = SSL_connect(tls_) == 1;
  ERR_clear_error();
  return ok;
}

x509_st* HttpClient::peer_certificate() const { return tls_ ? SSL_get0_peer_certificate(tls_) : nullptr; }

std::string HttpClient::seal(std::string_view bytes) {
  BIO* socket_side = SSL_get_wbio(tls_);
  BIO_up_ref(socket_side);
  SSL_set0_wbio(tls_, BIO_new(BIO_s_mem()));
  std::size_t written = 0;
  SSL_write_ex(tls_, bytes.data(), bytes.size(), &written);
  char* data = nullptr;
  long length = BIO_get_mem_data(SSL_get_wbio(tls_), &data);
  std::string record(data, static_cast<std::size_t>(length));
  SSL_set0_wbio(tls_, socket_side);
  return record;
}

long HttpClient::receive(char* buf, std::size_t len) {
  if (!tls_) return ::recv(fd_, buf, len, 0);
  std::size_t got = 0;
  if (SSL_read_ex(tls_, buf, len, &got) == 1) return static_cast<long>(got);
  ERR_clear_error();
  return -1;
}

bool HttpClient::send_raw(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool HttpClient::send(std::string_view bytes) {
  if (!tls_) return send_raw(bytes);
  while (!bytes.empty()) {
    std::size_t written = 0;
    if (SSL_write_ex(tls_, bytes.data(), bytes.size(), &written) != 1) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

std::optional<std::string> HttpClient::read_bytes(std::size_t n) {
  while (buffered_.size() < n) {
    char buf[8192];
    long got = receive(buf, sizeof buf);
    if (got <= 0) return std::nullopt;
    buffered_.append(buf, static_cast<std::size_t>(got));
  }
  std::string out = buffered_.substr(0, n);
  buffered_.erase(0, n);
  return out;
}

std::optional<std::string> HttpClient::read_line() {
  for (;;) {
    auto lf = buffered_.find('\n');
    if (lf != std::string::npos) {
      std::string line = buffered_.substr(0, lf + 1);
      buffered_.erase(0, lf + 1);
      return line;
    }
    char buf[8192];
    long got = receive(buf, sizeof buf);
    if (got <= 0) return std::nullopt;
    buffered_.append(buf, static_cast<std::size_t>(got));
  }
}

std::optional<RawResponse> HttpClient::read_response(bool expect_body) {
  RawResponse r;
  auto status = read_line();
  if (!status || !status->ends_with("\r\n")) return std::nullopt;
  r.status_line = status->substr(0, status->size() - 2);
  if (r.status_line.size() < 12) return std::nullopt;
  r.status = std::stoi(r.status_line.substr(9, 3));
  for (;;) {
    auto line = read_line();
    if (!line) return std::nullopt;
    if (*line == "\r\n") break;
    auto colon = line->find(": ");
    r.headers.emplace_back(line->substr(0, colon), line->substr(colon + 2, line->size() - colon - 4));
  }
  if (expect_body) {
    if (auto length = r.header("Content-Length")) {
      auto body = read_bytes(std::stoul(std::string(*length)));
      if (!body) return std::nullopt;
      r.body = *body;
    }
  }
  return r;
}

bool HttpClient::closed_by_peer(std::chrono::milliseconds timeout) {
  if (!buffered_.empty() || (tls_ && SSL_pending(tls_) > 0)) return false;
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
  char c;
  if (!tls_) return ::recv(fd_, &c, 1, MSG_PEEK) <= 0;
  std::size_t got = 0;
  bool closed = SSL_peek_ex(tls_, &c, 1, &got) != 1;
  ERR_clear_error();
  return closed;
}

std::optional<RawResponse> HttpClient::request(std::uint16_t port, const std::string& method, const std::string& path,
                                               const HeaderList& headers, const std::string& body, bool tls) {
  HttpClient c(port);
  if (tls && !c.start_tls()) return std::nullopt;
  std::string head = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
  for (const auto& [n, v] : headers) head += n + ": " + v + "\r\n";
  if (!body.empty()) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  head += "Connection: close\r\n\r\n";
  if (!c.send(head + body)) return std::nullopt;
  return c.read_response(method != "HEAD");
}

}  // namespace veldrin::test

#include "platform/tcp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace veldrin::platform {
namespace {

SocketAddress to_socket_address(const sockaddr_storage& ss) {
  SocketAddress out;
  char text[INET6_ADDRSTRLEN] = {};
  if (ss.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(ss);
    inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
    out.port = ntohs(a.sin6_port);
    out.is_v6 = true;
  } else {
    const auto& a = reinterpret_cast<const sockaddr_in&>(ss);
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    out.port = ntohs(a.sin_port);
  }
  out.ip = text;
  return out;
}

timeval to_timeval(int ms) {
  timeval tv{};
  tv.tv_sec = ms / 1000;
  tv.tv_usec = (ms % 1000) * 1000;
  return tv;
}

}  // namespace

void init_sockets() { std::signal(SIGPIPE, SIG_IGN); }

std::expected<Listener, ListenFailure> listen_tcp(const std::string& host, std::uint16_t port, int backlog) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* list = nullptr;
  std::string service = std::to_string(port);
  int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (rc != 0) return std::unexpected(ListenFailure{false, gai_strerror(rc)});

  ListenFailure last{false, "could not resolve to any addresses"};
  for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
    int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      last = {false, std::strerror(errno)};
      continue;
    }
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || ::listen(fd, backlog) != 0) {
      int err = errno;
      last = {err == EADDRINUSE, std::strerror(err)};
      ::close(fd);
      continue;
    }
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
    freeaddrinfo(list);
    return Listener{fd, to_socket_address(ss)};
  }
  freeaddrinfo(list);
  return std::unexpected(last);
}

std::optional<SocketHandle> accept_connection(SocketHandle listener) {
  int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return std::nullopt;
  return fd;
}

std::optional<std::string> peer_ip(SocketHandle s) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (::getpeername(s, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return std::nullopt;
  return to_socket_address(ss).ip;
}

std::optional<SocketAddress> local_address(SocketHandle s) {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (::getsockname(s, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return std::nullopt;
  return to_socket_address(ss);
}

bool set_read_timeout(SocketHandle s, int read_ms) {
  timeval tv = to_timeval(read_ms);
  return ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
}

bool set_timeouts(SocketHandle s, int read_ms, int write_ms) {
  timeval tv = to_timeval(write_ms);
  return set_read_timeout(s, read_ms) && ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

bool set_no_delay(SocketHandle s) {
  int one = 1;
  return ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) == 0;
}

std::optional<SocketHandle> duplicate_socket(SocketHandle s) {
  int fd = ::fcntl(s, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  return fd;
}

SystemResult<std::size_t> receive_some(SocketHandle s, char* buf, std::size_t len) {
  for (;;) {
    ssize_t n = ::recv(s, buf, len, 0);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return std::unexpected(std::system_category().message(errno));
  }
}

bool send_all(SocketHandle s, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(s, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void close_socket(SocketHandle s) {
  if (s != kNoSocket) ::close(s);
}

void refuse_socket(SocketHandle s, std::string_view bytes) {
  (void)::send(s, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::shutdown(s, SHUT_WR);
  // Unread input would turn the close into a reset that can overtake the reply.
  char discard[4096];
  while (::recv(s, discard, sizeof discard, MSG_DONTWAIT) > 0) {
  }
  ::close(s);
}

bool raise_descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur == limit.rlim_max) return true;
  limit.rlim_cur = limit.rlim_max;
  return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

}  // namespace veldrin::platform

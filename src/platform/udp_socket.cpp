#include "platform/udp_socket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace veldrin::platform {
namespace {

std::string system_error_text(int code) { return std::system_category().message(code); }

}  // namespace

UdpAddress::UdpAddress(const void* sockaddr_bytes, std::size_t length) {
  length_ = std::min(length, sizeof storage_);
  std::memcpy(storage_, sockaddr_bytes, length_);
}

UdpAddress UdpAddress::ipv4(std::uint32_t ip, std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(ip);
  return UdpAddress(&address, sizeof address);
}

bool UdpAddress::is_v6() const {
  return length_ > 0 && reinterpret_cast<const sockaddr*>(storage_)->sa_family == AF_INET6;
}

std::string UdpAddress::ip_text() const {
  if (length_ == 0) return {};
  char text[INET6_ADDRSTRLEN] = {};
  if (is_v6()) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(storage_)->sin6_addr, text, sizeof text);
  } else {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(storage_)->sin_addr, text, sizeof text);
  }
  return text;
}

std::uint16_t UdpAddress::port() const {
  if (length_ == 0) return 0;
  if (is_v6()) return ntohs(reinterpret_cast<const sockaddr_in6*>(storage_)->sin6_port);
  return ntohs(reinterpret_cast<const sockaddr_in*>(storage_)->sin_port);
}

bool UdpAddress::operator==(const UdpAddress& other) const {
  if (length_ == 0 || other.length_ == 0) return length_ == other.length_;
  if (is_v6() != other.is_v6() || port() != other.port()) return false;
  if (is_v6()) {
    const auto& a = reinterpret_cast<const sockaddr_in6*>(storage_)->sin6_addr;
    const auto& b = reinterpret_cast<const sockaddr_in6*>(other.storage_)->sin6_addr;
    return std::memcmp(&a, &b, sizeof a) == 0;
  }
  return reinterpret_cast<const sockaddr_in*>(storage_)->sin_addr.s_addr ==
         reinterpret_cast<const sockaddr_in*>(other.storage_)->sin_addr.s_addr;
}

SystemResult<std::vector<UdpAddress>> resolve_udp(const std::string& host, std::uint16_t port,
                                                                 AddressFamily family) {
  // A dotted IPv4 literal resolves to itself; skipping the resolver matters
  // because every send resolves the console's address afresh.
  sockaddr_in literal{};
  if (inet_pton(AF_INET, host.c_str(), &literal.sin_addr) == 1) {
    literal.sin_family = AF_INET;
    literal.sin_port = htons(port);
    return std::vector<UdpAddress>{UdpAddress(reinterpret_cast<const sockaddr*>(&literal), sizeof literal)};
  }
  addrinfo hints{};
  hints.ai_family = family == AddressFamily::ipv4 ? AF_INET : AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_protocol = IPPROTO_UDP;
  addrinfo* list = nullptr;
  std::string service = std::to_string(port);
  int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (rc != 0) {
    if (rc == EAI_NONAME || rc == EAI_NODATA || rc == EAI_ADDRFAMILY) {
      return std::unexpected(std::string("could not resolve to any addresses"));
    }
    return std::unexpected(std::string(rc == EAI_SYSTEM ? system_error_text(errno) : gai_strerror(rc)));
  }
  std::vector<UdpAddress> out;
  for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
    if (ai->ai_family == AF_INET || ai->ai_family == AF_INET6) out.emplace_back(ai->ai_addr, ai->ai_addrlen);
  }
  freeaddrinfo(list);
  if (out.empty()) return std::unexpected(std::string("could not resolve to any addresses"));
  return out;
}

SystemResult<UdpSocket> UdpSocket::bind(const UdpAddress& local) {
  int family = local.is_v6() ? AF_INET6 : AF_INET;
  int fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) return std::unexpected(system_error_text(errno));
  if (::bind(fd, static_cast<const sockaddr*>(local.data()), static_cast<socklen_t>(local.size())) != 0) {
    int code = errno;
    ::close(fd);
    return std::unexpected(system_error_text(code));
  }
  return UdpSocket(fd);
}

UdpSocket::UdpSocket(UdpSocket&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(handle_);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

UdpSocket::~UdpSocket() {
  if (handle_ >= 0) ::close(handle_);
}

SystemResult<void> UdpSocket::set_receive_timeout(std::chrono::milliseconds timeout) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  if (::setsockopt(handle_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) {
    return std::unexpected(system_error_text(errno));
  }
  return {};
}

Received UdpSocket::receive(std::span<std::uint8_t> buffer) const {
  Received out;
  sockaddr_storage from{};
  socklen_t from_length = sizeof from;
  ssize_t got = ::recvfrom(handle_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &from_length);
  if (got < 0) {
    int code = errno;
    if (code == EAGAIN || code == EWOULDBLOCK || code == EINTR) {
      out.status = ReceiveStatus::timeout;
    } else {
      out.error = system_error_text(code);
    }
    return out;
  }
  out.status = ReceiveStatus::datagram;
  out.size = static_cast<std::size_t>(got);
  out.from = UdpAddress(&from, from_length);
  return out;
}

SystemResult<void> UdpSocket::send_to(const UdpAddress& to, std::span<const std::uint8_t> bytes) const {
  ssize_t sent = ::sendto(handle_, bytes.data(), bytes.size(), 0, static_cast<const sockaddr*>(to.data()),
                          static_cast<socklen_t>(to.size()));
  if (sent < 0) return std::unexpected(system_error_text(errno));
  return {};
}

SystemResult<void> UdpSocket::enable_broadcast() {
  int on = 1;
  if (::setsockopt(handle_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) return std::unexpected(system_error_text(errno));
  return {};
}

SystemResult<void> UdpSocket::send_via(const UdpAddress& to, unsigned interface_index,
                                       std::span<const std::uint8_t> bytes) const {
  iovec part{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
  alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
  msghdr message{};
  message.msg_name = const_cast<void*>(to.data());
  message.msg_namelen = static_cast<socklen_t>(to.size());
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = IPPROTO_IP;
  header->cmsg_type = IP_PKTINFO;
  header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
  in_pktinfo info{};
  info.ipi_ifindex = static_cast<int>(interface_index);
  std::memcpy(CMSG_DATA(header), &info, sizeof info);
  if (::sendmsg(handle_, &message, 0) < 0) return std::unexpected(system_error_text(errno));
  return {};
}

SystemResult<UdpAddress> UdpSocket::local_address() const {
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  if (::getsockname(handle_, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
    return std::unexpected(system_error_text(errno));
  }
  return UdpAddress(&local, length);
}

}  // namespace veldrin::platform

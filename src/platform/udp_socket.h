#pragma once
// UDP sockets: bind, receive with a timeout and the sender's address, send to
// an address, the bound address; name resolution of a host and port.
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/system_error.h"

namespace veldrin::platform {

// An IPv4 or IPv6 socket address.
class UdpAddress {
 public:
  UdpAddress() = default;
  UdpAddress(const void* sockaddr_bytes, std::size_t length);
  // An IPv4 address given as a number in host byte order.
  static UdpAddress ipv4(std::uint32_t ip, std::uint16_t port);

  bool is_v6() const;
  std::string ip_text() const;  // numeric, IPv6 without brackets
  std::uint16_t port() const;

  const void* data() const { return storage_; }
  std::size_t size() const { return length_; }

  // Same family, same IP address and same port.
  bool operator==(const UdpAddress& other) const;

 private:
  alignas(8) unsigned char storage_[128] = {};  // room for sockaddr_storage
  std::size_t length_ = 0;
};

enum class AddressFamily { any, ipv4 };

// The addresses of host (a literal or a name) with the port, in the resolver's
// order; an error text when there is none.
SystemResult<std::vector<UdpAddress>> resolve_udp(const std::string& host, std::uint16_t port,
                                                                 AddressFamily family = AddressFamily::any);

enum class ReceiveStatus { datagram, timeout, error };

struct Received {
  ReceiveStatus status = ReceiveStatus::error;
  std::size_t size = 0;  // bytes written into the buffer
  UdpAddress from;
  std::string error;  // the system's text, for ReceiveStatus::error
};

// One bound UDP socket. Moving transfers the handle; the destructor closes it.
// Receiving and sending from different threads at the same time is safe.
class UdpSocket {
 public:
  // Binds to the address; the system's error text when that fails.
  static SystemResult<UdpSocket> bind(const UdpAddress& local);

  UdpSocket(UdpSocket&& other) noexcept;
  UdpSocket& operator=(UdpSocket&& other) noexcept;
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;
  ~UdpSocket();

  // An error text on failure.
  SystemResult<void> set_receive_timeout(std::chrono::milliseconds timeout);

  // Waits for one datagram (at most the receive timeout). A datagram larger
  // than the buffer is cut to its size.
  Received receive(std::span<std::uint8_t> buffer) const;

  SystemResult<void> send_to(const UdpAddress& to, std::span<const std::uint8_t> bytes) const;

  // Allows sending to broadcast addresses (IPv4).
  SystemResult<void> enable_broadcast();
  // Sends out of the network interface with this index, whatever the routing
  // table says (IPv4; for 255.255.255.255, which otherwise leaves by one
  // interface only).
  SystemResult<void> send_via(const UdpAddress& to, unsigned interface_index,
                              std::span<const std::uint8_t> bytes) const;

  SystemResult<UdpAddress> local_address() const;

 private:
  explicit UdpSocket(int handle) : handle_(handle) {}
  int handle_ = -1;
};

}  // namespace veldrin::platform

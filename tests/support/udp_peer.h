#pragma once
// A UDP socket on 127.0.0.1 that sends and receives OSC, for tests.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "osc/osc.h"
#include "platform/udp_socket.h"

namespace veldrin::test {

inline platform::UdpAddress loopback(std::uint16_t port) {
  return platform::resolve_udp("127.0.0.1", port, platform::AddressFamily::ipv4).value().front();
}

struct Datagram {
  OscMessage message;
  platform::UdpAddress from;
};

class UdpPeer {
 public:
  UdpPeer() : socket_(platform::UdpSocket::bind(loopback(0)).value()) {
    EXPECT_TRUE(socket_.set_receive_timeout(std::chrono::milliseconds(20)));
  }

  std::uint16_t port() const { return socket_.local_address().value().port(); }

  void send_raw(const platform::UdpAddress& to, std::span<const std::uint8_t> bytes) const {
    EXPECT_TRUE(socket_.send_to(to, bytes));
  }
  void send(const platform::UdpAddress& to, const std::string& address, std::vector<OscArg> args = {}) const {
    send_raw(to, encode_osc(address, args));
  }
  void send(std::uint16_t port, const std::string& address, std::vector<OscArg> args = {}) const {
    send(loopback(port), address, std::move(args));
  }

  // The next decodable datagram within the time given.
  std::optional<Datagram> receive(std::chrono::milliseconds within = std::chrono::milliseconds(2000)) const {
    auto deadline = std::chrono::steady_clock::now() + within;
    std::vector<std::uint8_t> buffer(65536);
    do {
      platform::Received got = socket_.receive(buffer);
      if (got.status != platform::ReceiveStatus::datagram) continue;
      if (auto msg = decode_osc(std::span(buffer.data(), got.size))) return Datagram{std::move(*msg), got.from};
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
  }

  // The next message whose address is address, skipping others.
  std::optional<OscMessage> receive_address(const std::string& address,
                                            std::chrono::milliseconds within = std::chrono::milliseconds(2000)) const {
    auto deadline = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < deadline) {
      auto got = receive(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
      if (got && got->message.address == address) return std::move(got->message);
    }
    return std::nullopt;
  }

  const platform::UdpSocket& socket() const { return socket_; }

 private:
  platform::UdpSocket socket_;
};

}  // namespace veldrin::test

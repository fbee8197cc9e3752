#pragma once
// A console on a loopback address of its choice (127.0.0.x) that answers
// "/xinfo" like a console, or with whatever datagrams a test gives it, and
// notes when each query arrived.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "osc/osc.h"
#include "platform/udp_socket.h"

namespace veldrin::test {

class XinfoResponder {
 public:
  using Clock = std::chrono::steady_clock;
  // The datagrams sent back for one query.
  using Replies = std::function<std::vector<OscBytes>(const OscMessage&)>;

  XinfoResponder(const std::string& ip, const std::string& name, std::uint16_t port = 0)
      : ip_(ip), name_(name), socket_(bind(ip, port)), other_(bind(ip, 0)) {
    thread_ = std::thread([this] { serve(); });
  }
  ~XinfoResponder() {
    stop_ = true;
    thread_.join();
  }

  // Binding may fail when the port is taken on that address.
  bool ok() const { return socket_.has_value(); }
  std::uint16_t port() const { return socket_ ? socket_->local_address()->port() : 0; }
  std::string target() const { return ip_ + ":" + std::to_string(port()); }

  OscBytes xinfo_reply() const {
    const OscArg args[] = {ip_, name_, std::string("X32"), std::string("4.06")};
    return encode_osc("/xinfo", args);
  }

  void set_replies(Replies replies) {
    std::lock_guard lock(mutex_);
    replies_ = std::move(replies);
  }
  // Answers from another port of the same address.
  void answer_from_other_port() { from_other_ = true; }

  std::vector<Clock::time_point> arrivals() const {
    std::lock_guard lock(mutex_);
    return arrivals_;
  }

 private:
  static std::optional<platform::UdpSocket> bind(const std::string& ip, std::uint16_t port) {
    auto address = platform::resolve_udp(ip, port, platform::AddressFamily::ipv4);
    if (!address) return std::nullopt;
    auto socket = platform::UdpSocket::bind(address->front());
    if (!socket) return std::nullopt;
    (void)socket->set_receive_timeout(std::chrono::milliseconds(20));
    return std::move(*socket);
  }

  void serve() {
    std::vector<std::uint8_t> buffer(2048);
    while (!stop_ && socket_) {
      auto got = socket_->receive(buffer);
      if (got.status != platform::ReceiveStatus::datagram) continue;
      auto message = decode_osc(std::span(buffer.data(), got.size));
      if (!message || message->address != "/xinfo") continue;
      std::vector<OscBytes> out;
      {
        std::lock_guard lock(mutex_);
        arrivals_.push_back(Clock::now());
        out = replies_ ? replies_(*message) : std::vector<OscBytes>{xinfo_reply()};
      }
      const auto& sender = from_other_ && other_ ? *other_ : *socket_;
      // Paced a little, so that a long burst is not lost in the receiver's buffer.
      for (std::size_t i = 0; i < out.size(); ++i) {
        (void)sender.send_to(got.from, out[i]);
        if (i % 10 == 9) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }

  std::string ip_;
  std::string name_;
  std::optional<platform::UdpSocket> socket_;
  std::optional<platform::UdpSocket> other_;
  std::atomic<bool> from_other_{false};
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  Replies replies_;
  std::vector<Clock::time_point> arrivals_;
  std::thread thread_;
};

}  // namespace veldrin::test

#pragma once
// A scriptable console on 127.0.0.1 for driving the mixer link: it records
// every message it receives and answers through a handler that tests replace
// (silence, ignored paths, wrong values, late replies, pushes).
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "osc/osc.h"
#include "schema/schema.h"
#include "support/udp_peer.h"

namespace veldrin::test {

class FakeConsole {
 public:
  // The replies to one message.
  using Handler = std::function<std::vector<OscMessage>(const OscMessage&)>;

  FakeConsole() : thread_([this] { serve(); }) {}
  ~FakeConsole() {
    stop_ = true;
    thread_.join();
  }

  std::uint16_t port() const { return peer_.port(); }

  void set_handler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
  }
  void silence() {
    set_handler([](const OscMessage&) { return std::vector<OscMessage>{}; });
  }

  // Answers like a console: "/xinfo", reads of schema paths from the stored
  // values (0 or an empty name by default), writes stored without a reply.
  std::vector<OscMessage> console_replies(const OscMessage& msg) {
    if (msg.address == "/xinfo") {
      return {{"/xinfo", {std::string("127.0.0.1"), std::string("FAKE"), std::string("X32"), std::string("4.06")}}};
    }
    const SchemaParam* param = param_by_path(msg.address);
    if (param == nullptr) return {};
    std::lock_guard lock(mutex_);
    if (!msg.args.empty()) {
      values_[msg.address] = msg.args[0];
      return {};
    }
    auto it = values_.find(msg.address);
    OscArg value = it != values_.end() ? it->second : param->is_string() ? OscArg(std::string()) : OscArg(0);
    return {{msg.address, {value}}};
  }

  void set_value(const std::string& path, OscArg value) {
    std::lock_guard lock(mutex_);
    values_[path] = std::move(value);
  }

  // Sends a message to the client that spoke last.
  void push(const std::string& address, std::vector<OscArg> args = {}) { push_raw(encode_osc(address, args)); }
  void push_raw(std::span<const std::uint8_t> bytes) {
    auto to = client();
    if (to) peer_.send_raw(*to, bytes);
  }

  std::optional<platform::UdpAddress> client() const {
    std::lock_guard lock(mutex_);
    return client_;
  }

  // How many messages with this address arrived so far.
  std::size_t count(const std::string& address) const {
    std::lock_guard lock(mutex_);
    auto it = counts_.find(address);
    return it == counts_.end() ? 0 : it->second;
  }
  std::size_t total() const {
    std::lock_guard lock(mutex_);
    return total_;
  }

  // Polls until the condition holds or the time is up.
  static bool eventually(const std::function<bool()>& condition,
                         std::chrono::milliseconds within = std::chrono::milliseconds(5000)) {
    auto deadline = std::chrono::steady_clock::now() + within;
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

 private:
  void serve() {
    while (!stop_) {
      auto got = peer_.receive(std::chrono::milliseconds(20));
      if (!got) continue;
      Handler handler;
      {
        std::lock_guard lock(mutex_);
        client_ = got->from;
        ++counts_[got->message.address];
        ++total_;
        handler = handler_;
      }
      auto replies = handler ? handler(got->message) : console_replies(got->message);
      for (const auto& reply : replies) peer_.send(got->from, reply.address, reply.args);
    }
  }

  UdpPeer peer_;
  mutable std::mutex mutex_;
  Handler handler_;
  std::map<std::string, OscArg> values_;
  std::map<std::string, std::size_t> counts_;
  std::size_t total_ = 0;
  std::optional<platform::UdpAddress> client_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace veldrin::test

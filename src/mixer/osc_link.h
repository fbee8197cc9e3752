#pragma once
// The OSC link to one console: a UDP socket, sending, and matching replies to
// the requests waiting for them. Replies are matched by address only: the
// oldest request waiting for an address receives the next message with it.
//
// Threads: the link's receive thread reads every datagram; for each message
// from the console it calls the message handler, then hands the message to
// the oldest waiter for its address (a ReplySink, which may send further
// queries from there). Callers send and wait on their own threads.
//
// Locks: socket_lock_ guards the socket slot and the console's address last
// resolved; send_error_lock_ the last send error; waiters_lock_ the waiting
// requests. They are never nested and never held while the handler or a sink
// runs or a datagram is sent. serial_lock_ is the exception by design: it is
// held for the whole of a serial request, so the others nest inside it.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/system_error.h"
#include "mixer/reply_sink.h"
#include "osc/osc.h"
#include "platform/udp_socket.h"

namespace veldrin {

// The console answers a node query ("/node") with either spelling; replies
// "/node" are renamed so that both are matched by waiters of "node".
inline constexpr std::string_view kNodeAddress = "/node";
inline constexpr std::string_view kNodeReplyAddress = "node";

class OscLink {
 public:
  // Called on the receive thread for every message from the console, before
  // it is matched to a waiter.
  using MessageHandler = std::function<void(const OscMessage&)>;

  // No socket and no thread yet. host is a name or an IPv4 literal.
  OscLink(std::string host, std::uint16_t port);
  // Stops the link and waits for the receive thread.
  ~OscLink();
  OscLink(const OscLink&) = delete;
  OscLink& operator=(const OscLink&) = delete;

  // Binds a UDP socket on all IPv4 interfaces (port chosen by the system) and
  // starts the receive thread. The system's error text when that fails. A
  // link is started at most once.
  SystemResult<void> start(MessageHandler on_message);

  // Sets the stop flag and drops the socket; the receive thread ends within
  // about a receive timeout. A stopped link sends nothing and stays stopped.
  void stop();
  bool stopped() const { return stop_; }
  // After stop: waits for the receive thread to end. Not on that thread, and
  // from one thread at a time.
  void wait_stopped();

  // Sends one message to the console (resolving its address on every call).
  // Does nothing without a socket. A failure is printed as "[host] UDP: error"
  // to standard error when it differs from the last send's outcome.
  void send(const std::string& address, std::span<const OscArg> args = {});

  // Sends the message and waits for the next message with reply_address, up
  // to retries + 1 attempts of timeout each. Nothing when none came.
  std::optional<OscMessage> request(const std::string& address, std::span<const OscArg> args,
                                    const std::string& reply_address, std::chrono::milliseconds timeout,
                                    int retries);

  // A request during which no other serial request of this link runs: for
  // queries whose replies all share one address (node queries).
  std::optional<OscMessage> serial_request(const std::string& address, std::span<const OscArg> args,
                                           const std::string& reply_address, std::chrono::milliseconds timeout,
                                           int retries);

  // The building blocks of request, for callers that keep several requests
  // open at once. expect queues a waiter for reply_address and returns its
  // request number; register it before sending the query. forget removes a
  // waiter that gave up (nothing when its reply has been handed over).
  std::uint64_t expect(const std::string& reply_address, std::shared_ptr<ReplySink> sink);
  void forget(const std::string& reply_address, std::uint64_t request);

 private:
  struct Waiter {
    std::uint64_t request;
    std::shared_ptr<ReplySink> sink;
  };

  std::shared_ptr<const platform::UdpSocket> socket() const;
  bool from_console(const platform::UdpAddress& from) const;
  void receive_loop();
  void handle_datagram(std::span<const std::uint8_t> bytes, const platform::UdpAddress& from);
  void deliver(OscMessage msg);

  const std::string host_;
  const std::uint16_t port_;
  MessageHandler on_message_;  // set once by start, before the thread runs

  mutable std::mutex socket_lock_;
  std::shared_ptr<const platform::UdpSocket> socket_;
  // The address send last resolved; only datagrams from it are accepted.
  std::optional<platform::UdpAddress> console_address_;

  // The error of the last send ("" after a success): a failure is logged
  // when it differs from the one before, not at every keep-alive.
  std::mutex send_error_lock_;
  std::string last_send_error_;

  std::mutex waiters_lock_;
  // Oldest first; a queue rarely holds more than one request.
  std::map<std::string, std::vector<Waiter>, std::less<>> waiters_;
  std::atomic<std::uint64_t> request_counter_{0};

  std::mutex serial_lock_;

  std::atomic<bool> stop_{false};
  std::atomic<bool> started_{false};
  std::thread receiver_;
};

}  // namespace veldrin

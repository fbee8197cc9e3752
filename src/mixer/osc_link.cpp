/*
 * Turns loose UDP datagrams into requests with replies. A request queues a waiter under the reply
 * address, then sends; the receive thread drops datagrams from other senders, shows each decoded
 * message to the handler and passes it to the oldest waiter for its address. Sending also records
 * the console's resolved address, so nothing is accepted before a first send. Stopping sets a flag
 * and drops the shared socket, and the receive loop checks both on each pass.
 */
#include "mixer/osc_link.h"

#include <system_error>

#include "core/try.h"
#include "mixer/reply_slot.h"
#include "platform/log.h"
#include "platform/thread_end.h"

namespace veldrin {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kReceiveBufferSize = 65536;
constexpr auto kReceiveTimeout = 250ms;
constexpr auto kReceiveErrorPause = 100ms;

}  // namespace

OscLink::OscLink(std::string host, std::uint16_t port) : host_(std::move(host)), port_(port) {}

OscLink::~OscLink() {
  stop();
  platform::join_unless_current(receiver_);
}

// Uses up the link's single start even when resolving, binding or creating the thread fails, so a
// second try is refused too.
SystemResult<void> OscLink::start(MessageHandler on_message) {
  if (stop_ || started_.exchange(true)) return std::unexpected(std::string("connection already started"));
  auto local = platform::resolve_udp("0.0.0.0", 0, platform::AddressFamily::ipv4);
  RETURN_IF_ERROR(local);
  auto bound = platform::UdpSocket::bind(local->front());
  RETURN_IF_ERROR(bound);
  RETURN_IF_ERROR(bound->set_receive_timeout(kReceiveTimeout));
  on_message_ = std::move(on_message);
  {
    std::lock_guard lock(socket_lock_);
    socket_ = std::make_shared<const platform::UdpSocket>(std::move(*bound));
  }
  try {
    receiver_ = std::thread([this] { receive_loop(); });
  } catch (const std::system_error& e) {
    stop();
    return std::unexpected(std::string(e.what()));
  }
  return {};
}

void OscLink::stop() {
  stop_ = true;
  std::lock_guard lock(socket_lock_);
  socket_.reset();
}

void OscLink::wait_stopped() { platform::join_unless_current(receiver_); }

std::shared_ptr<const platform::UdpSocket> OscLink::socket() const {
  std::lock_guard lock(socket_lock_);
  return socket_;
}

bool OscLink::from_console(const platform::UdpAddress& from) const {
  std::lock_guard lock(socket_lock_);
  return console_address_ && *console_address_ == from;
}

void OscLink::send(const std::string& address, std::span<const OscArg> args) {
  auto sock = socket();
  if (!sock) return;
  OscBytes bytes = encode_osc(address, args);
  // The socket is IPv4, so only IPv4 addresses of the console can be reached.
  auto resolved = platform::resolve_udp(host_, port_, platform::AddressFamily::ipv4);
  SystemResult<void> sent;
  if (resolved) {
    {
      // Stored before the datagram leaves: the receive thread compares senders with it and would
      // drop a reply that came back sooner.
      std::lock_guard lock(socket_lock_);
      console_address_ = resolved->front();
    }
    sent = sock->send_to(resolved->front(), bytes);
  } else {
    sent = std::unexpected(resolved.error());
  }
  std::string error = sent ? "" : sent.error();
  {
    std::lock_guard lock(send_error_lock_);
    // A success counts as the empty error, so of failure E, E again, success, E, only the first
    // and last E are logged.
    if (error == last_send_error_) return;
    last_send_error_ = error;
  }
  if (!error.empty()) platform::log_line("[" + host_ + "] UDP: " + error);
}

std::optional<OscMessage> OscLink::request(const std::string& address, std::span<const OscArg> args,
                                           const std::string& reply_address, std::chrono::milliseconds timeout,
                                           int retries) {
  for (int attempt = 0; attempt <= retries; ++attempt) {
    // Each attempt has its own slot and number, so giving one up leaves other waiters alone. A
    // late reply to the first attempt still satisfies the second, as only addresses are compared.
    // With retries 2 and a timeout of 300 ms, a silent console holds the caller for about 900 ms.
    auto slot = std::make_shared<ReplySlot>();
    std::uint64_t request = expect(reply_address, slot);
    send(address, args);
    if (auto reply = slot->wait_for(timeout)) return reply;
    forget(reply_address, request);
  }
  return std::nullopt;
}

std::optional<OscMessage> OscLink::serial_request(const std::string& address, std::span<const OscArg> args,
                                                  const std::string& reply_address,
                                                  std::chrono::milliseconds timeout, int retries) {
  std::lock_guard lock(serial_lock_);
  return request(address, args, reply_address, timeout, retries);
}

std::uint64_t OscLink::expect(const std::string& reply_address, std::shared_ptr<ReplySink> sink) {
  std::uint64_t request = request_counter_.fetch_add(1) + 1;
  std::lock_guard lock(waiters_lock_);
  waiters_[reply_address].push_back(Waiter{request, std::move(sink)});
  return request;
}

void OscLink::forget(const std::string& reply_address, std::uint64_t request) {
  std::lock_guard lock(waiters_lock_);
  auto it = waiters_.find(reply_address);
  if (it == waiters_.end()) return;
  std::erase_if(it->second, [&](const Waiter& w) { return w.request == request; });
  if (it->second.empty()) waiters_.erase(it);
}

void OscLink::receive_loop() {
  std::vector<std::uint8_t> buffer(kReceiveBufferSize);
  while (!stop_) {
    auto sock = socket();
    if (!sock) return;
    platform::Received got = sock->receive(buffer);
    // Released before the handler and sinks run, so that this thread does not keep a stopped
    // link's socket alive meanwhile.
    sock.reset();
    switch (got.status) {
      case platform::ReceiveStatus::timeout:
        break;
      case platform::ReceiveStatus::error:
        std::this_thread::sleep_for(kReceiveErrorPause);
        break;
      case platform::ReceiveStatus::datagram:
        handle_datagram(std::span(buffer.data(), got.size), got.from);
        break;
    }
  }
}

void OscLink::handle_datagram(std::span<const std::uint8_t> bytes, const platform::UdpAddress& from) {
  if (!from_console(from)) return;
  auto msg = decode_osc(bytes);
  if (!msg) return;
  if (msg->address == kNodeAddress) msg->address = kNodeReplyAddress;
  // The handler goes first because deliver takes the message away; a caller woken by its reply
  // thus finds the handler done with it.
  if (on_message_) on_message_(*msg);
  deliver(std::move(*msg));
}

void OscLink::deliver(OscMessage msg) {
  Waiter waiter;
  {
    std::lock_guard lock(waiters_lock_);
    auto it = waiters_.find(msg.address);
    if (it == waiters_.end()) return;
    // There is a front because no empty queue stays in the map: forget and deliver erase a queue
    // along with its last waiter.
    waiter = std::move(it->second.front());
    it->second.erase(it->second.begin());
    if (it->second.empty()) waiters_.erase(it);
  }
  // Runs after the lock is released, since a sink may call expect from here, which takes
  // waiters_lock_ again.
  waiter.sink->put(waiter.request, std::move(msg));
}

}  // namespace veldrin

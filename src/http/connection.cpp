#include "http/connection.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>

#include "http/https_redirect.h"
#include "http/request_reader.h"
#include "http/response_writer.h"
#include "platform/log.h"
#include "tls/tls_stream.h"

namespace veldrin {
namespace {

using platform::SocketHandle;
using Clock = std::chrono::steady_clock;

// Reads of one connection: the usual read timeout, shortened while a head or
// a body is being read so that it ends by its deadline. A deadline may also
// wait for the connection's next byte to start (under TLS, the first byte of
// a record that carries a request).
class ConnectionInput {
 public:
  explicit ConnectionInput(SocketHandle read_handle) : socket_(read_handle) {}

  std::optional<std::size_t> read_some(char* buf, std::size_t len) {
    int timeout_ms = kReadTimeoutMs;
    if (deadline_) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - Clock::now()).count();
      if (left <= 0) return std::nullopt;
      timeout_ms = static_cast<int>(std::min<long long>(left, kReadTimeoutMs));
    }
    if (timeout_ms != applied_timeout_ms_) {
      if (!platform::set_read_timeout(socket_, timeout_ms)) return std::nullopt;
      applied_timeout_ms_ = timeout_ms;
    }
    auto received = platform::receive_some(socket_, buf, len);
    if (!received) return std::nullopt;  // the connection just closes; the text is of no use
    if (*received > 0 && armed_) {
      deadline_ = Clock::now() + *armed_;
      armed_.reset();
    }
    return *received;
  }

  void start_deadline(std::chrono::milliseconds limit) {
    deadline_ = Clock::now() + limit;
    armed_.reset();
  }
  void start_deadline_at_next_byte(std::chrono::milliseconds limit) { armed_ = limit; }
  // Starts it now unless a byte has started it already.
  void ensure_deadline(std::chrono::milliseconds limit) {
    if (!deadline_) start_deadline(limit);
  }
  void end_deadline() {
    deadline_.reset();
    armed_.reset();
  }

 private:
  SocketHandle socket_;
  std::optional<Clock::time_point> deadline_;
  std::optional<std::chrono::milliseconds> armed_;
  int applied_timeout_ms_ = kReadTimeoutMs;
};

// The first bytes of a connection, read to learn what it speaks, and then
// handed out again before anything else is read.
class ReplayedInput {
 public:
  explicit ReplayedInput(ConnectionInput& input) : input_(input) {}

  // The first byte; nothing when the connection ends or fails first.
  std::optional<char> first_byte() {
    char buf[BufferedReader::kBufferSize];
    auto n = input_.read_some(buf, sizeof buf);
    if (!n || *n == 0) return std::nullopt;
    pending_.assign(buf, *n);
    return pending_[0];
  }

  std::optional<std::size_t> read_some(char* buf, std::size_t len) {
    if (pending_.empty()) return input_.read_some(buf, len);
    std::size_t n = std::min(len, pending_.size());
    pending_.copy(buf, n);
    pending_.erase(0, n);
    return n;
  }

 private:
  ConnectionInput& input_;
  std::string pending_;
};

// Both directions of one connection: its socket as it is, or TLS over it.
struct Channel {
  BufferedReader::Source read;
  std::function<bool(std::string_view)> write;
};

// A TLS record of type handshake: what a client's first message begins with.
constexpr char kTlsHandshakeRecord = 0x16;

// Runs one request/reply exchange; false when the connection must close.
bool serve_one(SocketHandle socket, const Channel& channel, BufferedReader& reader, ConnectionInput& input,
               const ConnectionLimits& limits, const std::string& peer, const RequestHandler& handler) {
  input.start_deadline_at_next_byte(limits.head_deadline);
  if (!reader.wait_for_input()) return false;
  input.ensure_deadline(limits.head_deadline);
  auto read = read_request(reader, [&] { input.start_deadline(limits.body_deadline); });
  input.end_deadline();
  if (auto* failure = std::get_if<ReadFailure>(&read)) {
    if (failure->reply_status) channel.write(format_plain_error(*failure->reply_status));
    return false;
  }
  auto& [request, keep_alive, is_head] = std::get<ReadRequest>(read);
  request.peer = peer;
  Response response;
  try {
    response = handler(std::move(request));
  } catch (...) {
    log_request_exception();
    channel.write(format_plain_error(500));
    return false;
  }

  if (response.is_stream()) {
    if (!channel.write(format_head(200, response.headers, "Connection: close\r\n"))) return false;
    platform::set_read_timeout(socket, 0);
    try {
      response.stream(channel.write);
    } catch (...) {
      log_request_exception();
    }
    return false;
  }

  std::string extra = "Content-Length: " + std::to_string(response.body.size()) +
                      "\r\nConnection: " + (keep_alive ? "keep-alive" : "close") + "\r\n";
  if (!channel.write(format_head(response.status, response.headers, extra))) return false;
  if (!is_head && !response.body.empty() && !channel.write(response.body)) return false;
  return keep_alive;
}

void serve_requests(SocketHandle socket, const Channel& channel, ConnectionInput& input,
                    const ConnectionLimits& limits, const std::string& peer, const RequestHandler& handler) {
  BufferedReader reader(channel.read);
  while (serve_one(socket, channel, reader, input, limits, peer, handler)) {
  }
}

// A plain-HTTP request on the TLS port: one redirect, then the end.
void redirect_to_https(SocketHandle socket, ReplayedInput& replayed, ConnectionInput& input,
                       const ConnectionLimits& limits) {
  BufferedReader reader([&replayed](char* buf, std::size_t len) { return replayed.read_some(buf, len); });
  auto read = read_request(reader, [&] { input.start_deadline(limits.body_deadline); });
  if (auto* failure = std::get_if<ReadFailure>(&read)) {
    if (failure->reply_status) platform::send_all(socket, format_plain_error(*failure->reply_status));
    return;
  }
  auto arrived_at = platform::local_address(socket);
  if (!arrived_at) return;
  platform::send_all(socket, https_redirect_reply(std::get<ReadRequest>(read).request, *arrived_at));
}

// A connection to the TLS port, from its first byte: the first bytes and the
// handshake are due by the head deadline.
void serve_tls_port(SocketHandle socket, ConnectionInput& input, const ConnectionLimits& limits,
                    const tls::ServerContext& context, const std::string& peer, const RequestHandler& handler) {
  input.start_deadline(limits.head_deadline);
  ReplayedInput replayed(input);
  auto first = replayed.first_byte();
  if (!first) return;
  if (*first != kTlsHandshakeRecord) return redirect_to_https(socket, replayed, input, limits);
  tls::TlsStream stream(
      context, [&replayed](char* buf, std::size_t len) { return replayed.read_some(buf, len); },
      [socket](std::string_view bytes) { return platform::send_all(socket, bytes); });
  bool secured = stream.handshake();
  input.end_deadline();
  if (!secured) return;
  Channel channel{[&stream](char* buf, std::size_t len) { return stream.read_some(buf, len); },
                  [&stream](std::string_view bytes) { return stream.write_all(bytes); }};
  serve_requests(socket, channel, input, limits, peer, handler);
  stream.close();
}

// Counts one open connection for as long as it lives.
class OpenSlot {
 public:
  explicit OpenSlot(std::shared_ptr<std::atomic<std::size_t>> open) : open_(std::move(open)) { ++*open_; }
  ~OpenSlot() { --*open_; }
  OpenSlot(const OpenSlot&) = delete;
  OpenSlot& operator=(const OpenSlot&) = delete;

 private:
  std::shared_ptr<std::atomic<std::size_t>> open_;
};

}  // namespace

void log_request_exception() {
  std::string text;
  try {
    throw;
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
    text = "nieznany wyjątek";
  }
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::replace(text.begin(), text.end(), '\r', ' ');
  platform::log_line("Błąd podczas obsługi żądania: " + text);
}

void serve_connection(SocketHandle socket, const std::shared_ptr<const RequestHandler>& handler,
                      const ConnectionLimits& limits, const tls::ServerContextPtr& tls) {
  auto peer = platform::peer_ip(socket);
  std::optional<SocketHandle> reading;
  if (peer && platform::set_timeouts(socket, kReadTimeoutMs, kWriteTimeoutMs) && platform::set_no_delay(socket)) {
    reading = platform::duplicate_socket(socket);
  }
  if (reading) {
    ConnectionInput input(*reading);
    if (tls) {
      serve_tls_port(socket, input, limits, *tls, *peer, *handler);
    } else {
      Channel channel{[&input](char* buf, std::size_t len) { return input.read_some(buf, len); },
                      [socket](std::string_view bytes) { return platform::send_all(socket, bytes); }};
      serve_requests(socket, channel, input, limits, *peer, *handler);
    }
    platform::close_socket(*reading);
  }
  platform::close_socket(socket);
}

void start_accept_thread(SocketHandle listener, std::shared_ptr<const RequestHandler> handler,
                         ConnectionLimits limits, tls::ServerContextPtr tls) {
  std::thread([listener, handler = std::move(handler), limits, tls = std::move(tls)] {
    auto open = std::make_shared<std::atomic<std::size_t>>(0);
    const std::string busy = format_plain_error(503);
    for (;;) {
      auto socket = platform::accept_connection(listener);
      if (!socket) {
        // Out of descriptors and the like: pause briefly instead of spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      if (open->load() >= limits.max_open) {
        platform::refuse_socket(*socket, busy);
        continue;
      }
      try {
        auto slot = std::make_shared<OpenSlot>(open);
        std::thread([socket = *socket, handler, slot, limits, tls] {
          serve_connection(socket, handler, limits, tls);
        }).detach();
      } catch (const std::system_error&) {
        platform::close_socket(*socket);  // no thread for it: drop only this connection
      }
    }
  }).detach();
}

}  // namespace veldrin

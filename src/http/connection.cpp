#include "http/connection.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>

#include "http/request_reader.h"
#include "http/response_writer.h"
#include "platform/log.h"

namespace veldrin {
namespace {

using platform::SocketHandle;
using Clock = std::chrono::steady_clock;

// Reads of one connection: the usual read timeout, shortened while a head or
// a body is being read so that it ends by its deadline.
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
    return *received;
  }

  void start_deadline(std::chrono::milliseconds limit) { deadline_ = Clock::now() + limit; }
  void end_deadline() { deadline_.reset(); }

 private:
  SocketHandle socket_;
  std::optional<Clock::time_point> deadline_;
  int applied_timeout_ms_ = kReadTimeoutMs;
};

// Runs one request/reply exchange; false when the connection must close.
bool serve_one(SocketHandle socket, BufferedReader& reader, ConnectionInput& input, const ConnectionLimits& limits,
               const std::string& peer, const RequestHandler& handler) {
  if (!reader.wait_for_input()) return false;
  input.start_deadline(limits.head_deadline);
  auto read = read_request(reader, [&] { input.start_deadline(limits.body_deadline); });
  input.end_deadline();
  if (auto* failure = std::get_if<ReadFailure>(&read)) {
    if (failure->reply_status) platform::send_all(socket, format_plain_error(*failure->reply_status));
    return false;
  }
  auto& [request, keep_alive, is_head] = std::get<ReadRequest>(read);
  request.peer = peer;
  Response response;
  try {
    response = handler(std::move(request));
  } catch (...) {
    log_request_exception();
    platform::send_all(socket, format_plain_error(500));
    return false;
  }

  if (response.is_stream()) {
    if (!platform::send_all(socket, format_head(200, response.headers, "Connection: close\r\n"))) return false;
    platform::set_read_timeout(socket, 0);
    try {
      response.stream([socket](std::string_view bytes) { return platform::send_all(socket, bytes); });
    } catch (...) {
      log_request_exception();
    }
    return false;
  }

  std::string extra = "Content-Length: " + std::to_string(response.body.size()) +
                      "\r\nConnection: " + (keep_alive ? "keep-alive" : "close") + "\r\n";
  if (!platform::send_all(socket, format_head(response.status, response.headers, extra))) return false;
  if (!is_head && !response.body.empty() && !platform::send_all(socket, response.body)) return false;
  return keep_alive;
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
                      const ConnectionLimits& limits) {
  auto peer = platform::peer_ip(socket);
  std::optional<SocketHandle> reading;
  if (peer && platform::set_timeouts(socket, kReadTimeoutMs, kWriteTimeoutMs) && platform::set_no_delay(socket)) {
    reading = platform::duplicate_socket(socket);
  }
  if (reading) {
    ConnectionInput input(*reading);
    BufferedReader reader([&input](char* buf, std::size_t len) { return input.read_some(buf, len); });
    while (serve_one(socket, reader, input, limits, *peer, *handler)) {
    }
    platform::close_socket(*reading);
  }
  platform::close_socket(socket);
}

void start_accept_thread(SocketHandle listener, std::shared_ptr<const RequestHandler> handler,
                         ConnectionLimits limits) {
  std::thread([listener, handler = std::move(handler), limits] {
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
        std::thread([socket = *socket, handler, slot, limits] {
          serve_connection(socket, handler, limits);
        }).detach();
      } catch (const std::system_error&) {
        platform::close_socket(*socket);  // no thread for it: drop only this connection
      }
    }
  }).detach();
}

}  // namespace veldrin

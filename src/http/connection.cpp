#include "http/connection.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "http/request_reader.h"
#include "http/response_writer.h"

namespace veldrin {
namespace {

using platform::SocketHandle;

// Runs one request/reply exchange; false when the connection must close.
bool serve_one(SocketHandle socket, BufferedReader& reader, const std::string& peer, const RequestHandler& handler) {
  auto read = read_request(reader);
  if (auto* failure = std::get_if<ReadFailure>(&read)) {
    if (failure->status != 0) {
      platform::send_all(socket, format_plain_error(static_cast<std::uint16_t>(failure->status)));
    }
    return false;
  }
  auto& [request, keep_alive, is_head] = std::get<ReadRequest>(read);
  request.peer = peer;
  Response response = handler(std::move(request));

  if (response.is_stream()) {
    if (!platform::send_all(socket, format_head(200, response.headers, "Connection: close\r\n"))) return false;
    platform::set_read_timeout(socket, 0);
    response.stream([socket](std::string_view bytes) { return platform::send_all(socket, bytes); });
    return false;
  }

  std::string extra = "Content-Length: " + std::to_string(response.body.size()) +
                      "\r\nConnection: " + (keep_alive ? "keep-alive" : "close") + "\r\n";
  if (!platform::send_all(socket, format_head(response.status, response.headers, extra))) return false;
  if (!is_head && !response.body.empty() && !platform::send_all(socket, response.body)) return false;
  return keep_alive;
}

}  // namespace

void serve_connection(SocketHandle socket, const std::shared_ptr<const RequestHandler>& handler) {
  auto peer = platform::peer_ip(socket);
  std::optional<SocketHandle> reading;
  if (peer && platform::set_timeouts(socket, kReadTimeoutMs, kWriteTimeoutMs) && platform::set_no_delay(socket)) {
    reading = platform::duplicate_socket(socket);
  }
  if (reading) {
    SocketHandle read_handle = *reading;
    BufferedReader reader([read_handle](char* buf, std::size_t len) {
      return platform::receive_some(read_handle, buf, len);
    });
    while (serve_one(socket, reader, *peer, *handler)) {
    }
    platform::close_socket(read_handle);
  }
  platform::close_socket(socket);
}

void start_accept_thread(SocketHandle listener, std::shared_ptr<const RequestHandler> handler) {
  std::thread([listener, handler = std::move(handler)] {
    for (;;) {
      auto socket = platform::accept_connection(listener);
      if (!socket) {
        // Out of descriptors and the like: pause briefly instead of spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      try {
        std::thread(serve_connection, *socket, handler).detach();
      } catch (const std::system_error&) {
        platform::close_socket(*socket);  // no thread for it: drop only this connection
      }
    }
  }).detach();
}

}  // namespace veldrin

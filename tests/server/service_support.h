#pragma once
// An in-process server on 127.0.0.1 with its own data directory, sessions
// made directly in its state, JSON calls over HTTP, and event-stream clients.
#include <gtest/gtest.h>

#include <chrono>
#include <concepts>
#include <memory>
#include <optional>
#include <string>

#include "auth/secret_hash.h"
#include "server/start.h"
#include "support/http_client.h"
#include "support/temp_dir.h"

namespace veldrin::test {

struct Reply {
  int status = 0;
  Json body;
  std::string code() const { return body.is_object() && body.contains("code") ? body["code"].get<std::string>() : ""; }
};

class ServiceServer {
 public:
  explicit ServiceServer(const std::filesystem::path& data_dir, DiscoverySettings discovery = {},
                         TlsSettings tls = {}, ConnectionLimits limits = {})
      : tls_(tls.enabled) {
    auto started = start_server({"127.0.0.1", 0, data_dir, std::move(discovery), std::move(tls)}, limits);
    EXPECT_TRUE(started.has_value());
    if (started) handle_ = std::move(*started);
    admin = new_session(std::nullopt);
  }

  AppState& state() { return *handle_.state; }
  const ServerHandle& handle() const { return handle_; }
  std::uint16_t port() const { return handle_.bound.port; }

  std::string new_session(std::optional<std::string> viewer_id) {
    return state().auth.sessions.new_session(std::move(viewer_id), state().auth.now());
  }
  std::string viewer_session(const std::string& name, bool allow_presets) {
    auto added = state().auth.viewers.add(name, *hash_secret(name + "-password"), allow_presets);
    EXPECT_TRUE(added.has_value());
    return added ? new_session(added->id) : "";
  }

  Reply call(const std::string& method, const std::string& path, const std::string& body = "",
             const std::string& token = "") {
    HeaderList headers{{"Cookie", "vldr_sid=" + (token.empty() ? admin : token)}};
    if (method != "GET" && method != "HEAD") headers.emplace_back("Content-Type", "application/json");
    auto raw = HttpClient::request(port(), method, path, headers, body, tls_);
    EXPECT_TRUE(raw.has_value()) << method << " " << path;
    if (!raw) return {};
    return {raw->status, Json::parse(raw->body, nullptr, false)};
  }
  template <class Body>
    requires std::same_as<Body, Json>
  Reply call(const std::string& method, const std::string& path, const Body& body, const std::string& token = "") {
    return call(method, path, body.dump(), token);
  }

  std::string admin;

 private:
  bool tls_ = false;
  ServerHandle handle_;
};

// One open GET /api/events.
class EventStream {
 public:
  EventStream(std::uint16_t port, const std::string& token, bool tls = false)
      : client_(std::make_unique<HttpClient>(port)) {
    std::string head = "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: vldr_sid=" + token + "\r\n\r\n";
    if ((!tls || client_->start_tls()) && client_->send(head)) head_ = client_->read_response(false);
  }

  const std::optional<RawResponse>& head() const { return head_; }
  HttpClient& raw() { return *client_; }

  // The next message up to its blank line: "data: ..." or ": ping"; nothing
  // on close or after the client's 10-second read timeout.
  std::optional<std::string> next_message() {
    std::string message;
    while (!message.ends_with("\n\n")) {
      auto byte = client_->read_bytes(1);
      if (!byte) return std::nullopt;
      message += *byte;
    }
    return message.substr(0, message.size() - 2);
  }

  // The next "data:" message as JSON, skipping pings and events of other types.
  std::optional<Json> next_event(const std::string& type) {
    for (;;) {
      auto message = next_message();
      if (!message) return std::nullopt;
      if (!message->starts_with("data: ")) continue;
      Json event = Json::parse(message->substr(6), nullptr, false);
      if (event.is_object() && event["type"] == type) return event;
    }
  }

  void close() { client_.reset(); }

 private:
  std::unique_ptr<HttpClient> client_;
  std::optional<RawResponse> head_;
};

}  // namespace veldrin::test

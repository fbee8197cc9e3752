#pragma once
// Calling the router directly with a data directory of its own, a movable
// clock and, unless a test wants it, no pause after failed attempts.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "auth/auth_state.h"
#include "auth/secret_hash.h"
#include "services/app_state.h"
#include "server/router.h"
#include "support/temp_dir.h"

namespace veldrin::test {

inline constexpr const char* kRemotePeer = "192.168.1.30";
inline constexpr const char* kLocalPeer = "127.0.0.1";

class AuthRoutesFixture : public testing::Test {
 protected:
  TempDir dir;
  AppState state;
  std::uint64_t now = 1'700'000'000'000;

  void SetUp() override { reload(std::nullopt); }

  // A fresh access-control state over the same data directory.
  void reload(std::optional<std::string> env_password) {
    load_auth_state(state.auth, dir.path(), std::move(env_password));
    state.data_dir = dir.path();
    state.port = 8032;
    state.auth.clock = [this] { return now; };
    state.auth.failure_pause = std::chrono::milliseconds(0);
  }

  Response call(const std::string& method, const std::string& path, const std::string& body = "",
                const std::string& token = "", const std::string& peer = kRemotePeer, HeaderList extra = {}) {
    Request r;
    r.method = method;
    r.path = path;
    r.body = body;
    r.peer = peer;
    if (method != "GET" && method != "HEAD") r.headers.emplace_back("Content-Type", "application/json");
    if (!token.empty()) r.headers.emplace_back("Cookie", "vldr_sid=" + token);
    for (auto& h : extra) r.headers.push_back(std::move(h));
    return route(state, r);
  }

  Response post(const std::string& path, const Json& body, const std::string& token = "",
                const std::string& peer = kRemotePeer) {
    return call("POST", path, body.dump(), token, peer);
  }

  static std::string code_of(const Response& r) {
    auto body = Json::parse(r.body, nullptr, false);
    return body.is_object() && body.contains("code") ? body["code"].get<std::string>() : "";
  }

  // The token of the reply's Set-Cookie header, "" without one.
  static std::string token_of(const Response& r) {
    auto cookie = find_header(r.headers, "Set-Cookie");
    if (!cookie) return "";
    auto start = cookie->find('=') + 1;
    return std::string(cookie->substr(start, cookie->find(';') - start));
  }

  std::string admin_session() { return state.auth.sessions.new_session(std::nullopt, now); }

  std::string add_viewer(const std::string& name, const std::string& password, bool allow_presets = false) {
    auto added = state.auth.viewers.add(name, *hash_secret(password), allow_presets);
    EXPECT_TRUE(added);
    return added ? added->id : "";
  }

  int me_status(const std::string& token) { return call("GET", "/api/me", "", token).status; }
};

}  // namespace veldrin::test

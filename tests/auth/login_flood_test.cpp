// Password endpoints under load, over real sockets: attempts that run at once
// share the client's budget, bodies of credentials are small, and the first
// set-up happens once, from this computer's own names only.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "auth/admin_password.h"
#include "server/auth_endpoint_helpers.h"
#include "server/service_support.h"

namespace veldrin {
namespace {

using test::HttpClient;

std::string post_head(const std::string& path, std::uint16_t port, const std::string& body, const std::string& host) {
  return "POST " + path + " HTTP/1.1\r\nHost: " + host + ":" + std::to_string(port) +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// Sends every request before reading any reply, so that they run at once.
std::vector<test::RawResponse> send_together(std::uint16_t port, const std::vector<std::string>& requests) {
  std::vector<std::unique_ptr<HttpClient>> clients;
  for (std::size_t i = 0; i < requests.size(); ++i) clients.push_back(std::make_unique<HttpClient>(port));
  for (std::size_t i = 0; i < requests.size(); ++i) EXPECT_TRUE(clients[i]->send(requests[i]));
  std::vector<test::RawResponse> replies;
  for (auto& client : clients) {
    auto reply = client->read_response();
    EXPECT_TRUE(reply);
    if (reply) replies.push_back(*reply);
  }
  return replies;
}

std::string code_of(const test::RawResponse& r) {
  Json body = Json::parse(r.body, nullptr, false);
  return body.is_object() && body.contains("code") ? body["code"].get<std::string>() : "";
}

TEST(LoginFlood, AttemptsRunningAtOnceCannotExceedTheBudget) {
  test::TempDir dir;
  test::ServiceServer server(dir.path());
  ASSERT_TRUE(set_admin_password(server.state().auth, "admin-password"));
  std::vector<std::string> wrong(9, post_head("/api/login", server.port(), R"({"password":"wrong-guess"})", "127.0.0.1"));
  auto replies = send_together(server.port(), wrong);
  ASSERT_EQ(replies.size(), 9u);
  auto count = [&](int status) {
    return std::count_if(replies.begin(), replies.end(), [&](const auto& r) { return r.status == status; });
  };
  EXPECT_EQ(count(401), 5);
  EXPECT_EQ(count(429), 4);
  for (const auto& r : replies) {
    if (r.status != 429) continue;
    EXPECT_EQ(code_of(r), "too_many_attempts");
    EXPECT_GT(Json::parse(r.body)["params"]["s"].get<int>(), 0);
  }
  // The five failures block the client, the right password included.
  auto right = HttpClient::request(server.port(), "POST", "/api/login", {{"Content-Type", "application/json"}},
                                   R"({"password":"admin-password"})");
  ASSERT_TRUE(right);
  EXPECT_EQ(right->status, 429);
}

TEST(LoginFlood, CredentialBodiesOverTheLimitAreRefusedUnparsed) {
  test::TempDir dir;
  test::ServiceServer server(dir.path());
  ASSERT_TRUE(set_admin_password(server.state().auth, "admin-password"));
  std::string flood = "[";
  while (flood.size() < kMaxCredentialsBodyBytes) flood += "{},";
  flood += "{}]";
  for (const char* path : {"/api/login", "/api/recover", "/api/auth/password"}) {
    auto r = HttpClient::request(server.port(), "POST", path,
                                 {{"Content-Type", "application/json"}, {"Cookie", "vldr_sid=" + server.admin}}, flood);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->status, 413) << path;
    EXPECT_EQ(code_of(*r), "bad_params") << path;
  }
  // A refused body is no failed attempt.
  EXPECT_EQ(server.state().auth.failures.blocked_seconds("127.0.0.1", server.state().auth.now()), 0u);
  auto fits = HttpClient::request(server.port(), "POST", "/api/login", {{"Content-Type", "application/json"}},
                                  Json{{"password", "admin-password"}, {"pad", std::string(7000, 'x')}}.dump());
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->status, 200);
}

TEST(FirstSetup, AHostNameOtherThanThisComputersIsRefused) {
  test::TempDir dir;
  test::ServiceServer server(dir.path());
  // A page served from another name that resolves to 127.0.0.1 (DNS
  // rebinding): Origin and Host agree, the peer is loopback.
  HttpClient rebound(server.port());
  std::string body = R"({"password":"attacker-pass"})";
  ASSERT_TRUE(rebound.send("POST /api/setup HTTP/1.1\r\nHost: rebind.example:" + std::to_string(server.port()) +
                           "\r\nOrigin: http://rebind.example:" + std::to_string(server.port()) +
                           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\nConnection: close\r\n\r\n" + body));
  auto refused = rebound.read_response();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 403);
  EXPECT_EQ(code_of(*refused), "setup_local_only");
  EXPECT_FALSE(admin_configured(server.state().auth));

  for (const char* host : {"localhost", "[::1]", "127.0.0.1"}) {
    auto state = send_together(server.port(), {"GET /api/setup HTTP/1.1\r\nHost: " + std::string(host) +
                                                   "\r\nConnection: close\r\n\r\n"});
    ASSERT_EQ(state.size(), 1u);
    EXPECT_EQ(Json::parse(state[0].body)["local"], true) << host;
  }
  auto from_page = send_together(server.port(), {"GET /api/setup HTTP/1.1\r\nHost: rebind.example\r\n\r\n"});
  ASSERT_EQ(from_page.size(), 1u);
  EXPECT_EQ(Json::parse(from_page[0].body), Json::parse(R"({"configured":false,"local":false})"));

  auto local = send_together(server.port(), {post_head("/api/setup", server.port(), body, "localhost")});
  ASSERT_EQ(local.size(), 1u);
  EXPECT_EQ(local[0].status, 200);
}

TEST(FirstSetup, OfFiveAtOnceExactlyOneSucceeds) {
  test::TempDir dir;
  test::ServiceServer server(dir.path());
  std::vector<std::string> setups;
  for (int i = 0; i < 5; ++i) {
    setups.push_back(post_head("/api/setup", server.port(), Json{{"password", "password-" + std::to_string(i)}}.dump(),
                               "127.0.0.1"));
  }
  auto replies = send_together(server.port(), setups);
  ASSERT_EQ(replies.size(), 5u);
  int winner = -1;
  for (int i = 0; i < 5; ++i) {
    if (replies[i].status == 200) {
      EXPECT_EQ(winner, -1) << "a second set-up succeeded";
      winner = i;
    } else {
      EXPECT_EQ(replies[i].status, 409);
      EXPECT_EQ(code_of(replies[i]), "pw_already_set");
    }
  }
  ASSERT_NE(winner, -1);
  // The winner's password and recovery code are the ones that work.
  EXPECT_TRUE(check_admin_password(server.state().auth, "password-" + std::to_string(winner)));
  std::string code = Json::parse(replies[winner].body)["recoveryCode"];
  auto recovered = server.call("POST", "/api/recover", Json{{"code", code}, {"password", "password-new"}});
  EXPECT_EQ(recovered.status, 200);
}

}  // namespace
}  // namespace veldrin

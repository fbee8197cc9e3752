// Access control end to end over loopback HTTP against a started server.
#include <gtest/gtest.h>

#include <chrono>

#include "core/json.h"
#include "server/start.h"
#include "support/http_client.h"
#include "support/temp_dir.h"

namespace veldrin {
namespace {

class AuthOverHttp : public testing::Test {
 protected:
  test::TempDir dir;
  std::uint16_t port = 0;

  void SetUp() override {
    auto server = start_server({"127.0.0.1", 0, dir.path()});
    ASSERT_TRUE(server.has_value());
    port = server->bound.port;
  }

  test::RawResponse send(const std::string& method, const std::string& path, const std::string& token = "",
                         const std::string& body = "") {
    HeaderList headers;
    if (method != "GET") headers.emplace_back("Content-Type", "application/json");
    if (!token.empty()) headers.emplace_back("Cookie", "theme=dark; vldr_sid=" + token);
    auto reply = test::HttpClient::request(port, method, path, headers, body);
    EXPECT_TRUE(reply);
    return reply.value_or(test::RawResponse{});
  }

  static std::string token_of(const test::RawResponse& r) {
    auto cookie = r.header("Set-Cookie");
    if (!cookie) return "";
    auto start = cookie->find('=') + 1;
    return std::string(cookie->substr(start, cookie->find(';') - start));
  }
};

TEST_F(AuthOverHttp, SetupViewerLoginAndLogout) {
  EXPECT_EQ(send("GET", "/api/me").status, 401);
  EXPECT_EQ(send("GET", "/").header("Location"), "/login");
  Json state = Json::parse(send("GET", "/api/setup").body);
  EXPECT_EQ(state["configured"], false);
  EXPECT_EQ(state["local"], true);
  EXPECT_TRUE(state["urls"].is_array());

  auto setup = send("POST", "/api/setup", "", R"({"password":"admin-pass"})");
  ASSERT_EQ(setup.status, 200) << setup.body;
  EXPECT_EQ(setup.header("Cache-Control"), "no-store");
  EXPECT_EQ(setup.header("X-Frame-Options"), "DENY");
  std::string admin = token_of(setup);
  ASSERT_EQ(admin.size(), 64u);
  EXPECT_EQ(Json::parse(send("GET", "/api/me", admin).body)["role"], "admin");
  EXPECT_EQ(send("GET", "/", admin).status, 200);

  auto created = send("POST", "/api/auth/viewers", admin, R"({"name":"Stage","password":"stage-pass"})");
  ASSERT_EQ(created.status, 201) << created.body;
  auto viewer_login = send("POST", "/api/login", "", R"({"password":"stage-pass"})");
  ASSERT_EQ(viewer_login.status, 200);
  std::string viewer = token_of(viewer_login);
  Json me = Json::parse(send("GET", "/api/me", viewer).body);
  EXPECT_EQ(me["role"], "viewer");
  EXPECT_EQ(me["name"], "Stage");
  EXPECT_EQ(Json::parse(send("GET", "/api/auth/viewers", viewer).body)["code"], "admin_only");

  auto started = std::chrono::steady_clock::now();
  auto wrong = send("POST", "/api/login", "", R"({"password":"wrong-pass"})");
  EXPECT_EQ(wrong.status, 401);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
  EXPECT_FALSE(wrong.header("Set-Cookie"));

  auto out = send("POST", "/api/logout", viewer);
  EXPECT_EQ(out.status, 200);
  EXPECT_EQ(out.header("Set-Cookie"), "vldr_sid=; HttpOnly; SameSite=Strict; Path=/; Max-Age=0");
  EXPECT_EQ(send("GET", "/api/me", viewer).status, 401);
  EXPECT_EQ(send("GET", "/api/me", admin).status, 200);
}

TEST_F(AuthOverHttp, SetupThroughAProxyIsRefused) {
  auto proxied = test::HttpClient::request(port, "POST", "/api/setup",
                                           {{"Content-Type", "application/json"}, {"X-Forwarded-For", "10.1.2.3"}},
                                           R"({"password":"admin-pass"})");
  ASSERT_TRUE(proxied);
  EXPECT_EQ(proxied->status, 403);
  EXPECT_EQ(Json::parse(proxied->body)["code"], "setup_local_only");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "auth.json"));
  EXPECT_EQ(Json::parse(send("GET", "/api/setup").body)["configured"], false);
}

}  // namespace
}  // namespace veldrin

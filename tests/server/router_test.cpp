// Dispatch without sockets: the router is called with parsed requests.
#include "server/router.h"

#include <gtest/gtest.h>

#include "assets/embedded_files.h"
#include "server/reply.h"

namespace veldrin {
namespace {

Request make(std::string method, std::string path, HeaderList headers = {}, std::string body = "") {
  Request r;
  r.method = std::move(method);
  r.path = std::move(path);
  r.headers = std::move(headers);
  r.body = std::move(body);
  r.peer = "192.168.1.30";
  return r;
}

const HeaderList kSecurity = {
    {"X-Frame-Options", "DENY"},
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},
    {"Content-Security-Policy", "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:"},
};

bool ends_with_security_headers(const Response& r) {
  if (r.headers.size() < kSecurity.size()) return false;
  return std::equal(kSecurity.begin(), kSecurity.end(), r.headers.end() - static_cast<long>(kSecurity.size()));
}

class RouterTest : public testing::Test {
 protected:
  AppState state;
  Response get(const std::string& path) { return route(state, make("GET", path)); }
};

TEST_F(RouterTest, PublicFilesAndGate) {
  struct Case {
    std::string method, path;
    int status;
    const char* type;  // Content-Type, or nullptr when checked otherwise
  };
  const Case cases[] = {
      {"GET", "/login", 200, "text/html; charset=utf-8"},
      {"GET", "/style.css", 200, "text/css; charset=utf-8"},
      {"GET", "/favicon.svg", 200, "image/svg+xml"},
      {"GET", "/i18n.js", 200, "text/javascript; charset=utf-8"},
      {"GET", "/login.js", 200, "text/javascript; charset=utf-8"},
      {"GET", "/locales/xx.js", 404, "text/plain; charset=utf-8"},
      {"GET", "/locales/", 404, "text/plain; charset=utf-8"},
      {"GET", "/app.js", 302, "text/plain; charset=utf-8"},
      {"GET", "/", 302, "text/plain; charset=utf-8"},
      {"GET", "/Login", 302, "text/plain; charset=utf-8"},
      {"GET", "/api/mixers", 401, "application/json; charset=utf-8"},
      {"HEAD", "/api/setup", 401, "application/json; charset=utf-8"},
      {"GET", "/api/events", 401, "application/json; charset=utf-8"},
  };
  for (const auto& c : cases) {
    Response r = route(state, make(c.method, c.path));
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_EQ(find_header(r.headers, "Content-Type"), c.type) << c.path;
    EXPECT_TRUE(ends_with_security_headers(r)) << c.path;
  }
}

TEST_F(RouterTest, FilesAreServedByteForByteWithNoCache) {
  Response r = get("/style.css");
  const EmbeddedFile* file = find_embedded_file("style.css");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(r.body, file->bytes);
  EXPECT_EQ(r.headers[1], (std::pair<std::string, std::string>{"Cache-Control", "no-cache"}));
  Response missing = get("/locales/de.js");
  EXPECT_EQ(missing.body, "Not found");
}

TEST_F(RouterTest, RedirectsPagesAndRefusesApiWithoutSession) {
  Response page = get("/app.js");
  EXPECT_EQ(page.body, "");
  EXPECT_EQ(find_header(page.headers, "Location"), "/login");
  Response api = get("/api/me");
  EXPECT_EQ(api.body, R"({"error":"Login required.","code":"login_required","params":{}})");
  EXPECT_EQ(find_header(api.headers, "Cache-Control"), "no-store");
}

TEST_F(RouterTest, WritingRequestsNeedSameOriginAndJson) {
  const std::string json = "application/json";
  struct Case {
    HeaderList headers;
    int status;
    const char* code;  // nullptr: passed the checks (then the gate answers 401)
  };
  const Case cases[] = {
      {{{"Origin", "http://192.168.1.20:8032"}, {"Host", "192.168.1.20:8032"}, {"Content-Type", json}}, 401, nullptr},
      {{{"Origin", "http://localhost:8032"}, {"Host", "192.168.1.20:8032"}, {"Content-Type", json}}, 403, "bad_origin"},
      {{{"Origin", "null"}, {"Host", "x"}, {"Content-Type", json}}, 403, "bad_origin"},
      {{{"Origin", "http://a:1"}, {"Content-Type", json}}, 403, "bad_origin"},
      {{{"Content-Type", json}}, 401, nullptr},
      {{{"Content-Type", "application/json; charset=utf-8"}}, 401, nullptr},
      {{{"Content-Type", "text/plain"}}, 415, "json_required"},
      {{{"Content-Type", "Application/JSON; charset=x"}}, 415, "json_required"},
      {{{"Content-Type", "application/jso"}}, 415, "json_required"},
      {{}, 415, "json_required"},
  };
  for (const auto& c : cases) {
    Response r = route(state, make("POST", "/api/login-not-public", c.headers));
    EXPECT_EQ(r.status, c.status);
    if (c.code) {
      EXPECT_NE(r.body.find(std::string("\"code\":\"") + c.code + "\""), std::string::npos) << r.body;
    }
    EXPECT_TRUE(ends_with_security_headers(r));
  }
  // The checks come before the public files, for any method but GET and HEAD.
  EXPECT_EQ(route(state, make("DELETE", "/style.css")).status, 415);
  EXPECT_EQ(route(state, make("get", "/style.css")).status, 415);
  // A JSON POST to a page without a session is redirected.
  EXPECT_EQ(route(state, make("POST", "/", {{"Content-Type", json}})).status, 302);
}

TEST(Reply, HelpersAndErrorForm) {
  ApiError e = api_error(ErrorKind::unprocessable, "no_x32_reply", {{"ip", "10.0.0.9"}, {"port", 10023}});
  e.extra["canForce"] = true;
  Response r = error_reply(e);
  EXPECT_EQ(r.status, 422);
  EXPECT_EQ(r.body,
            R"({"error":"No reply from an X32 at 10.0.0.9:10023. Check the address and that the mixer is on the same network.",)"
            R"("code":"no_x32_reply","params":{"ip":"10.0.0.9","port":10023},"canForce":true})");
  EXPECT_EQ(r.headers, (HeaderList{{"Content-Type", "application/json; charset=utf-8"}, {"Cache-Control", "no-store"}}));
  EXPECT_EQ(text_reply(404, "Not found").headers[0].second, "text/plain; charset=utf-8");

  EXPECT_EQ(body_as_json(make("POST", "/", {}, "")).value(), Json::object());
  EXPECT_EQ(body_as_json(make("POST", "/", {}, " 7 ")).value(), 7);
  EXPECT_EQ(body_as_json(make("POST", "/", {}, "{x}")).error().code, "bad_json");
  EXPECT_EQ(http_status(body_as_json(make("POST", "/", {}, "{} {}")).error().kind), 400);
}

TEST(Reply, SessionCookie) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"vldr_sid=; vldr_sid=abc", "abc"},
      {" a=1 ; vldr_sid = t0k ", "t0k"},
      {"vldr_sid", std::nullopt},
      {"other=1", std::nullopt},
      {"x=1;;vldr_sid=a=b", "a=b"},
  };
  for (const auto& [cookie, token] : cases) {
    EXPECT_EQ(session_cookie(make("GET", "/", {{"Cookie", cookie}})), token) << cookie;
  }
  EXPECT_EQ(session_cookie(make("GET", "/", {{"Cookie", "a=1"}, {"Cookie", "vldr_sid=x"}})), std::nullopt);
}

TEST(Reply, LocalRequests) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"127.0.0.1", nullptr, true},          {"127.4.5.6", nullptr, true},
      {"::1", nullptr, true},                {"::ffff:127.0.0.1", nullptr, true},
      {"::ffff:10.0.0.1", nullptr, false},   {"192.168.1.20", nullptr, false},
      {"127.0.0.1", "x-forwarded-for", false}, {"::1", "Forwarded", false},
      {"::127.0.0.1", nullptr, false},
  };
  for (const auto& [peer, header, local] : cases) {
    Request r = make("POST", "/api/setup");
    r.peer = peer;
    if (header) r.headers.emplace_back(header, "1.2.3.4");
    EXPECT_EQ(is_local_request(r), local) << peer;
  }
}

}  // namespace
}  // namespace veldrin

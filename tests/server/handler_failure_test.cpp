// A handler that throws: its request gets a 500 "internal" reply, the text of
// the exception one log line, and the server goes on serving, also on the
// same connection.
#include <gtest/gtest.h>

#include <stdexcept>

#include "http/connection.h"
#include "server/router.h"
#include "support/http_client.h"

namespace veldrin {
namespace {

Result<Response> throws_runtime_error(RouteCall&) { throw std::runtime_error("no slot 7\nfor you"); }
Result<Response> throws_other(RouteCall&) { throw 42; }
Result<Response> answers(RouteCall&) {
  Response r;
  r.body = "fine";
  return r;
}

const std::vector<Route> kRoutes = {
    {"GET", "/throws", Access::open, throws_runtime_error},
    {"GET", "/throws-other", Access::open, throws_other},
    {"GET", "/fine", Access::open, answers},
};

class HandlerFailure : public testing::Test {
 protected:
  void SetUp() override {
    platform::init_sockets();
    auto listener = platform::listen_tcp("127.0.0.1", 0, 128);
    ASSERT_TRUE(listener.has_value());
    port_ = listener->bound.port;
    auto handler = std::make_shared<const RequestHandler>([this](Request r) { return route(state_, r, kRoutes); });
    start_accept_thread(listener->handle, handler);
  }

  AppState state_;
  std::uint16_t port_ = 0;
};

TEST_F(HandlerFailure, ThrowingHandlerGetsInternalErrorAndTheConnectionGoesOn) {
  test::HttpClient client(port_);
  struct Case {
    const char* path;
    const char* log_line;
  };
  const Case cases[] = {
      {"/throws", "Błąd podczas obsługi żądania: no slot 7 for you\n"},
      {"/throws-other", "Błąd podczas obsługi żądania: nieznany wyjątek\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(client.send(std::string("GET ") + c.path + " HTTP/1.1\r\n\r\n"));
    auto failed = client.read_response();
    std::string logged = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, 500);
    EXPECT_EQ(failed->status_line, "HTTP/1.1 500 Internal Server Error");
    EXPECT_EQ(failed->header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(failed->header("X-Frame-Options"), "DENY");
    EXPECT_EQ(failed->header("Connection"), "keep-alive");
    auto body = Json::parse(failed->body);
    EXPECT_EQ(body["code"], "internal");
    EXPECT_EQ(body["params"], Json::object());
    EXPECT_NE(logged.find(c.log_line), std::string::npos) << logged;

    ASSERT_TRUE(client.send("GET /fine HTTP/1.1\r\n\r\n"));
    auto next = client.read_response();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 200);
    EXPECT_EQ(next->body, "fine");
  }
  auto other = test::HttpClient::request(port_, "GET", "/fine");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->body, "fine");
}

}  // namespace
}  // namespace veldrin

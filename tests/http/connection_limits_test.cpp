// The listener's limits over real loopback sockets: the cap on open
// connections and the deadlines for a request head and its body.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "http/connection.h"
#include "support/http_client.h"

namespace veldrin {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool eventually(const std::function<bool()>& check, std::chrono::milliseconds limit = 5000ms) {
  for (auto end = Clock::now() + limit; Clock::now() < end; std::this_thread::sleep_for(20ms)) {
    if (check()) return true;
  }
  return check();
}

class ListenerLimits : public testing::Test {
 protected:
  void start(ConnectionLimits limits) {
    platform::init_sockets();
    auto listener = platform::listen_tcp("127.0.0.1", 0, 128);
    ASSERT_TRUE(listener.has_value());
    port_ = listener->bound.port;
    auto handler = std::make_shared<const RequestHandler>([release = release_](Request r) {
      Response out;
      if (r.path == "/stream") {
        // A stream that lasts until the test ends.
        out.stream = [release](const StreamWrite& write) {
          write("open");
          for (int i = 0; i < 500 && !*release; ++i) std::this_thread::sleep_for(10ms);
        };
      } else {
        out.body = "served " + r.path + (r.body.empty() ? "" : " " + r.body);
      }
      return out;
    });
    start_accept_thread(listener->handle, handler, limits);
  }
  void TearDown() override { *release_ = true; }

  // A keep-alive connection that has been served once.
  std::unique_ptr<test::HttpClient> held_connection() {
    auto client = std::make_unique<test::HttpClient>(port_);
    EXPECT_TRUE(client->send("GET /hold HTTP/1.1\r\n\r\n"));
    auto reply = client->read_response();
    EXPECT_TRUE(reply && reply->status == 200);
    return client;
  }

  std::uint16_t port_ = 0;
  std::shared_ptr<std::atomic<bool>> release_ = std::make_shared<std::atomic<bool>>(false);
};

TEST_F(ListenerLimits, AboveTheCapANewConnectionGetsBusyAndServiceResumesBelowIt) {
  start({.max_open = 4, .head_deadline = kHeadDeadline});
  std::vector<std::unique_ptr<test::HttpClient>> held;
  for (int i = 0; i < 3; ++i) held.push_back(held_connection());
  // An event stream counts like any other connection.
  auto stream = std::make_unique<test::HttpClient>(port_);
  ASSERT_TRUE(stream->send("GET /stream HTTP/1.1\r\n\r\n"));
  ASSERT_TRUE(stream->read_response(false));
  ASSERT_EQ(stream->read_bytes(4), "open");

  for (int i = 0; i < 2; ++i) {
    test::HttpClient refused(port_);
    auto reply = refused.read_response();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status_line, "HTTP/1.1 503 Service Unavailable");
    EXPECT_EQ(reply->body, "Service Unavailable");
    EXPECT_EQ(reply->header("Connection"), "close");
    EXPECT_TRUE(refused.closed_by_peer());
  }
  // The connections already open are still served.
  ASSERT_TRUE(held[0]->send("GET /again HTTP/1.1\r\n\r\n"));
  auto again = held[0]->read_response();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->body, "served /again");

  // One closes: a new client is served again.
  held.pop_back();
  EXPECT_TRUE(eventually([&] {
    auto r = test::HttpClient::request(port_, "GET", "/new");
    return r && r->status == 200 && r->body == "served /new";
  }));
}

TEST_F(ListenerLimits, AHeadMustBeCompleteByItsDeadline) {
  start({.max_open = kMaxOpenConnections, .head_deadline = 1000ms});
  // A head dribbled a byte at a time, each well within the read timeout.
  test::HttpClient slow(port_);
  auto first_byte = Clock::now();
  ASSERT_TRUE(slow.send("G"));
  std::string rest = "ET / HTTP/1.1\r\nX-Slow: " + std::string(200, 'a');
  bool closed = false;
  for (char c : rest) {
    if (!slow.send(std::string(1, c)) || slow.closed_by_peer(100ms)) {
      closed = true;
      break;
    }
  }
  auto lasted = Clock::now() - first_byte;
  EXPECT_TRUE(closed);
  EXPECT_GE(lasted, 900ms);
  EXPECT_LT(lasted, 5000ms);

  // The deadline runs from a head's first byte, not from the last request:
  // an idle keep-alive connection and a head sent in pieces are fine.
  test::HttpClient patient(port_);
  ASSERT_TRUE(patient.send("GET /one HTTP/1.1\r\n\r\n"));
  ASSERT_TRUE(patient.read_response());
  std::this_thread::sleep_for(1300ms);
  ASSERT_TRUE(patient.send("GET /two HTTP/1.1\r\n"));
  std::this_thread::sleep_for(400ms);
  ASSERT_TRUE(patient.send("X: y\r\n\r\n"));
  auto two = patient.read_response();
  ASSERT_TRUE(two);
  EXPECT_EQ(two->body, "served /two");
}

TEST_F(ListenerLimits, ABodyMustArriveByItsDeadlineAndATricklerFreesItsPlace) {
  // One place only: while the trickler holds it, nobody else is served.
  start({.max_open = 1, .head_deadline = kHeadDeadline, .body_deadline = 1000ms});
  test::HttpClient slow(port_);
  ASSERT_TRUE(slow.send("POST /slow HTTP/1.1\r\nContent-Length: 100\r\n\r\n"));
  auto head_end = Clock::now();
  bool closed = false;
  for (int i = 0; i < 100; ++i) {
    if (!slow.send("b") || slow.closed_by_peer(100ms)) {
      closed = true;
      break;
    }
    if (i == 2) {
      test::HttpClient refused(port_);
      auto busy = refused.read_response();
      ASSERT_TRUE(busy);
      EXPECT_EQ(busy->status, 503);
    }
  }
  auto lasted = Clock::now() - head_end;
  EXPECT_TRUE(closed);
  EXPECT_GE(lasted, 900ms);
  EXPECT_LT(lasted, 5000ms);
  EXPECT_TRUE(eventually([&] {
    auto r = test::HttpClient::request(port_, "GET", "/after");
    return r && r->status == 200 && r->body == "served /after";
  }));
}

TEST_F(ListenerLimits, TheBodyDeadlineRunsFromTheEndOfTheHead) {
  start({.max_open = kMaxOpenConnections, .head_deadline = 1000ms, .body_deadline = 1000ms});
  // Head and body each within their own second, 1.4 s from first byte to last.
  test::HttpClient client(port_);
  ASSERT_TRUE(client.send("POST /parts HTTP/1.1\r\n"));
  std::this_thread::sleep_for(600ms);
  ASSERT_TRUE(client.send("Content-Length: 4\r\n\r\nbo"));
  std::this_thread::sleep_for(800ms);
  ASSERT_TRUE(client.send("dy"));
  auto reply = client.read_response();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->body, "served /parts body");

  // The next request on the connection gets fresh deadlines.
  std::this_thread::sleep_for(1200ms);
  ASSERT_TRUE(client.send("POST /next HTTP/1.1\r\nContent-Length: 2\r\n\r\nok"));
  auto next = client.read_response();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->body, "served /next ok");
}

}  // namespace
}  // namespace veldrin

// The HTTP layer over real loopback sockets, with a small handler.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "http/connection.h"
#include "http/response_writer.h"
#include "support/http_client.h"

namespace veldrin {
namespace {

class HttpLayer : public testing::Test {
 protected:
  void SetUp() override {
    platform::init_sockets();
    auto listener = platform::listen_tcp("127.0.0.1", 0, 128);
    ASSERT_TRUE(listener.has_value());
    port_ = listener->bound.port;
    auto handler = std::make_shared<const RequestHandler>([this](Request r) { return handle(std::move(r)); });
    start_accept_thread(listener->handle, handler);
  }

  Response handle(Request r) {
    ++calls_;
    Response out;
    if (r.path == "/big") {
      out.body.assign(8 << 20, 'x');
    } else if (r.path == "/status") {
      out.status = static_cast<std::uint16_t>(std::stoi(r.query));
    } else if (r.path == "/stream") {
      out.headers = {{"Content-Type", "text/event-stream"}};
      out.stream = [](const StreamWrite& write) { write("one"), write("two"); };
    } else if (r.path == "/throw") {
      throw std::runtime_error("handler failed");
    } else if (r.path == "/stream-throw") {
      out.stream = [](const StreamWrite& write) {
        write("one");
        throw std::runtime_error("stream failed");
      };
    } else {
      out.headers = {{"X-Peer", r.peer}};
      out.body = r.method + " " + r.path + " " + r.body;
    }
    return out;
  }

  std::uint16_t port_ = 0;
  std::atomic<int> calls_{0};
};

TEST_F(HttpLayer, KeepsAliveAndClosesAsAsked) {
  test::HttpClient c(port_);
  ASSERT_TRUE(c.send("GET /a HTTP/1.1\r\n\r\nPOST /b HTTP/1.1\r\nContent-Length: 2\r\n\r\nhi"));
  auto first = c.read_response();
  auto second = c.read_response();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->body, "GET /a ");
  EXPECT_EQ(first->header("Connection"), "keep-alive");
  EXPECT_EQ(first->header("X-Peer"), "127.0.0.1");
  EXPECT_EQ(second->body, "POST /b hi");
  ASSERT_TRUE(c.send("GET /c\r\n\r\n"));  // no version: HTTP/1.0, closes after the reply
  auto third = c.read_response();
  ASSERT_TRUE(third);
  EXPECT_EQ(third->header("Connection"), "close");
  EXPECT_TRUE(c.closed_by_peer());
}

TEST_F(HttpLayer, ReplyHeadHasLengthAndConnectionLast) {
  test::HttpClient c(port_);
  ASSERT_TRUE(c.send("HEAD /page HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"));
  auto r = c.read_response(false);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status_line, "HTTP/1.1 200 OK");
  ASSERT_EQ(r->headers.size(), 3u);
  EXPECT_EQ(r->headers[1], (std::pair<std::string, std::string>{"Content-Length", "11"}));
  EXPECT_EQ(r->headers[2], (std::pair<std::string, std::string>{"Connection", "keep-alive"}));
  // No body came: the next reply follows directly.
  ASSERT_TRUE(c.send("GET /next HTTP/1.1\r\n\r\n"));
  auto next = c.read_response();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->body, "GET /next ");
}

TEST_F(HttpLayer, PlainErrorsAreBareAndClose) {
  struct Case {
    std::string bytes;
    const char* status_line;
    const char* body;
  };
  const Case cases[] = {
      {"GET / HTTP/1.1\r\nX: " + std::string(17000, 'a') + "\r\n\r\n", "HTTP/1.1 431 Request Header Fields Too Large",
       "Request Header Fields Too Large"},
      {"POST / HTTP/1.1\r\nContent-Length: 2097153\r\n\r\n", "HTTP/1.1 413 Payload Too Large", "Payload Too Large"},
      {"BROKEN\r\n\r\n", "HTTP/1.1 400 Bad Request", "Bad Request"},
      {"POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 0\r\n\r\nGET /smuggled HTTP/1.1\r\n\r\n",
       "HTTP/1.1 400 Bad Request", "Bad Request"},
  };
  for (const auto& c : cases) {
    test::HttpClient client(port_);
    ASSERT_TRUE(client.send(c.bytes));
    auto r = client.read_response();
    ASSERT_TRUE(r) << c.status_line;
    EXPECT_EQ(r->status_line, c.status_line);
    EXPECT_EQ(r->headers, (HeaderList{{"Content-Type", "text/plain"},
                                      {"Content-Length", std::to_string(std::string_view(c.body).size())},
                                      {"Connection", "close"}}));
    EXPECT_EQ(r->body, c.body);
    EXPECT_TRUE(client.closed_by_peer());
  }
  EXPECT_EQ(calls_.load(), 0);
}

TEST_F(HttpLayer, UnknownStatusIsInternalServerError) {
  for (int status : {500, 502, 418}) {
    auto r = test::HttpClient::request(port_, "GET", "/status?" + std::to_string(status));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status_line, "HTTP/1.1 " + std::to_string(status) + " Internal Server Error");
  }
}

TEST_F(HttpLayer, StreamHandOverWritesAfterHeadAndCloses) {
  test::HttpClient c(port_);
  ASSERT_TRUE(c.send("GET /stream HTTP/1.1\r\n\r\n"));
  auto head = c.read_response(false);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->headers, (HeaderList{{"Content-Type", "text/event-stream"}, {"Connection", "close"}}));
  EXPECT_EQ(c.read_bytes(6), "onetwo");
  EXPECT_TRUE(c.closed_by_peer());
}

TEST_F(HttpLayer, ExceptionsEndOnlyTheirOwnConnection) {
  test::HttpClient plain(port_);
  ASSERT_TRUE(plain.send("GET /throw HTTP/1.1\r\n\r\n"));
  auto failed = plain.read_response();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status_line, "HTTP/1.1 500 Internal Server Error");
  EXPECT_EQ(failed->header("Connection"), "close");
  EXPECT_TRUE(plain.closed_by_peer());

  test::HttpClient stream(port_);
  ASSERT_TRUE(stream.send("GET /stream-throw HTTP/1.1\r\n\r\n"));
  ASSERT_TRUE(stream.read_response(false));
  EXPECT_EQ(stream.read_bytes(3), "one");
  EXPECT_TRUE(stream.closed_by_peer());

  auto r = test::HttpClient::request(port_, "GET", "/still-here");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "GET /still-here ");
}

TEST_F(HttpLayer, PeerVanishingMidWriteHurtsNobodyElse) {
  for (int i = 0; i < 5; ++i) {
    test::HttpClient c(port_);
    ASSERT_TRUE(c.send("GET /big HTTP/1.1\r\n\r\n"));
    // Close without reading the 8 MiB body: the server's write fails.
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto r = test::HttpClient::request(port_, "GET", "/still-here");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "GET /still-here ");
}

TEST(ResponseWriter, FormatsHeadsExactly) {
  EXPECT_EQ(format_head(201, {{"A", "1"}, {"A", "2"}}, "X: y\r\n"), "HTTP/1.1 201 Created\r\nA: 1\r\nA: 2\r\nX: y\r\n\r\n");
  EXPECT_EQ(format_plain_error(404),
            "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 9\r\nConnection: close\r\n\r\nNot Found");
}

}  // namespace
}  // namespace veldrin

#include "http/request_reader.h"

#include <gtest/gtest.h>

#include "http/form.h"
#include "http/text.h"

namespace veldrin {
namespace {

// Feeds the bytes in small pieces so that lines cross buffer refills.
BufferedReader reader_over(const std::string& bytes, std::size_t piece = 7) {
  auto pos = std::make_shared<std::size_t>(0);
  return BufferedReader([bytes, pos, piece](char* buf, std::size_t len) -> std::optional<std::size_t> {
    std::size_t n = std::min({len, piece, bytes.size() - *pos});
    bytes.copy(buf, n, *pos);
    *pos += n;
    return n;
  });
}

std::variant<ReadRequest, ReadFailure> read(const std::string& bytes) {
  auto reader = reader_over(bytes);
  return read_request(reader);
}

int failure_status(const std::string& bytes) {
  auto r = read(bytes);
  auto* failure = std::get_if<ReadFailure>(&r);
  return failure ? failure->reply_status.value_or(0) : -1;  // 0: closed without a reply
}

TEST(RequestReader, RefusesBadHeads) {
  const std::pair<std::string, int> cases[] = {
      {"", 0},                                                           // peer closed
      {"GET / HTTP/1.1\r\nHost: x\r\n", 0},                              // head never ends
      {"GET\r\n\r\n", 400},                                              // no target
      {"GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nContent-Length: abc\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nContent-Length: \r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nContent-Length: 2097153\r\n\r\n", 413},
      // Disagreeing lengths: whichever the reader took, the rest would run as a request.
      {"POST / HTTP/1.1\r\nContent-Length: 2\r\ncontent-length: 30\r\n\r\nhiGET /x HTTP/1.1\r\n\r\n", 400},
      {"POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nshort", 0},       // body cut off
      {"GET /\xff HTTP/1.1\r\n\r\n", 0},                                 // invalid UTF-8
  };
  for (const auto& [bytes, status] : cases) EXPECT_EQ(failure_status(bytes), status) << bytes;
}

TEST(RequestReader, RepeatedEqualLengthsAreOneLength) {
  auto r = read("POST / HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: +2\r\n\r\nhi");
  ASSERT_TRUE(std::holds_alternative<ReadRequest>(r));
  EXPECT_EQ(std::get<ReadRequest>(r).request.body, "hi");
}

TEST(RequestReader, HeadLimitIsExact) {
  std::string line = "GET / HTTP/1.1\r\n";
  auto head_of_size = [&](std::size_t total) {
    std::string filler = "X: " + std::string(total - line.size() - 2 - 5, 'a') + "\r\n";
    return line + filler + "\r\n";
  };
  ASSERT_EQ(head_of_size(16384).size(), 16384u);
  EXPECT_TRUE(std::holds_alternative<ReadRequest>(read(head_of_size(16384))));
  EXPECT_EQ(failure_status(head_of_size(16385)), 431);
}

TEST(RequestReader, ParsesRequestLineHeadersAndBody) {
  auto r = read("\r\n\r\nPOST  /a%2Fb%zz+c?x=%41&y  HTTP/1.1 extra\r\n"
                "Host:   127.0.0.1:8032  \r\nno colon here\r\ncontent-length: +5\r\n\r\nhelloNEXT");
  ASSERT_TRUE(std::holds_alternative<ReadRequest>(r));
  const auto& req = std::get<ReadRequest>(r);
  EXPECT_EQ(req.request.method, "POST");
  EXPECT_EQ(req.request.path, "/a/b%zz+c");
  EXPECT_EQ(req.request.query, "x=%41&y");
  ASSERT_EQ(req.request.headers.size(), 2u);
  EXPECT_EQ(req.request.headers[0], (std::pair<std::string, std::string>{"Host", "127.0.0.1:8032"}));
  EXPECT_EQ(req.request.header("CONTENT-LENGTH"), "+5");
  EXPECT_EQ(req.request.body, "hello");
  EXPECT_TRUE(req.keep_alive);
  EXPECT_FALSE(req.is_head);
}

TEST(RequestReader, KeepAliveDecision) {
  struct Case {
    const char* version;
    const char* connection;
    bool keep;
  };
  const Case cases[] = {
      {" HTTP/1.1", nullptr, true},        {" HTTP/1.0", nullptr, false},
      {"", nullptr, false},                {" HTTP/1.0", "keep-alive", true},
      {" HTTP/1.1", "Close", false},       {" HTTP/1.1", "KEEP-ALIVE", true},
      {" HTTP/1.1", "close, foo", true},   {" http/1.1", nullptr, false},
  };
  for (const auto& c : cases) {
    std::string bytes = std::string("GET /") + c.version + "\r\n";
    if (c.connection) bytes += std::string("Connection: ") + c.connection + "\r\n";
    auto r = read(bytes + "\r\n");
    ASSERT_TRUE(std::holds_alternative<ReadRequest>(r)) << bytes;
    EXPECT_EQ(std::get<ReadRequest>(r).keep_alive, c.keep) << bytes;
  }
}

TEST(RequestReader, ReadsPipelinedRequestsInTurn) {
  auto reader = reader_over("GET /one HTTP/1.1\r\n\r\nHEAD /two HTTP/1.1\r\n\r\n", 3);
  auto first = read_request(reader);
  auto second = read_request(reader);
  ASSERT_TRUE(std::holds_alternative<ReadRequest>(first));
  ASSERT_TRUE(std::holds_alternative<ReadRequest>(second));
  EXPECT_EQ(std::get<ReadRequest>(first).request.path, "/one");
  EXPECT_EQ(std::get<ReadRequest>(second).request.path, "/two");
  EXPECT_TRUE(std::get<ReadRequest>(second).is_head);
}

TEST(PercentDecode, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a%2Fb%zz+c", "/a/b%zz+c"}, {"/x%4", "/x%4"},      {"/x%", "/x%"},
      {"/%41%62", "/Ab"},           {"/%c5%bc", "/ż"},      {"/%ff", "/\xEF\xBF\xBD"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(percent_decode_path(in), out) << in;
}

TEST(UnicodeSpace, SplitsAndTrims) {
  auto pieces = split_unicode_space("GET\xC2\xA0/x \t HTTP/1.1");
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[1], "/x");
  EXPECT_EQ(trim_unicode_space("\xE3\x80\x80 value \xE2\x80\x83"), "value");
  EXPECT_EQ(trim_unicode_space("  "), "");
}

}  // namespace
}  // namespace veldrin

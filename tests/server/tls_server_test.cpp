// The server with TLS on, over real loopback sockets: every kind of request
// through TLS, the redirect of plain HTTP on the same port, secure cookies,
// the versions it accepts, and its limits during the handshake.
#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include "auth/admin_password.h"
#include "server/service_support.h"
#include "tls/pem_files.h"

namespace veldrin {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::HttpClient;

const TlsSettings kSelfSigned{true, std::nullopt, std::nullopt};

bool eventually(const std::function<bool()>& check) {
  for (auto end = Clock::now() + 5s; Clock::now() < end; std::this_thread::sleep_for(20ms)) {
    if (check()) return true;
  }
  return check();
}

std::string post_login(std::uint16_t port, const std::string& password) {
  std::string body = Json{{"password", password}}.dump();
  return "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(TlsServer, ServesPagesApiLoginAndEventsOverTls) {
  test::TempDir dir;
  test::ServiceServer server(dir.path(), {}, kSelfSigned);
  ASSERT_TRUE(set_admin_password(server.state().auth, "admin-password"));
  EXPECT_TRUE(server.state().tls);

  // The certificate the client sees is the one whose fingerprint the server reports.
  HttpClient client(server.port());
  ASSERT_TRUE(client.start_tls());
  EXPECT_EQ(test::certificate_fingerprint(client.peer_certificate()), server.handle().tls_fingerprint);

  // Several requests on one kept-alive TLS connection.
  ASSERT_TRUE(client.send("GET /login HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  auto page = client.read_response();
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<html"), std::string::npos);
  EXPECT_EQ(page->header("Connection"), "keep-alive");

  ASSERT_TRUE(client.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  auto redirect = client.read_response();
  ASSERT_TRUE(redirect);
  EXPECT_EQ(redirect->status, 302);
  EXPECT_EQ(redirect->header("Location"), "/login");

  ASSERT_TRUE(client.send(post_login(server.port(), "admin-password")));
  auto login = client.read_response();
  ASSERT_TRUE(login);
  EXPECT_EQ(login->status, 200);
  std::string cookie(login->header("Set-Cookie").value_or(""));
  EXPECT_TRUE(cookie.ends_with("; HttpOnly; SameSite=Strict; Path=/; Max-Age=43200; Secure")) << cookie;
  std::string token = cookie.substr(9, 64);

  auto me = server.call("GET", "/api/me", "", token);
  EXPECT_EQ(me.status, 200);
  EXPECT_EQ(me.body["role"], "admin");
  ASSERT_TRUE(me.body["urls"].is_array());
  for (const auto& url : me.body["urls"]) EXPECT_TRUE(url.get<std::string>().starts_with("https://")) << url;
  auto mixers = server.call("GET", "/api/mixers");
  EXPECT_EQ(mixers.status, 200);
  EXPECT_TRUE(mixers.body.is_array());

  test::EventStream stream(server.port(), token, true);
  ASSERT_TRUE(stream.head());
  EXPECT_EQ(stream.head()->header("Content-Type"), "text/event-stream");
  ASSERT_TRUE(eventually([&] { return server.state().events->subscriber_count() == 1; }));
  broadcast_event(*server.state().events, {{"type", "mixers"}});
  EXPECT_TRUE(stream.next_event("mixers"));

  auto logout = HttpClient::request(server.port(), "POST", "/api/logout",
                                    {{"Cookie", "vldr_sid=" + token}, {"Content-Type", "application/json"}}, "", true);
  ASSERT_TRUE(logout);
  EXPECT_EQ(logout->status, 200);
  EXPECT_TRUE(std::string(logout->header("Set-Cookie").value_or("")).ends_with("; Max-Age=0; Secure"));
}

TEST(TlsServer, StartsWithTheUsersOwnPairOrNotAtAll) {
  test::TempDir dir;
  auto own = test::write_pair(dir.path(), "venue");
  auto other = test::write_pair(dir.path(), "other");
  std::filesystem::create_directories(dir.path() / "data");  // made by the command line before a start
  auto started = start_server({"127.0.0.1", 0, dir.path() / "data", {}, {true, own.cert, own.key}});
  ASSERT_TRUE(started.has_value());
  EXPECT_EQ(started->tls_fingerprint, test::der_fingerprint(own.cert));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "data" / "tls"));  // no certificate of its own
  HttpClient client(started->bound.port);
  ASSERT_TRUE(client.start_tls());
  EXPECT_EQ(test::certificate_fingerprint(client.peer_certificate()), started->tls_fingerprint);

  // A bad pair ends the start, and the port is free again.
  auto refused = start_server({"127.0.0.1", 0, dir.path() / "data", {}, {true, own.cert, other.key}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "tls_key_mismatch");
  auto probe = platform::listen_tcp("127.0.0.1", 0, 1);
  ASSERT_TRUE(probe);
  std::uint16_t port = probe->bound.port;
  platform::close_socket(probe->handle);
  ASSERT_FALSE(start_server({"127.0.0.1", port, dir.path() / "data", {}, {true, own.cert, other.key}}));
  auto after = start_server({"127.0.0.1", port, dir.path() / "data"});
  EXPECT_TRUE(after.has_value());
}

TEST(TlsServer, PlainHttpOnTheSamePortIsSentToHttps) {
  test::TempDir dir;
  test::ServiceServer server(dir.path(), {}, kSelfSigned);
  std::string origin = "127.0.0.1:" + std::to_string(server.port());
  for (const char* method : {"GET", "HEAD", "POST"}) {
    HttpClient plain(server.port());
    ASSERT_TRUE(plain.send(std::string(method) + " /login?lang=pl HTTP/1.1\r\nHost: " + origin +
                           "\r\nContent-Length: 2\r\n\r\n{}"));
    auto reply = plain.read_response();
    ASSERT_TRUE(reply) << method;
    EXPECT_EQ(reply->status_line, "HTTP/1.1 307 Temporary Redirect");
    EXPECT_EQ(reply->header("Location"), "https://" + origin + "/login?lang=pl");
    EXPECT_EQ(reply->header("Connection"), "close");
    EXPECT_TRUE(plain.closed_by_peer());
  }
  // A request that breaks the rules gets the same plain error as without TLS.
  HttpClient broken(server.port());
  ASSERT_TRUE(broken.send("GET /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"));
  auto refused = broken.read_response();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
}

TEST(TlsServer, OnlyTls12And13WithForwardSecrecyAreSpoken) {
  test::TempDir dir;
  test::ServiceServer server(dir.path(), {}, kSelfSigned);
  struct Case {
    int version;
    bool accepted;
  };
  for (auto [version, accepted] : {Case{TLS1_VERSION, false}, Case{TLS1_1_VERSION, false},
                                   Case{TLS1_2_VERSION, true}, Case{TLS1_3_VERSION, true}}) {
    HttpClient client(server.port());
    EXPECT_EQ(client.start_tls({version, version}), accepted) << std::hex << version;
    if (!accepted) continue;
    ASSERT_TRUE(client.send("GET /style.css HTTP/1.1\r\nHost: x\r\n\r\n"));
    auto reply = client.read_response();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
  }
  // TLS 1.2 with a cipher that the certificate could carry but that is no AEAD is refused.
  for (const char* ciphers : {"ECDHE-ECDSA-AES128-SHA256", "ECDHE-ECDSA-AES256-SHA"}) {
    HttpClient client(server.port());
    EXPECT_FALSE(client.start_tls({TLS1_2_VERSION, TLS1_2_VERSION, ciphers})) << ciphers;
  }
  HttpClient modern(server.port());
  EXPECT_TRUE(modern.start_tls({TLS1_2_VERSION, TLS1_2_VERSION, "ECDHE-ECDSA-CHACHA20-POLY1305"}));
}

TEST(TlsServer, AHandshakeMustEndByTheHeadDeadline) {
  test::TempDir dir;
  test::ServiceServer server(dir.path(), {}, kSelfSigned, {.max_open = kMaxOpenConnections, .head_deadline = 1000ms});
  // Silent after connecting; then the start of a handshake dribbled out.
  for (std::string sent : {std::string(), std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11)}) {
    HttpClient stalled(server.port());
    auto opened = Clock::now();
    bool closed = false;
    for (int i = 0; i < 50 && !closed; ++i) {
      if (i < static_cast<int>(sent.size())) stalled.send(sent.substr(static_cast<std::size_t>(i), 1));
      closed = stalled.closed_by_peer(100ms);
    }
    auto lasted = Clock::now() - opened;
    EXPECT_TRUE(closed) << sent.size();
    EXPECT_GE(lasted, 900ms);
    EXPECT_LT(lasted, 4000ms);
  }
  // A request's record dribbled out after the handshake: its first byte starts the deadline.
  HttpClient dribbling(server.port());
  ASSERT_TRUE(dribbling.start_tls());
  std::string record = dribbling.seal("GET /style.css HTTP/1.1\r\nHost: x\r\n\r\n");
  auto first_byte = Clock::now();
  bool closed = false;
  for (std::size_t i = 0; i < record.size() && !closed; ++i) {
    closed = !dribbling.send_raw(record.substr(i, 1)) || dribbling.closed_by_peer(100ms);
  }
  EXPECT_TRUE(closed) << record.size() << " bytes";
  EXPECT_LT(Clock::now() - first_byte, 4000ms);

  // A finished handshake is not cut off: the connection waits for requests as usual.
  HttpClient patient(server.port());
  ASSERT_TRUE(patient.start_tls());
  std::this_thread::sleep_for(1300ms);
  ASSERT_TRUE(patient.send("GET /style.css HTTP/1.1\r\nHost: x\r\n\r\n"));
  auto reply = patient.read_response();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
}

TEST(TlsServer, TheConnectionCapCountsTlsConnections) {
  test::TempDir dir;
  test::ServiceServer server(dir.path(), {}, kSelfSigned, {.max_open = 3});
  std::vector<std::unique_ptr<HttpClient>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<HttpClient>(server.port()));
    ASSERT_TRUE(held.back()->start_tls());
  }
  // The fourth is turned away before any handshake.
  HttpClient beyond(server.port());
  EXPECT_FALSE(beyond.start_tls());

  held.pop_back();
  bool served = false;
  for (int i = 0; i < 100 && !served; ++i) {
    auto reply = HttpClient::request(server.port(), "GET", "/style.css", {}, "", true);
    served = reply && reply->status == 200;
    if (!served) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(served);
}

}  // namespace
}  // namespace veldrin

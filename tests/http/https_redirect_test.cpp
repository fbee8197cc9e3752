// Where a plain-HTTP request to the TLS port is sent.
#include "http/https_redirect.h"

#include <gtest/gtest.h>

namespace veldrin {
namespace {

TEST(HttpsUrl, SameHostPathAndQueryOverHttps) {
  const platform::SocketAddress v4{"192.168.1.20", 8032, false};
  const platform::SocketAddress v6{"fd00::5", 8032, true};
  const platform::SocketAddress mapped{"::ffff:10.0.0.5", 8032, true};
  struct Case {
    std::optional<std::string> host;
    std::string path, query;
    platform::SocketAddress arrived_at;
    std::string url;
  };
  const Case cases[] = {
      {"192.168.1.20:8032", "/", "", v4, "https://192.168.1.20:8032/"},
      {"panel.local:8032", "/login", "next=1&a=b", v4, "https://panel.local:8032/login?next=1&a=b"},
      {"[fd00::5]:8032", "/api/mixers", "", v6, "https://[fd00::5]:8032/api/mixers"},
      {"localhost", "/style.css", "", v4, "https://localhost/style.css"},
      // No Host, or one that is no host: the address the connection came to.
      {std::nullopt, "/x", "", v4, "https://192.168.1.20:8032/x"},
      {std::nullopt, "/x", "", v6, "https://[fd00::5]:8032/x"},
      {std::nullopt, "/x", "", mapped, "https://10.0.0.5:8032/x"},
      {"evil.example/path?", "/x", "", v4, "https://192.168.1.20:8032/x"},
      {"a@b:8032", "/x", "", v4, "https://192.168.1.20:8032/x"},
      {"host:80:80", "/x", "", v4, "https://192.168.1.20:8032/x"},
      {"[fd00::5", "/x", "", v4, "https://192.168.1.20:8032/x"},
      {"", "/x", "", v4, "https://192.168.1.20:8032/x"},
      // The decoded path is encoded again; a target that is no path becomes "/".
      {"h:1", "/a b/%/\xC5\x82", "", v4, "https://h:1/a%20b/%25/%C5%82"},
      {"h:1", "*", "", v4, "https://h:1/"},
      {"h:1", "/q", "x=\"<y>\"", v4, "https://h:1/q?x=\"<y>\""},
  };
  for (const auto& c : cases) {
    Request request;
    request.path = c.path;
    request.query = c.query;
    if (c.host) request.headers.emplace_back("Host", *c.host);
    EXPECT_EQ(https_url(request, c.arrived_at), c.url) << c.host.value_or("(none)") << " " << c.path;
  }
}

TEST(HttpsUrl, TheReplyIsATemporaryRedirectThatCloses) {
  Request request;
  request.path = "/login";
  request.headers.emplace_back("Host", "127.0.0.1:9000");
  EXPECT_EQ(https_redirect_reply(request, {"127.0.0.1", 9000, false}),
            "HTTP/1.1 307 Temporary Redirect\r\nLocation: https://127.0.0.1:9000/login\r\n"
            "Content-Length: 0\r\nConnection: close\r\n\r\n");
}

}  // namespace
}  // namespace veldrin

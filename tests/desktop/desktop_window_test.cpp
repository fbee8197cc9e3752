// The desktop executable under a private X display and session bus: the
// window, the tray menu, the single instance, the error page and quitting.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/json.h"
#include "desktop/desktop_session.h"
#include "platform/tcp.h"
#include "platform/udp_socket.h"
#include "server/start.h"
#include "support/http_client.h"
#include "support/read_only_dir.h"
#include "support/udp_peer.h"

namespace veldrin {
namespace {

using namespace std::chrono_literals;
using test::DesktopSession;

#ifndef VELDRIN_HAS_DESKTOP

TEST(Desktop, NeedsTheDesktopBuild) {
  GTEST_SKIP() << "this build has no desktop mode to test (built without Qt 6, or with a sanitizer)";
}

#else

// Web engine start-up is slow on a busy machine.
constexpr auto kWindowLimit = 60s;

class Desktop : public ::testing::Test {
 protected:
  std::string window_state() {
    auto r = session.probe({"window", "Veldrin"});
    return r.code == 0 ? r.out : "none\n";
  }
  std::string windows() { return "windows:\n" + session.probe({"windows"}).out + session.display_report() + "\n"; }
  bool window_becomes(const std::string& state) {
    return DesktopSession::eventually([&] { return window_state() == state; }, kWindowLimit);
  }
  // The value of expression in the window's page, and the page's address.
  std::optional<std::pair<Json, std::string>> evaluate(const std::string& expression) {
    auto r = session.probe({"eval", std::to_string(session.devtools_port()), expression});
    if (r.code != 0) return std::nullopt;
    auto lines = r.out.find('\n');
    Json value = Json::parse(r.out.substr(0, lines), nullptr, false);
    if (!value.is_array() || value.empty()) return std::nullopt;
    std::string url = r.out.substr(lines + 1);
    if (url.ends_with('\n')) url.pop_back();
    return std::pair{value[0], url};
  }
  std::optional<Json> page_value_once_ready(const std::string& expression, const std::string& url_prefix) {
    std::optional<Json> value;
    DesktopSession::eventually(
        [&] {
          auto ready = evaluate("document.readyState");
          if (!ready || ready->first != "complete" || !ready->second.starts_with(url_prefix)) return false;
          auto got = evaluate(expression);
          if (got) value = got->first;
          return got.has_value();
        },
        kWindowLimit);
    return value;
  }
  std::vector<std::string> tray_menu() {
    auto r = session.probe({"tray-menu"});
    std::vector<std::string> lines;
    if (r.code != 0) return lines;
    std::size_t start = 0;
    for (std::size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(r.out.substr(start, end - start));
    }
    return lines;
  }
  std::string local_url() const { return "http://127.0.0.1:" + std::to_string(session.port()); }

  void SetUp() override {
    if (!session.ok()) FAIL() << session.why();
  }

  DesktopSession session;
};

TEST_F(Desktop, WindowShowsThePanelHidesOnCloseAndTheTrayBringsItBack) {
  auto app = session.start_veldrin("app", "en");
  ASSERT_TRUE(window_becomes("mapped 1440x900\n")) << windows() << session.read_file("app.err");
  // The page is the server's own (the panel, or its login page without a
  // session): the scripts it runs are the ones the server sends for it.
  auto page = page_value_once_ready(
      "[location.pathname, Array.from(document.querySelectorAll('script[src]')).map(s => s.getAttribute('src'))]",
      local_url() + "/");
  ASSERT_TRUE(page.has_value()) << session.read_file("app.err");
  auto served = test::HttpClient::request(session.port(), "GET", (*page)[0].get<std::string>());
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(served->status, 200);
  ASSERT_FALSE((*page)[1].empty());
  for (const auto& src : (*page)[1]) {
    EXPECT_NE(served->body.find("src=\"" + src.get<std::string>() + "\""), std::string::npos) << src;
  }
  // Left for people to look at, in the test's working directory.
  session.probe({"shot", (std::filesystem::current_path() / "desktop-window.png").string()});

  EXPECT_EQ(tray_menu(), (std::vector<std::string>{"item\tenabled\tOpen panel", "separator",
                                                   "item\tdisabled\tAccess from other computers:",
                                                   "item\tenabled\t  " + local_url(), "separator",
                                                   "item\tenabled\tQuit Veldrin"}));

  // An address item opens the address in the default browser.
  EXPECT_EQ(session.probe({"tray-click", "  " + local_url()}).code, 0);
  EXPECT_TRUE(DesktopSession::eventually([&] { return session.read_file("opened") == local_url() + "\n"; }, 10s))
      << session.read_file("opened");

  // Closing hides the window; the server keeps serving.
  ASSERT_TRUE(evaluate("window.closeMark = 'kept'"));
  ASSERT_EQ(session.probe({"close", "Veldrin"}).code, 0);
  EXPECT_TRUE(window_becomes("unmapped 1440x900\n")) << windows() << session.read_file("app.err");
  EXPECT_TRUE(app->running());
  auto still = test::HttpClient::request(session.port(), "GET", "/favicon.svg");
  ASSERT_TRUE(still.has_value());
  EXPECT_EQ(still->status, 200);

  // "Open panel" shows the same page again, its state intact.
  ASSERT_EQ(session.probe({"tray-click", "Open panel"}).code, 0);
  EXPECT_TRUE(window_becomes("mapped 1440x900\n")) << windows();
  auto again = evaluate("[location.pathname, window.closeMark]");
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->first, Json({(*page)[0], "kept"}));
}

TEST_F(Desktop, SecondStartHandsOverAndShowsTheHiddenWindow) {
  auto first = session.start_veldrin("first", "en");
  ASSERT_TRUE(window_becomes("mapped 1440x900\n")) << windows() << session.read_file("first.err");
  std::string before = windows();
  ASSERT_EQ(session.probe({"close", "Veldrin"}).code, 0);
  ASSERT_TRUE(window_becomes("unmapped 1440x900\n")) << before << windows() << session.read_file("first.err");

  auto second = session.start_veldrin("second", "en");
  EXPECT_EQ(second->wait_exit(30s), 0) << session.read_file("second.err");
  EXPECT_TRUE(window_becomes("mapped 1440x900\n")) << windows();
  EXPECT_TRUE(DesktopSession::eventually([&] { return session.probe({"focus"}).out == "Veldrin\n"; }, 10s))
      << session.probe({"focus"}).out;
  EXPECT_TRUE(first->running());
  // The second start never touched the port: the first instance still serves.
  auto served = test::HttpClient::request(session.port(), "GET", "/favicon.svg");
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(served->status, 200);
}

TEST_F(Desktop, QuitStopsTheDemoConsolesAndEndsWithZero) {
  auto app = session.start_veldrin("app", "en", {"APP_PASSWORD=desktop-test-pw"});
  ASSERT_TRUE(window_becomes("mapped 1440x900\n")) << windows() << session.read_file("app.err");
  auto login = test::HttpClient::request(session.port(), "POST", "/api/login", {{"Content-Type", "application/json"}},
                                         R"({"password":"desktop-test-pw"})");
  ASSERT_TRUE(login.has_value());
  ASSERT_EQ(login->status, 200) << login->body;
  std::string cookie(login->header("Set-Cookie").value_or(""));
  cookie = cookie.substr(0, cookie.find(';'));
  auto demo = test::HttpClient::request(session.port(), "POST", "/api/demo",
                                        {{"Content-Type", "application/json"}, {"Cookie", cookie}}, "{}");
  ASSERT_TRUE(demo.has_value());
  ASSERT_EQ(demo->status, 201) << demo->body;
  auto demo_port = Json::parse(demo->body)["port"].get<std::uint16_t>();
  test::UdpPeer peer;
  peer.send(demo_port, "/xinfo");
  ASSERT_TRUE(peer.receive_address("/xinfo", 1000ms));

  ASSERT_EQ(session.probe({"tray-click", "Quit Veldrin"}).code, 0);
  EXPECT_EQ(app->wait_exit(30s), 0) << session.read_file("app.err");
  peer.send(demo_port, "/xinfo");
  EXPECT_FALSE(peer.receive_address("/xinfo", 500ms));
  EXPECT_TRUE(platform::UdpSocket::bind(test::loopback(demo_port)).has_value());
}

TEST_F(Desktop, OverTlsTheWindowTrustsItsOwnCertificateAndNoOther) {
  auto app = session.start_veldrin("app", "en", {"TLS=1"});
  std::string own = "https://127.0.0.1:" + std::to_string(session.port());
  auto protocol = page_value_once_ready("location.protocol", own + "/");
  ASSERT_TRUE(protocol.has_value()) << session.read_file("app.err") << session.read_file("app.out");
  EXPECT_EQ(*protocol, "https:");
  EXPECT_NE(session.read_file("app.out").find("Certificate fingerprint (SHA-256): "), std::string::npos);
  auto menu = tray_menu();
  ASSERT_GE(menu.size(), 4u);
  EXPECT_EQ(menu[3], "item\tenabled\t  " + own);

  // A server with a certificate of its own is refused; the window's own server is reached.
  test::TempDir other_dir;
  auto other = start_server({"127.0.0.1", 0, other_dir.path(), {}, {true, std::nullopt, std::nullopt}});
  ASSERT_TRUE(other.has_value());
  std::string stranger = "https://127.0.0.1:" + std::to_string(other->bound.port);
  ASSERT_TRUE(evaluate("location.href = '" + stranger + "/login'; 0"));
  std::optional<std::pair<Json, std::string>> shown;
  EXPECT_TRUE(DesktopSession::eventually(
      [&] {
        shown = evaluate("[document.readyState, !!document.getElementById('password')]");
        return shown && !shown->second.starts_with(own) && shown->first[0] == "complete";
      },
      kWindowLimit));
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->first[1], false) << "the stranger's login page was shown at " << shown->second;

  ASSERT_TRUE(evaluate("location.href = '" + own + "/login'; 0"));
  EXPECT_EQ(page_value_once_ready("!!document.getElementById('password')", own + "/login"), Json(true));
}

// The error page in each language, with no tray icon, for a port that is
// taken and for a data directory that cannot be written (found first, the
// port being taken too); the message goes to standard error as well.
// Closing the page ends the program with 1.
TEST_F(Desktop, ErrorPagesWhenTheServerCannotStartAndClosingOneEndsTheProgram) {
  test::ReadOnlyDir read_only;
  struct Case {
    std::string lang, title, message;  // the message up to the OS's own text
    bool read_only_data;
    std::string hint_option;
  };
  const std::string port = std::to_string(session.port());
  const std::string dir = read_only.path().string();
  const Case cases[] = {
      {"en", "Could not start the server",
       "Port " + port + " is in use (is Veldrin or another program already running?).", false, "--port"},
      {"pl", "Nie można uruchomić serwera", "Port " + port + " jest zajęty (czy Veldrin albo inny program już działa?).",
       false, "--port"},
      {"en", "Could not start the server", "Cannot write to the data directory " + dir + ": ", true, "--data-dir"},
      {"pl", "Nie można uruchomić serwera", "Nie można zapisywać w katalogu danych " + dir + ": ", true, "--data-dir"},
  };
  auto taken = platform::listen_tcp("127.0.0.1", session.port(), 1);
  ASSERT_TRUE(taken.has_value());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang + " " + c.hint_option);
    const std::string name = "error-" + c.lang + c.hint_option;
    auto app = c.read_only_data ? session.start_veldrin(name, c.lang, {"DATA_DIR=" + dir},
                                                        [&](auto argv) { return read_only.wrap(argv); })
                                : session.start_veldrin(name, c.lang);
    ASSERT_TRUE(window_becomes("mapped 1440x900\n")) << windows() << session.read_file(name + ".err");
    auto page = page_value_once_ready(
        "[document.documentElement.lang, document.getElementById('title').textContent,"
        " document.getElementById('msg').textContent, document.querySelector('#hint code').textContent]",
        "qrc:");
    ASSERT_TRUE(page.has_value()) << session.read_file(name + ".err");
    EXPECT_EQ((*page)[0], c.lang);
    EXPECT_EQ((*page)[1], c.title);
    const std::string message = (*page)[2].get<std::string>();
    EXPECT_TRUE(message.starts_with(c.message)) << message;
    EXPECT_EQ((*page)[3], c.hint_option);
    EXPECT_NE(session.read_file(name + ".err").find(message + "\n"), std::string::npos);
    if (c.lang == "en") {
      session.probe({"shot", (std::filesystem::current_path() / ("desktop-" + name + ".png")).string()});
    }
    EXPECT_EQ(session.probe({"tray-items"}).out, "");

    ASSERT_EQ(session.probe({"close", "Veldrin"}).code, 0);
    EXPECT_EQ(app->wait_exit(30s), 1) << session.read_file(name + ".err");
  }
  platform::close_socket(taken->handle);
}

#endif

}  // namespace
}  // namespace veldrin

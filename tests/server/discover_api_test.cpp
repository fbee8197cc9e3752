// POST /api/discover, the offer of a quiet console's new address and the
// change of a console's address, against consoles on loopback addresses.
#include <gtest/gtest.h>

#include <future>

#include "mixer/fake_console.h"
#include "mixer/xinfo_responder.h"
#include "server/discover_api.h"
#include "service_support.h"
#include "store/json_file.h"

namespace veldrin {
namespace {

using namespace std::chrono_literals;
using test::XinfoResponder;

// Quiet consoles are offered another address at once.
DiscoverySettings at_once(DiscoveryTargetSource source = {}) {
  // A zero delay makes a mixer count as quiet for long enough straight away, so the tests need not
  // wait for the offer. Left out, the source stays empty and there are no default targets.
  DiscoverySettings settings;
  settings.default_targets = std::move(source);
  settings.moved_after_ms = 0;
  return settings;
}

// Gives each test a fresh server on an empty directory, with helpers to run a discovery and to
// register a mixer that does not answer.
class DiscoverApi : public testing::Test {
 protected:
  // Must stay above the server: members are built in this order and destroyed in reverse, so the
  // directory outlasts the server that writes into it.
  test::TempDir dir;
  test::ServiceServer server{dir.path(), at_once()};

  // The wait is in milliseconds and is how long a discovery collects answers; a longer one makes
  // the tests slower.
  test::Reply discover(std::vector<std::string> targets, int wait = 300) {
    return server.call("POST", "/api/discover", Json{{"targets", targets}, {"wait", wait}});
  }
  // A console added without an answer ("force"), so offline from the start.
  std::string add_silent(const std::string& label) {
    // The console is local to this function, so it is gone on return. What stays is a registered
    // mixer whose port belonged to it.
    test::FakeConsole silent;
    silent.silence();
    auto added = server.call("POST", "/api/mixers",
                             Json{{"ip", "127.0.0.1"}, {"port", silent.port()}, {"label", label}, {"force", true}});
    EXPECT_EQ(added.status, 201);
    return added.body.value("id", "");
  }
};

// Covers the shape of the list, its length, the width of a range and single addresses. Each
// refusal carries its own code, and where a value is at fault the parameters name it.
TEST_F(DiscoverApi, BadTargetsAreRefusedBeforeAnythingIsSent) {
  struct Case {
    std::string body;
    std::string code;
    Json params;
  };
  std::string many = "[";
  for (int i = 0; i < 65; ++i) many += std::string(i ? "," : "") + "\"10.0.0." + std::to_string(i + 1) + "\"";
  many += "]";
  // A /21 spans 2048 addresses and is refused as too wide. One bad entry refuses the whole list,
  // even after a good 127.0.0.1. The name comes back without its surrounding spaces, and the
  // number 17 as the text "17".
  const Case cases[] = {
      {R"({"targets":"10.0.0.1"})", "bad_targets", Json::object()},
      {R"({"targets":{"a":1}})", "bad_targets", Json::object()},
      {R"({"targets":)" + many + "}", "too_many_targets", {{"max", 64}}},
      {R"({"targets":["10.8.0.0/21"]})", "range_too_wide", {{"addr", "10.8.0.0/21"}}},
      {R"({"targets":["127.0.0.1"," console.local "]})", "bad_target", {{"addr", "console.local"}}},
      {R"({"targets":["224.0.0.251"]})", "bad_target", {{"addr", "224.0.0.251"}}},
      {R"({"targets":["0.0.0.0"]})", "bad_target", {{"addr", "0.0.0.0"}}},
      {R"({"targets":[17]})", "bad_target", {{"addr", "17"}}},
      {"{", "bad_json", Json::object()},
  };
  for (const auto& c : cases) {
    auto reply = server.call("POST", "/api/discover", c.body);
    EXPECT_EQ(reply.status, 400) << c.body;
    EXPECT_EQ(reply.code(), c.code) << c.body;
    // A reply without "params" would give null here, which differs from an empty object, so the
    // key has to be present even when there is nothing to report.
    EXPECT_EQ(reply.body.value("params", Json()), c.params) << c.body;
    EXPECT_FALSE(reply.body.value("error", "").empty()) << c.body;
  }
  std::string viewer = server.viewer_session("Stage", true);
  // The target is a valid one, so the 403 comes from the session and not from the list.
  EXPECT_EQ(server.call("POST", "/api/discover", R"({"targets":["127.0.0.1"]})", viewer).status, 403);
}

// Sets up three consoles: a registered one, a stranger with the same name and a stranger with
// another name.
TEST_F(DiscoverApi, ListsConsolesWithTheirRegisteredIdAndNamesakes) {
  auto demo = server.call("POST", "/api/demo");
  ASSERT_EQ(demo.status, 201);
  std::string demo_id = demo.body["id"];
  std::string demo_name = demo.body["info"]["name"];
  XinfoResponder namesake("127.0.0.2", demo_name);
  XinfoResponder other("127.0.0.3", "Monitors");
  ASSERT_TRUE(namesake.ok() && other.ok());

  // The targets are given out of order on purpose; the expected reply lists them by address.
  auto reply = discover({other.target(), "127.0.0.1:" + std::to_string(demo.body["port"].get<int>()), namesake.target()});
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body,
            Json::parse(R"([
    {"ip":"127.0.0.1","port":)" + std::to_string(demo.body["port"].get<int>()) + R"(,"name":")" + demo_name +
                        R"(","model":"X32","firmware":")" + demo.body["info"]["firmware"].get<std::string>() +
                        R"(","registered":")" + demo_id + R"(","sameName":[]},
    {"ip":"127.0.0.2","port":)" + std::to_string(namesake.port()) + R"(,"name":")" + demo_name +
                        R"(","model":"X32","firmware":"4.06","registered":null,"sameName":[")" + demo_id + R"("]},
    {"ip":"127.0.0.3","port":)" + std::to_string(other.port()) +
                        R"(,"name":"Monitors","model":"X32","firmware":"4.06","registered":null,"sameName":[]}
  ])"));
  // The demo console answers: it is online, so no other address is offered.
  EXPECT_FALSE(server.call("GET", "/api/mixers").body[0].contains("foundAt"));
}

// Uses the plain client because the reason is sent in a response header, while the body stays an
// empty list with status 200. An empty target list falls back on the default targets, and the
// fixture has none.
TEST_F(DiscoverApi, WithoutTargetsOrInterfacesTheListIsEmptyAndSaysWhy) {
  auto raw = test::HttpClient::request(server.port(), "POST", "/api/discover",
                                       {{"Cookie", "vldr_sid=" + server.admin}, {"Content-Type", "application/json"}},
                                       R"({"targets":[]})");
  ASSERT_TRUE(raw.has_value());
  EXPECT_EQ(raw->status, 200);
  EXPECT_EQ(raw->body, "[]");
  EXPECT_EQ(raw->header(kDiscoveryNoteHeader), "no_interface");
}

// Sends two discoveries at the same moment. Both must succeed, so the second one waits its turn
// and is not refused.
TEST_F(DiscoverApi, OneDiscoveryAtATime) {
  XinfoResponder console("127.0.0.2", "FOH");
  auto first = std::async(std::launch::async, [&] { return discover({console.target()}, 600); });
  auto second = std::async(std::launch::async, [&] { return discover({console.target()}, 600); });
  // get() blocks until the request has ended, so both queries have arrived before the arrivals are
  // read.
  EXPECT_EQ(first.get().body.size(), 1u);
  EXPECT_EQ(second.get().body.size(), 1u);
  auto arrivals = console.arrivals();
  ASSERT_EQ(arrivals.size(), 2u);
  // The second query is sent only after the first discovery's wait.
  EXPECT_GE(arrivals[1] - arrivals[0], 550ms);
}

// Follows a move from start to end: a discovery finds the name at another address, the listing
// offers it as "foundAt", and a PATCH changes the address of the same mixer.
TEST_F(DiscoverApi, AQuietConsoleIsOfferedItsNewAddressAndMovedThere) {
  std::string id = add_silent("FOH");
  // Carries the mixer's label as its name. The mixer has never answered, so the label is what the
  // two can be matched by.
  XinfoResponder moved("127.0.0.2", "FOH");
  ASSERT_TRUE(moved.ok());

  ASSERT_EQ(discover({moved.target()}).status, 200);
  auto listed = server.call("GET", "/api/mixers").body[0];
  EXPECT_EQ(listed["foundAt"], (Json{{"ip", "127.0.0.2"}, {"port", moved.port()}}));

  test::FakeConsole console;  // the console at its new address, answering fully
  // The change keeps id and label, connects and scans at the new address, and withdraws the offer.
  auto patched = server.call("PATCH", "/api/mixers/" + id, Json{{"ip", "127.0.0.1"}, {"port", console.port()}});
  ASSERT_EQ(patched.status, 200);
  EXPECT_EQ(patched.body["id"], id);
  EXPECT_EQ(patched.body["label"], "FOH");
  EXPECT_EQ(patched.body["port"], console.port());
  EXPECT_EQ(patched.body["online"], true);
  EXPECT_NE(patched.body["lastScan"], nullptr);
  EXPECT_FALSE(patched.body.contains("foundAt"));
  // Reads the file itself to show that the entry was changed in place and saved, not added as a
  // second one.
  auto file = read_json_file(dir.path(), "mixers.json").value();
  ASSERT_EQ(file.size(), 1u);
  EXPECT_EQ(file[0]["id"], id);
  EXPECT_EQ(file[0]["port"], console.port());
  EXPECT_EQ(server.call("GET", "/api/mixers").body.size(), 1u);
}

// An address change goes through the same checks as adding a mixer, and "force" skips the need for
// an answer.
TEST_F(DiscoverApi, AnAddressChangeIsCheckedAndProbedLikeAnAdd) {
  std::string id = add_silent("FOH");
  test::FakeConsole taken;
  auto other = server.call("POST", "/api/mixers", Json{{"ip", "127.0.0.1"}, {"port", taken.port()}});
  ASSERT_EQ(other.status, 201);
  test::FakeConsole silent;
  silent.silence();
  struct Case {
    Json body;
    int status;
    std::string code;
  };
  // In order: a number above 255, an address with three parts, a name with an underscore, a port
  // above 65535, an address that another mixer holds, and a console that does not answer.
  const Case cases[] = {
      {{{"ip", "300.1.1.1"}}, 400, "bad_host"},
      {{{"ip", "1.2.3"}}, 400, "bad_host"},
      {{{"ip", "desk_1"}}, 400, "bad_host"},
      {{{"port", 70000}}, 400, "bad_port"},
      {{{"ip", "127.0.0.1"}, {"port", taken.port()}}, 409, "mixer_exists"},
      {{{"ip", "127.0.0.1"}, {"port", silent.port()}}, 422, "no_x32_reply"},
  };
  auto before = server.call("GET", "/api/mixers").body;
  for (const auto& c : cases) {
    auto reply = server.call("PATCH", "/api/mixers/" + id, c.body);
    EXPECT_EQ(reply.status, c.status) << c.body;
    EXPECT_EQ(reply.code(), c.code) << c.body;
  }
  // Compares the whole listing, so a refused change must not leave even a part of itself behind.
  EXPECT_EQ(server.call("GET", "/api/mixers").body, before);

  // The same silent address that gave 422 is accepted with "force", and the label is changed by
  // the same request. The mixer is then simply offline.
  auto forced = server.call("PATCH", "/api/mixers/" + id,
                            Json{{"ip", "127.0.0.1"}, {"port", silent.port()}, {"force", true}, {"label", "FOH 2"}});
  ASSERT_EQ(forced.status, 200);
  EXPECT_EQ(forced.body["id"], id);
  EXPECT_EQ(forced.body["port"], silent.port());
  EXPECT_EQ(forced.body["label"], "FOH 2");
  EXPECT_EQ(forced.body["online"], false);
  EXPECT_EQ(server.call("GET", "/api/mixers").body[0]["port"], silent.port());
}

// Needs its own server instead of the fixture's, because the timer settings are passed in when it
// is built. No request for a discovery is sent, so the offer can come from the timer alone.
TEST(AutoDiscovery, AQuietConsoleIsOfferedTheAddressTheTimerFinds) {
  XinfoResponder moved("127.0.0.3", "Monitors");
  ASSERT_TRUE(moved.ok());
  // The target is parsed once, when the lambda is created, and returned on each call.
  // Dereferencing the result relies on target() giving a valid address.
  auto settings = at_once([target = *parse_discovery_target(moved.target())] { return std::vector{target}; });
  settings.auto_interval = 100ms;
  settings.auto_wait = 200ms;
  test::TempDir dir;
  test::ServiceServer server(dir.path(), settings);
  test::FakeConsole silent;
  silent.silence();
  ASSERT_EQ(server.call("POST", "/api/mixers",
                        Json{{"ip", "127.0.0.1"}, {"port", silent.port()}, {"label", "Monitors"}, {"force", true}})
                .status,
            201);
  Json found;
  // Polls up to 100 times with 50 ms between, about 5 seconds, and stops at the first offer.
  // Without one, found stays null and the comparison below fails.
  for (int i = 0; i < 100 && found.is_null(); ++i) {
    std::this_thread::sleep_for(50ms);
    found = server.call("GET", "/api/mixers").body[0].value("foundAt", Json());
  }
  EXPECT_EQ(found, (Json{{"ip", "127.0.0.3"}, {"port", moved.port()}}));
  EXPECT_FALSE(moved.arrivals().empty());
}

}  // namespace
}  // namespace veldrin

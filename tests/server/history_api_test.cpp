// The routing history through HTTP and the event stream: applies of the
// administrator and of viewers, the console's own changes, paging, removal
// and a history file that cannot be written.
#include <gtest/gtest.h>

#include "mixer/fake_console.h"
#include "service_support.h"
#include "sim/simulator.h"
#include "store/history_store.h"
#include "support/udp_peer.h"

namespace veldrin {
namespace {

using namespace std::chrono_literals;
using test::FakeConsole;

class HistoryApi : public testing::Test {
 protected:
  test::TempDir dir;
  test::ServiceServer server{dir.path()};

  std::string add_console(std::uint16_t port) {
    auto added = server.call("POST", "/api/mixers", Json{{"ip", "127.0.0.1"}, {"port", port}});
    EXPECT_EQ(added.status, 201) << added.body;
    return added.body.value("id", "");
  }
  Json history(const std::string& id, const std::string& query = "", const std::string& token = "") {
    auto reply = server.call("GET", "/api/mixers/" + id + "/history" + query, "", token);
    EXPECT_EQ(reply.status, 200) << reply.body;
    return reply.body;
  }
  // The history until it holds n entries (console entries come a moment later).
  Json history_of_size(const std::string& id, std::size_t n) {
    Json list;
    FakeConsole::eventually([&] {
      list = history(id);
      return list.size() >= n;
    });
    return list;
  }
};

TEST_F(HistoryApi, AnApplyRecordsWhatTheConsoleConfirmed) {
  FakeConsole console;
  // Writes to channel 2's source are ignored: its read-back stays 0.
  console.set_handler([&](const OscMessage& m) {
    if (m.address == "/ch/02/config/source" && !m.args.empty()) return std::vector<OscMessage>{};
    return console.console_replies(m);
  });
  console.set_value("/ch/01/config/source", 4);
  std::string id = add_console(console.port());
  test::EventStream admin_events(server.port(), server.admin);

  auto applied = server.call("POST", "/api/mixers/" + id + "/apply",
                             Json::parse(R"({"changes":{"/ch/01/config/source":2,"/ch/02/config/source":7}})"));
  ASSERT_EQ(applied.status, 200) << applied.body;
  EXPECT_EQ(applied.body, Json::parse(R"({"applied":1,"failed":[{"path":"/ch/02/config/source","expected":7,"actual":0}]})"));

  Json list = history(id);
  ASSERT_EQ(list.size(), 1u) << list;
  Json entry = list[0];
  EXPECT_EQ(entry["by"], Json({{"role", "admin"}}));
  EXPECT_TRUE(entry["preset"].is_null());
  EXPECT_TRUE(entry["at"].is_string() && entry["at"].get<std::string>().ends_with("Z"));
  EXPECT_EQ(entry["changes"], Json::parse(R"([{"path":"/ch/01/config/source","before":4,"after":2,"ok":true},
                                               {"path":"/ch/02/config/source","before":0,"after":0,"ok":false}])"));
  auto event = admin_events.next_event("history");
  ASSERT_TRUE(event);
  EXPECT_EQ((*event)["mixerId"], id);
  EXPECT_EQ((*event)["entry"], entry);

  // The read-back's echo is not recorded again as the console's change.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(history(id).size(), 1u);

  // Applies the server refuses leave no entry.
  EXPECT_EQ(server.call("POST", "/api/mixers/" + id + "/apply", Json::parse(R"({"changes":{}})")).status, 200);
  EXPECT_EQ(server.call("POST", "/api/mixers/" + id + "/apply", Json::parse(R"({"changes":{"/nope":1}})")).status,
            400);
  EXPECT_EQ(history(id).size(), 1u);
}

TEST_F(HistoryApi, AChangeSentStraightToTheConsoleBecomesAConsoleEntry) {
  SimulatorConfig config;
  config.console_activity = false;
  auto simulator = start_simulator(config);
  ASSERT_TRUE(simulator.has_value());
  std::string id = add_console(simulator->port);
  ASSERT_TRUE(FakeConsole::eventually([&] { return server.state().mixers.find(id)->connection->is_online(); }));
  // The connection subscribes with "/xremote" at its start; wait for it.
  std::this_thread::sleep_for(200ms);
  Json before = server.call("GET", "/api/mixers").body[0]["values"];

  test::UdpPeer desk;  // another program writing to the console
  desk.send(simulator->port, "/ch/05/config/source", {OscArg(17)});
  Json list = history_of_size(id, 1);
  ASSERT_EQ(list.size(), 1u) << list;
  EXPECT_EQ(list[0]["by"], Json({{"role", "console"}}));
  EXPECT_EQ(list[0]["changes"], Json::array({{{"path", "/ch/05/config/source"},
                                              {"before", before["/ch/05/config/source"]},
                                              {"after", 17},
                                              {"ok", true}}}));
  // A second change moments later joins the same entry.
  desk.send(simulator->port, "/ch/06/config/source", {OscArg(18)});
  ASSERT_TRUE(FakeConsole::eventually([&] { return history(id)[0]["changes"].size() == 2; }));
  EXPECT_EQ(history(id).size(), 1u);
  stop_simulator(*simulator);
}

TEST_F(HistoryApi, AViewersPresetApplyNamesTheViewerToTheAdministratorOnly) {
  FakeConsole console;
  std::string id = add_console(console.port());
  auto imported = server.call("POST", "/api/presets/import", Json::parse(R"({"name":"Evening","parts":[
      {"source":null,"sections":["channels"],"values":{"/ch/01/config/source":9}}]})"));
  ASSERT_EQ(imported.status, 201) << imported.body;
  std::string preset_id = imported.body[0]["id"];
  std::string viewer = server.viewer_session("Stage", true);
  test::EventStream admin_events(server.port(), server.admin);
  test::EventStream viewer_events(server.port(), viewer);

  auto applied = server.call("POST", "/api/mixers/" + id + "/apply",
                             Json{{"changes", {{"/ch/01/config/source", 9}}}, {"presetId", preset_id}, {"part", 0}},
                             viewer);
  ASSERT_EQ(applied.status, 200) << applied.body;

  struct Case {
    const char* who;
    std::string token;
    test::EventStream& events;
    Json by;
  };
  for (const auto& c : {Case{"administrator", server.admin, admin_events, {{"role", "viewer"}, {"name", "Stage"}}},
                        Case{"viewer", viewer, viewer_events, {{"role", "viewer"}, {"name", "viewer"}}}}) {
    SCOPED_TRACE(c.who);
    Json list = history(id, "", c.token);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["by"], c.by);
    EXPECT_EQ(list[0]["preset"], "Evening");
    auto event = c.events.next_event("history");
    ASSERT_TRUE(event);
    EXPECT_EQ((*event)["entry"]["by"], c.by);
  }
}

TEST_F(HistoryApi, PagesAndTheirBadParameters) {
  FakeConsole console;
  std::string id = add_console(console.port());
  for (int v = 1; v <= 3; ++v) {
    ASSERT_EQ(server.call("POST", "/api/mixers/" + id + "/apply", Json{{"changes", {{"/ch/01/config/source", v}}}}).status,
              200);
  }
  Json all = history(id);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]["changes"][0]["after"], 3);
  EXPECT_EQ(all[2]["changes"][0]["after"], 1);
  Json first = history(id, "?limit=2");
  ASSERT_EQ(first.size(), 2u);
  Json rest = history(id, "?limit=2&before=" + first[1]["id"].get<std::string>());
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0], all[2]);
  EXPECT_EQ(history(id, "?limit=500").size(), 3u);

  for (const char* query : {"?limit=0", "?limit=501", "?limit=-1", "?limit=abc", "?limit=2.5", "?limit=",
                            "?before=unknown-entry", "?before="}) {
    auto reply = server.call("GET", "/api/mixers/" + id + "/history" + query);
    EXPECT_EQ(reply.status, 400) << query;
    EXPECT_EQ(reply.code(), "bad_history_page") << query;
    EXPECT_FALSE(reply.body.value("error", "").empty()) << query;
  }
  EXPECT_EQ(server.call("GET", "/api/mixers/unknown/history").code(), "mixer_not_found");
}

TEST_F(HistoryApi, RemovingAConsoleRemovesItsHistoryAndRestartsKeepIt) {
  FakeConsole console;
  std::string kept = add_console(console.port());
  FakeConsole other;
  std::string removed = add_console(other.port());
  for (const auto& id : {kept, removed}) {
    ASSERT_EQ(server.call("POST", "/api/mixers/" + id + "/apply", Json{{"changes", {{"/ch/01/config/source", 5}}}}).status,
              200);
  }
  ASSERT_TRUE(std::filesystem::exists(dir.path() / history_file_name(removed)));
  ASSERT_EQ(server.call("DELETE", "/api/mixers/" + removed).status, 200);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / history_file_name(removed)));

  Json before_restart = history(kept);
  test::ServiceServer restarted(dir.path());
  auto reply = restarted.call("GET", "/api/mixers/" + kept + "/history");
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, before_restart);
}

TEST_F(HistoryApi, AHistoryThatCannotBeWrittenLeavesTheApplyAsItWas) {
  FakeConsole console;
  std::string id = add_console(console.port());
  ASSERT_EQ(server.call("POST", "/api/mixers/" + id + "/apply", Json{{"changes", {{"/ch/01/config/source", 5}}}}).status,
            200);
  // A directory where the file should be: every write fails, as on a full disk.
  auto file = dir.path() / history_file_name(id);
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
  test::EventStream events(server.port(), server.admin);

  testing::internal::CaptureStderr();
  auto applied = server.call("POST", "/api/mixers/" + id + "/apply", Json{{"changes", {{"/ch/01/config/source", 6}}}});
  std::string logged = testing::internal::GetCapturedStderr();
  ASSERT_EQ(applied.status, 200);
  EXPECT_EQ(applied.body, Json::parse(R"({"applied":1,"failed":[]})"));
  EXPECT_TRUE(logged.starts_with("Nie można zapisać " + history_file_name(id) + ": ")) << logged;
  auto event = events.next_event("history");
  ASSERT_TRUE(event);
  EXPECT_EQ((*event)["mixerId"], id);
  EXPECT_FALSE(event->contains("entry"));
  EXPECT_TRUE((*event)["error"]["at"].is_string());
  EXPECT_EQ(history(id).size(), 1u);
}

}  // namespace
}  // namespace veldrin

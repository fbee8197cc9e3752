// Protected routes through HTTP and the event stream: protecting, applies
// refused or confirmed, the show lock, the console's own changes raising
// alarms, answers, and the file.
#include <gtest/gtest.h>

#include <fstream>

#include "mixer/fake_console.h"
#include "services/protected_routes.h"
#include "service_support.h"

namespace veldrin {
namespace {

using namespace std::chrono_literals;
using test::FakeConsole;

class ProtectedRoutes : public testing::Test {
 protected:
  test::TempDir dir;
  test::ServiceServer server{dir.path()};
  FakeConsole console;
  std::string id;

  void SetUp() override {
    console.set_value("/outputs/main/01/src", 1);
    console.set_value("/outputs/main/02/src", 2);
    auto added = server.call("POST", "/api/mixers", Json{{"ip", "127.0.0.1"}, {"port", console.port()}});
    ASSERT_EQ(added.status, 201) << added.body;
    id = added.body["id"];
    // Online and scanned: the console's values are known.
    ASSERT_TRUE(FakeConsole::eventually([&] {
      return server.call("GET", "/api/mixers").body[0]["values"].value("/outputs/main/01/src", Json()) == 1;
    }));
    // The scan's values are published a moment after they are known; a change
    // before that has no value before and raises nothing.
    std::this_thread::sleep_for(300ms);
  }
  test::Reply protect(const Json& body, const std::string& token = "") {
    return server.call("PUT", "/api/mixers/" + id + "/protected", body, token);
  }
  test::Reply apply(const Json& body, const std::string& token = "") {
    return server.call("POST", "/api/mixers/" + id + "/apply", body, token);
  }
  Json protection() { return server.call("GET", "/api/mixers/" + id + "/protected").body; }
};

TEST_F(ProtectedRoutes, AnApplyTouchingThemWritesNothingUnlessTheAdministratorConfirms) {
  // What may be protected: routing parameters only, each bad one named.
  for (const auto& [paths, bad] : std::vector<std::pair<Json, Json>>{{{"/nope"}, "/nope"},
                                                                      {{"/ch/01/config/name"}, "/ch/01/config/name"},
                                                                      {{1}, "paths"},
                                                                      {"x", "paths"}}) {
    auto refused = protect({{"paths", paths}});
    EXPECT_EQ(refused.status, 400) << paths;
    EXPECT_EQ(refused.code(), "bad_params");
    EXPECT_EQ(refused.body["params"]["list"], bad);
  }
  std::string viewer = server.viewer_session("Stage", true);
  EXPECT_EQ(protect({{"paths", {"/outputs/main/01/src"}}}, viewer).status, 403);

  auto stored = protect({{"paths", {"/outputs/main/02/src", "/outputs/main/01/src"}}, {"note", "FOH L/R — 20:00"}});
  ASSERT_EQ(stored.status, 200) << stored.body;
  Json expected = {{"paths", {"/outputs/main/01/src", "/outputs/main/02/src"}},
                   {"note", "FOH L/R — 20:00"},
                   {"showLock", false},
                   {"alarms", Json::array()}};
  EXPECT_EQ(stored.body, expected);
  EXPECT_EQ(server.call("GET", "/api/mixers/" + id + "/protected", "", viewer).body, expected);  // viewers see it

  // Refused whole: not even the unprotected change is written.
  const std::size_t out_messages = console.count("/outputs/main/01/src");
  const std::size_t ch_messages = console.count("/ch/01/config/source");
  auto refused = apply({{"changes", {{"/outputs/main/01/src", 9}, {"/ch/01/config/source", 3}}}});
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.code(), "protected");
  EXPECT_EQ(refused.body["params"]["paths"], Json::array({"/outputs/main/01/src"}));
  EXPECT_EQ(apply({{"changes", {{"/outputs/main/01/src", 9}}}, {"confirmProtected", false}}).status, 409);
  EXPECT_EQ(console.count("/outputs/main/01/src"), out_messages);
  EXPECT_EQ(console.count("/ch/01/config/source"), ch_messages);

  // A viewer applying a stored preset over a protected route may not confirm.
  auto imported = server.call("POST", "/api/presets/import", Json::parse(R"({"name":"Evening","parts":[
      {"source":null,"sections":["outputs"],"values":{"/outputs/main/01/src":9}}]})"));
  ASSERT_EQ(imported.status, 201) << imported.body;
  Json preset_apply = {{"changes", {{"/outputs/main/01/src", 9}}}, {"presetId", imported.body[0]["id"]}, {"part", 0}};
  EXPECT_EQ(apply(preset_apply, viewer).code(), "protected");
  preset_apply["confirmProtected"] = true;
  auto forbidden = apply(preset_apply, viewer);
  EXPECT_EQ(forbidden.status, 403);
  EXPECT_EQ(forbidden.code(), "protected_admin_only");
  EXPECT_EQ(console.count("/outputs/main/01/src"), out_messages);

  auto confirmed = apply(preset_apply);
  ASSERT_EQ(confirmed.status, 200) << confirmed.body;
  EXPECT_EQ(confirmed.body["applied"], 1);
  EXPECT_EQ(apply({{"changes", {{"/ch/01/config/source", 3}}}}).status, 200);  // unprotected: as before
}

TEST_F(ProtectedRoutes, TheShowLockProtectsEveryRoute) {
  ASSERT_EQ(protect({{"paths", Json::array()}, {"showLock", true}}).status, 200);
  auto refused = apply({{"changes", {{"/config/routing/IN/1-8", 3}, {"/ch/05/config/source", 2}}}});
  EXPECT_EQ(refused.code(), "protected");
  EXPECT_EQ(refused.body["params"]["paths"], Json::array({"/config/routing/IN/1-8", "/ch/05/config/source"}));
  EXPECT_EQ(protect({{"paths", Json::array()}, {"showLock", "yes"}}).code(), "bad_params");
  ASSERT_EQ(protect({{"paths", Json::array()}, {"showLock", false}}).status, 200);
  EXPECT_EQ(apply({{"changes", {{"/config/routing/IN/1-8", 3}}}}).status, 200);
}

TEST_F(ProtectedRoutes, AChangeAtTheConsoleRaisesAnAlarmUntilAnswered) {
  ASSERT_EQ(protect({{"paths", {"/outputs/main/01/src"}}}).status, 200);
  test::EventStream events(server.port(), server.admin);
  ASSERT_TRUE(events.raw().read_bytes(24));  // the stream is open before the desk changes anything

  // Somebody at the desk: an unprotected change raises nothing, a protected one an alarm.
  console.set_value("/ch/07/config/source", 12);
  console.push("/ch/07/config/source", {OscArg(12)});
  console.set_value("/outputs/main/01/src", 9);
  console.push("/outputs/main/01/src", {OscArg(9)});
  auto raised = events.next_event("protectedChanged");
  ASSERT_TRUE(raised);
  EXPECT_EQ((*raised)["mixerId"], id);
  Json alarm = (*raised)["alarm"];
  EXPECT_EQ(alarm["path"], "/outputs/main/01/src");
  EXPECT_EQ(alarm["was"], 1);
  EXPECT_EQ(alarm["now"], 9);
  ASSERT_EQ(protection()["alarms"], Json::array({alarm}));

  // Accepted: gone, and a viewer may not answer.
  std::string viewer = server.viewer_session("Stage", true);
  std::string answer_path = "/api/mixers/" + id + "/protected/alarms/" + alarm["id"].get<std::string>();
  EXPECT_EQ(server.call("POST", answer_path, Json{{"answer", "accept"}}, viewer).status, 403);
  EXPECT_EQ(server.call("POST", answer_path, Json{{"answer", "maybe"}}).code(), "bad_params");
  ASSERT_EQ(server.call("POST", answer_path, Json{{"answer", "accept"}}).status, 200);
  EXPECT_EQ(protection()["alarms"], Json::array());
  EXPECT_EQ(server.call("POST", answer_path, Json{{"answer", "accept"}}).code(), "alarm_not_found");

  // A new change, then the value back where it was: the alarm ends by itself.
  console.set_value("/outputs/main/01/src", 4);
  console.push("/outputs/main/01/src", {OscArg(4)});
  ASSERT_TRUE(FakeConsole::eventually([&] { return protection()["alarms"].size() == 1; }));
  console.set_value("/outputs/main/01/src", 9);
  console.push("/outputs/main/01/src", {OscArg(9)});
  EXPECT_TRUE(FakeConsole::eventually([&] { return protection()["alarms"].empty(); }));

  // Restore: the administrator writes the protected value back, confirmed.
  console.set_value("/outputs/main/01/src", 5);
  console.push("/outputs/main/01/src", {OscArg(5)});
  ASSERT_TRUE(FakeConsole::eventually([&] { return protection()["alarms"].size() == 1; }));
  ASSERT_EQ(apply({{"changes", {{"/outputs/main/01/src", 9}}}, {"confirmProtected", true}}).status, 200);
  EXPECT_EQ(protection()["alarms"], Json::array());

  // An open alarm outlives a restart of the server.
  console.set_value("/outputs/main/01/src", 6);
  console.push("/outputs/main/01/src", {OscArg(6)});
  ASSERT_TRUE(FakeConsole::eventually([&] { return protection()["alarms"].size() == 1; }));
  test::ServiceServer restarted(dir.path());
  EXPECT_EQ(restarted.call("GET", "/api/mixers/" + id + "/protected").body["alarms"], protection()["alarms"]);
}

TEST_F(ProtectedRoutes, TheFileIsKeptAsideWhenDamagedAndGoesWithTheConsole) {
  const auto file = dir.path() / protection_file_name(id);
  {
    test::ServiceServer stopped_first(dir.path());  // a second server reads the damaged file afresh
    std::ofstream(file) << "{ not json";
    EXPECT_EQ(stopped_first.call("GET", "/api/mixers/" + id + "/protected").body["paths"], Json::array());
    ASSERT_EQ(stopped_first.call("PUT", "/api/mixers/" + id + "/protected", Json{{"paths", {"/outputs/aux/01/src"}}})
                  .status,
              200);
  }
  bool kept_aside = false;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    kept_aside = kept_aside || entry.path().filename().string().starts_with(protection_file_name(id) + ".unreadable-");
  }
  EXPECT_TRUE(kept_aside);

  // A file that cannot be written (a directory where its temporary file
  // goes, as good as a full disk): 500 and nothing changes.
  const auto blocked = dir.path() / (protection_file_name(id) + ".tmp");
  std::filesystem::create_directories(blocked / "x");
  const Json before = protection();
  auto failed = protect({{"paths", {"/outputs/main/02/src"}}});
  EXPECT_EQ(failed.status, 500);
  EXPECT_EQ(failed.code(), "save_failed");
  EXPECT_EQ(protection(), before);
  std::filesystem::remove_all(blocked);

  ASSERT_EQ(protect({{"paths", {"/outputs/main/02/src"}}}).status, 200);
  ASSERT_TRUE(std::filesystem::exists(file));
  ASSERT_EQ(server.call("DELETE", "/api/mixers/" + id).status, 200);
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace veldrin

#include <gtest/gtest.h>

#include <string>

#include "mixer/fake_console.h"
#include "server/service_support.h"

namespace veldrin {
namespace {

using test::FakeConsole;

class SceneApi : public testing::Test {
 protected:
  test::TempDir dir;
  test::ServiceServer server{dir.path()};

  test::Reply send_text(const std::string& text, const std::string& type = "text/plain; charset=utf-8",
                        const std::string& token = "") {
    HeaderList headers{{"Cookie", "vldr_sid=" + (token.empty() ? server.admin : token)}, {"Content-Type", type}};
    auto raw = test::HttpClient::request(server.port(), "POST", "/api/scene/parse", headers, text);
    EXPECT_TRUE(raw.has_value());
    if (!raw) return {};
    return {raw->status, Json::parse(raw->body, nullptr, false)};
  }
};

TEST_F(SceneApi, ParsesAFileForAnyRole) {
  std::string viewer = server.viewer_session("Stage", false);
  for (const std::string& token : {std::string(), viewer}) {
    auto r = send_text("#2.1# \"Tour\" \"\" %000000000 1\r\n/config/routing PLAY\r\n/ch/01/eq ON", "text/plain",
                       token);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.body, Json::parse(R"({"name":"Tour","note":"","values":{"/config/routing/routswitch":1},"extra":{},)"
                                  R"("skipped":[{"line":3,"reason":"not_routing"}]})"));
  }
  EXPECT_TRUE(server.state().mixers.list().empty());
}

TEST_F(SceneApi, RefusesBodiesThatAreNoSceneText) {
  struct Case {
    std::string body;
    std::string type;
    int status;
    const char* code;
  };
  const Case cases[] = {
      {"", "text/plain", 400, "scene_empty"},
      {"\xc3\x28", "text/plain", 400, "scene_not_text"},
      {"/config/routing REC", "application/xml", 415, "text_required"},
      {std::string(2 * 1024 * 1024, '\n'), "text/plain", 400, "scene_empty"},  // 2 MiB is still read
  };
  for (const auto& c : cases) {
    auto r = send_text(c.body, c.type);
    EXPECT_EQ(r.status, c.status) << c.code;
    EXPECT_EQ(r.code(), c.code);
    EXPECT_FALSE(r.body.value("error", "").empty());
  }
  // One byte more is refused from the head, before the body is sent.
  test::HttpClient client(server.port());
  ASSERT_TRUE(client.send("POST /api/scene/parse HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: vldr_sid=" + server.admin +
                          "\r\nContent-Type: text/plain\r\nContent-Length: 2097153\r\n\r\n"));
  auto refused = client.read_response();
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->status, 413);
}

TEST_F(SceneApi, RendersFromValuesAndChecksTheRequest) {
  auto r = server.call("POST", "/api/scene/render",
                       Json{{"values", {{"/config/routing/routswitch", 1}, {"/ch/03/config/source", 5}}},
                            {"name", "Set"},
                            {"note", "Main stage"},
                            {"form", "scn"}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body["text"],
            "#4.0# \"Set\" \"Main stage\" %000000000 1\n/config/routing PLAY\n/ch/03/config \"\" 1 OFF 5\n");
  EXPECT_EQ(r.body["defaults"], Json::array({"/ch/03/config"}));
  EXPECT_TRUE(r.body["leftOut"].is_array());
  EXPECT_EQ(r.body["leftOut"][0], "/config/userrout/out");
  std::vector<std::string> keys;
  for (const auto& [key, value] : r.body.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"text", "defaults", "leftOut"}));

  // "rou" is the default form: no channel lines.
  auto rou = server.call("POST", "/api/scene/render", Json{{"values", {{"/ch/03/config/source", 5}}}});
  EXPECT_EQ(rou.body["text"], "#4.0# 0 \"\" 0 %0000000000000000 1\n");

  EXPECT_EQ(server.call("POST", "/api/scene/render", Json{{"form", "xml"}}).code(), "bad_params");
  EXPECT_EQ(server.call("POST", "/api/scene/render", Json{{"values", {{"/x", 1}}}}).code(), "bad_params");
  EXPECT_EQ(server.call("POST", "/api/scene/render", Json{{"mixer", "nope"}}).status, 404);
  EXPECT_EQ(server.call("POST", "/api/scene/render", std::string("{")).code(), "bad_json");
}

TEST_F(SceneApi, TakesMissingValuesAndKeptValuesFromTheConsole) {
  FakeConsole console;
  console.set_value("/outputs/main/01/src", std::int32_t{3});
  console.set_value("/outputs/main/01/pos", std::int32_t{6});
  console.set_value("/ch/01/config/source", std::int32_t{2});
  console.set_value("/ch/01/config/name", std::string("Kick"));
  console.set_handler([&console](const OscMessage& msg) -> std::vector<OscMessage> {
    if (msg.address != "/node") return console.console_replies(msg);
    auto node = std::get<std::string>(msg.args.at(0));
    if (node == "outputs/main/01") return {{"node", {std::string("/outputs/main/01 3 PRE ON\n")}}};
    if (node == "ch/01/config") return {{"node", {std::string("/ch/01/config \"Kick\" 7 RD 2\n")}}};
    return {{"node", {"/" + node + " ?\n"}}};  // no scene line: the defaults stay
  });
  auto added = server.call("POST", "/api/mixers", Json{{"ip", "127.0.0.1"}, {"port", console.port()}});
  ASSERT_EQ(added.status, 201) << added.body;
  std::string viewer = server.viewer_session("Stage", false);

  auto r = server.call("POST", "/api/scene/render",
                       Json{{"mixer", added.body["id"]}, {"form", "scn"}, {"values", {{"/outputs/main/02/src", 4}}}},
                       viewer);
  ASSERT_EQ(r.status, 200) << r.body;
  std::string text = r.body["text"];
  EXPECT_NE(text.find("\n/outputs/main/01 3 PRE ON\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n/outputs/main/02 4 IN/LC OFF\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n/ch/01/config \"Kick\" 7 RD 2\n"), std::string::npos) << text;
  EXPECT_TRUE(r.body["leftOut"].empty());
  auto defaults = r.body["defaults"];
  EXPECT_EQ(std::find(defaults.begin(), defaults.end(), "/outputs/main/01"), defaults.end());
  EXPECT_NE(std::find(defaults.begin(), defaults.end(), "/outputs/main/02"), defaults.end());
}

}  // namespace
}  // namespace veldrin

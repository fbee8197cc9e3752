// The console registry and routing endpoints through HTTP, against a fake
// console and the simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "mixer/fake_console.h"
#include "services/json_coercion.h"
#include "server/reply.h"
#include "service_support.h"
#include "services/mixer_lifecycle.h"
#include "store/json_file.h"
#include "support/udp_peer.h"

namespace veldrin {
namespace {

using namespace std::chrono_literals;
using test::FakeConsole;

std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

const std::vector<std::string> kFullKeys = {"id",     "ip",       "port",     "label",   "info",  "io",
                                            "online", "scanning", "lastScan", "missing", "values"};

// The "io" object of a console with these sockets.
Json io_of(int local_in, int local_out, bool known) {
  return {{"localIn", local_in}, {"localOut", local_out}, {"auxIn", 6}, {"auxOut", 6},
          {"p16", true},         {"aes", true},           {"known", known}};
}

class MixersApi : public testing::Test {
 protected:
  test::TempDir dir;
  test::ServiceServer server{dir.path()};

  Json mixers_file() { return read_json_file(dir.path(), "mixers.json").value_or(Json()); }
};

TEST_F(MixersApi, AddScanApplyReadBackRenameAndDelete) {
  FakeConsole console;
  // Writes to channel 2's source are ignored, so that read-back reports them.
  console.set_handler([&](const OscMessage& m) {
    if (m.address == "/ch/02/config/source" && !m.args.empty()) return std::vector<OscMessage>{};
    return console.console_replies(m);
  });
  std::string port_text = std::to_string(console.port());
  auto added = server.call("POST", "/api/mixers", Json{{"ip", " 127.0.0.1 "}, {"port", " " + port_text + " "}});
  ASSERT_EQ(added.status, 201) << added.body;
  Json mixer = added.body;
  EXPECT_EQ(keys_of(mixer), kFullKeys);
  std::string id = mixer["id"];
  EXPECT_EQ(mixer["ip"], "127.0.0.1");
  EXPECT_EQ(mixer["port"], console.port());
  EXPECT_EQ(mixer["label"], "FAKE");  // the console's own name
  EXPECT_EQ(mixer["info"], Json({{"name", "FAKE"}, {"model", "X32"}, {"firmware", "4.06"}}));
  EXPECT_EQ(mixer["online"], true);
  EXPECT_TRUE(mixer["lastScan"].is_string());
  EXPECT_EQ(mixer["missing"], Json::array());
  EXPECT_EQ(mixer["values"].size(), 323u);
  EXPECT_EQ(mixers_file(), Json::parse(R"([{"id":")" + id + R"(","ip":"127.0.0.1","port":)" + port_text +
                                       R"(,"label":"FAKE"}])"));

  EXPECT_EQ(server.call("POST", "/api/mixers", Json{{"ip", "127.0.0.1"}, {"port", console.port()}}).code(),
            "mixer_exists");

  auto applied = server.call("POST", "/api/mixers/" + id + "/apply",
                             Json::parse(R"({"changes":{"/config/routing/IN/1-8":3,"/ch/01/config/source":2.0,
                                                       "/ch/02/config/source":7}})"));
  ASSERT_EQ(applied.status, 200) << applied.body;
  EXPECT_EQ(applied.body, Json::parse(R"({"applied":2,"failed":[{"path":"/ch/02/config/source","expected":7,"actual":0}]})"));

  auto scanned = server.call("POST", "/api/mixers/" + id + "/scan");
  ASSERT_EQ(scanned.status, 200);
  EXPECT_EQ(scanned.body["values"]["/config/routing/IN/1-8"], 3);
  EXPECT_EQ(scanned.body["values"]["/ch/01/config/source"], 2);
  auto listed = server.call("GET", "/api/mixers");
  ASSERT_EQ(listed.body.size(), 1u);
  EXPECT_EQ(listed.body[0]["values"]["/config/routing/IN/1-8"], 3);

  auto renamed = server.call("PATCH", "/api/mixers/" + id, Json{{"label", std::string(80, 'x')}});
  ASSERT_EQ(renamed.status, 200);
  EXPECT_EQ(keys_of(renamed.body), std::vector<std::string>(kFullKeys.begin(), kFullKeys.end() - 1));
  EXPECT_EQ(renamed.body["label"], std::string(60, 'x'));
  EXPECT_EQ(server.call("PATCH", "/api/mixers/" + id, Json{{"label", 5}}).body["label"], std::string(60, 'x'));
  EXPECT_EQ(server.call("PATCH", "/api/mixers/" + id, Json{{"label", "Łódź ✓"}}).body["label"], "Łódź ✓");
  EXPECT_EQ(mixers_file()[0]["label"], "Łódź ✓");

  auto removed = server.call("DELETE", "/api/mixers/" + id);
  EXPECT_EQ(removed.status, 200);
  EXPECT_EQ(removed.body, Json({{"ok", true}}));
  EXPECT_EQ(server.call("POST", "/api/mixers/" + id + "/scan").code(), "mixer_not_found");
  EXPECT_EQ(server.call("GET", "/api/mixers").body, Json::array());
  EXPECT_EQ(mixers_file(), Json::array());
  // The stopped connection no longer keeps the console alive.
  std::size_t seen = console.total();
  std::this_thread::sleep_for(3500ms);
  EXPECT_EQ(console.total(), seen);
}

TEST_F(MixersApi, TheKeptListFollowsEveryChangeByteForByte) {
  FakeConsole first, second;
  std::vector<std::string> ids;
  for (FakeConsole* console : {&first, &second}) {
    auto added = server.call("POST", "/api/mixers", Json{{"ip", "127.0.0.1"}, {"port", console->port()}});
    ASSERT_EQ(added.status, 201) << added.body;
    ids.push_back(added.body["id"]);
  }
  std::string viewer = server.viewer_session("Stage", false);
  auto listed = [&](const std::string& token) {
    auto raw = test::HttpClient::request(server.port(), "GET", "/api/mixers", {{"Cookie", "vldr_sid=" + token}});
    return raw && raw->status == 200 ? raw->body : "";
  };
  // The list serialised from the state as it is now.
  auto fresh = [&] {
    Json all = Json::array();
    for (const auto& entry : server.state().mixers.list()) all.push_back(mixer_full_json(server.state(), *entry));
    return json_text(all);
  };
  auto check = [&](const char* after) {
    std::string admin_bytes = listed(server.admin);
    EXPECT_EQ(admin_bytes, fresh()) << after;
    EXPECT_EQ(listed(viewer), admin_bytes) << after;
    return admin_bytes;
  };

  std::string start = check("the adds");
  EXPECT_EQ(Json::parse(start).size(), 2u);

  second.push("/ch/01/config/source", {OscArg(5)});
  ASSERT_TRUE(FakeConsole::eventually([&] { return listed(server.admin) != start; }));
  std::string pushed = check("a pushed value");
  EXPECT_EQ(Json::parse(pushed)[1]["values"]["/ch/01/config/source"], 5);

  ASSERT_EQ(server.call("PATCH", "/api/mixers/" + ids[0], Json{{"label", "Front of house"}}).status, 200);
  EXPECT_EQ(Json::parse(check("a rename"))[0]["label"], "Front of house");

  first.set_value("/config/routing/IN/1-8", OscArg(2));
  ASSERT_EQ(server.call("POST", "/api/mixers/" + ids[0] + "/scan").status, 200);
  EXPECT_EQ(Json::parse(check("a scan"))[0]["values"]["/config/routing/IN/1-8"], 2);

  ASSERT_EQ(server.call("DELETE", "/api/mixers/" + ids[1]).status, 200);
  EXPECT_EQ(Json::parse(check("a delete")).size(), 1u);
}

TEST_F(MixersApi, AddChecksComeBeforeTheProbeInOrder) {
  struct Case {
    std::string body;
    int status;
    std::string code;
  };
  const Case cases[] = {
      {"{", 400, "bad_json"},
      {R"({"ip":"10.0.0.5","port":10023.5})", 400, "bad_port"},
      {R"({"ip":"10.0.0.5","port":70000})", 400, "bad_port"},
      {R"({"ip":"10.0.0.5","port":"-1"})", 400, "bad_port"},
      {R"({"ip":"","port":"x"})", 400, "bad_host"},
      {R"({"port":70000})", 400, "bad_port"},  // the port is checked before the host
      {R"({"ip":"desk_1.local"})", 400, "bad_host"},
      {R"({"ip":"desk.local."})", 400, "bad_host"},
      {R"({"ip":"a..b"})", 400, "bad_host"},
      {R"({"ip":")" + std::string(64, 'a') + R"("})", 400, "bad_host"},
      {R"({"ip":"fe80::1%eth0"})", 400, "bad_host"},
      // Digits and dots only are an IPv4 address or nothing: refused at once,
      // never probed.
      {R"({"ip":"300.1.1.1"})", 400, "bad_host"},
      {R"({"ip":"1.2.3"})", 400, "bad_host"},
      {R"({"ip":"192.168.001.020"})", 400, "bad_host"},
      {R"({"ip":"3232235777"})", 400, "bad_host"},
  };
  for (const auto& c : cases) {
    auto reply = server.call("POST", "/api/mixers", c.body);
    EXPECT_EQ(reply.status, c.status) << c.body;
    EXPECT_EQ(reply.code(), c.code) << c.body;
  }
  EXPECT_EQ(server.call("GET", "/api/mixers").body, Json::array());
}

TEST(MixerFields, CoercionsOfTextNumbersAndPorts) {
  const std::pair<Json, std::string> texts[] = {
      {"Desk", "Desk"}, {true, "true"}, {false, ""}, {nullptr, ""}, {0, ""},
      {5, "5"},         {-2.5, "-2.5"}, {7.0, "7"},  {Json::array(), "[object Object]"}, {Json::object(), "[object Object]"},
  };
  for (const auto& [value, text] : texts) EXPECT_EQ(text_of(&value), text) << value;
  EXPECT_EQ(text_of(nullptr), "");

  const std::pair<Json, std::optional<double>> numbers[] = {
      {nullptr, 0},   {false, 0},     {true, 1},         {8000, 8000},          {"", 0},
      {" 8000 ", 8000}, {"1e3", 1000}, {"10023.5", 10023.5}, {"abc", std::nullopt}, {"0x10", std::nullopt},
      {"12abc", std::nullopt}, {Json::array(), std::nullopt},
  };
  for (const auto& [value, number] : numbers) EXPECT_EQ(number_of(&value), number) << value;

  EXPECT_EQ(port_of(8000.0), 8000);
  EXPECT_EQ(port_of(65535.0), 65535);
  EXPECT_EQ(port_of(65536.0), std::nullopt);
  EXPECT_EQ(port_of(0.0), std::nullopt);
  EXPECT_EQ(port_of(1.5), std::nullopt);
  EXPECT_EQ(first_chars("żółw", 2), "żó");
}

TEST_F(MixersApi, ASilentConsoleIsAddedOnlyWhenForcedAndChangesNeedItOnline) {
  FakeConsole console;
  console.silence();
  Json body = {{"ip", "127.0.0.1"}, {"port", console.port()}};
  auto refused = server.call("POST", "/api/mixers", body);
  EXPECT_EQ(refused.status, 422);
  EXPECT_EQ(refused.body, Json({{"error", "No reply from an X32 at 127.0.0.1:" + std::to_string(console.port()) +
                                              ". Check the address and that the mixer is on the same network."},
                                {"code", "no_x32_reply"},
                                {"params", {{"ip", "127.0.0.1"}, {"port", console.port()}}},
                                {"canForce", true}}));
  EXPECT_EQ(server.call("GET", "/api/mixers").body, Json::array());

  body["force"] = true;
  auto forced = server.call("POST", "/api/mixers", body);
  ASSERT_EQ(forced.status, 201);
  EXPECT_EQ(forced.body["online"], false);
  EXPECT_EQ(forced.body["info"], nullptr);
  EXPECT_EQ(forced.body["label"], "127.0.0.1");
  EXPECT_EQ(forced.body["lastScan"], nullptr);
  EXPECT_EQ(forced.body["values"], Json::object());
  std::string apply = "/api/mixers/" + forced.body["id"].get<std::string>() + "/apply";

  struct Case {
    std::string body;
    int status;
    std::string code;
    Json params;
  };
  const Case cases[] = {
      {R"({})", 200, "", nullptr},
      {R"({"changes":{}})", 200, "", nullptr},
      {R"({"changes":[1]})", 200, "", nullptr},
      {R"({"changes":{"/config/routing/IN/1-8":2.5,"/ch/01/config/source":3,"/nope":1}})", 400, "bad_params",
       {{"list", "/config/routing/IN/1-8, /nope"}}},
      {R"({"changes":{"/config/routing/IN/1-8":24}})", 400, "bad_params", {{"list", "/config/routing/IN/1-8"}}},
      {R"({"changes":{"/config/routing/IN/1-8":-1}})", 400, "bad_params", {{"list", "/config/routing/IN/1-8"}}},
      {R"({"changes":{"/config/routing/IN/1-8":"3"}})", 400, "bad_params", {{"list", "/config/routing/IN/1-8"}}},
      {R"({"changes":{"/ch/01/config/name":0}})", 400, "bad_params", {{"list", "/ch/01/config/name"}}},
      {R"({"changes":{"/-stat/xcardtype":0}})", 400, "bad_params", {{"list", "/-stat/xcardtype"}}},
      {R"({"changes":{"/config/routing/IN/1-8":23}})", 409, "mixer_offline", Json::object()},
      {R"({"changes":{"/config/routing/IN/1-8":2.0}})", 409, "mixer_offline", Json::object()},
  };
  for (const auto& c : cases) {
    auto reply = server.call("POST", apply, c.body);
    EXPECT_EQ(reply.status, c.status) << c.body;
    if (c.status == 200) {
      EXPECT_EQ(reply.body, Json::parse(R"({"applied":0,"failed":[]})")) << c.body;
    } else {
      EXPECT_EQ(reply.code(), c.code) << c.body;
      EXPECT_EQ(reply.body["params"], c.params) << c.body;
    }
  }
  EXPECT_EQ(console.count("/config/routing/IN/1-8"), 0u);  // nothing was written

  // Its first answer gets it read, without a Rescan.
  console.set_handler(nullptr);
  ASSERT_TRUE(FakeConsole::eventually(
      [&] {
        Json listed = server.call("GET", "/api/mixers").body;
        return listed.size() == 1 && listed[0]["lastScan"].is_string() && listed[0]["scanning"] == false;
      },
      8000ms));
  Json mixer = server.call("GET", "/api/mixers").body[0];
  EXPECT_EQ(mixer["online"], true);
  EXPECT_EQ(mixer["missing"], Json::array());
  EXPECT_EQ(mixer["values"].size(), 323u);
  EXPECT_EQ(console.count("/-stat/xcardtype"), 1u);
}

TEST_F(MixersApi, PathRules) {
  FakeConsole console;
  auto added = server.call("POST", "/api/mixers", Json{{"ip", "localhost"}, {"port", console.port()}});
  ASSERT_EQ(added.status, 201);
  std::string id = added.body["id"];
  struct Case {
    std::string method, path, code;
  };
  const Case cases[] = {
      {"PUT", "/api/mixers", "mixer_not_found"},
      {"DELETE", "/api/mixers", "mixer_not_found"},
      {"GET", "/api/mixers/" + id, "not_found"},
      {"POST", "/api/mixers/" + id, "not_found"},
      {"GET", "/api/mixers/" + id + "/scan", "not_found"},
      {"POST", "/api/mixers/" + id + "/node", "not_found"},
      {"GET", "/api/mixers/" + id + "/apply", "not_found"},
      {"POST", "/api/mixers/" + id + "/other", "not_found"},
      {"GET", "/api/mixers/" + id + "/node?path=a.b", "bad_path"},
      {"GET", "/api/mixers/" + id + "/node?path=a+b", "bad_path"},
      {"GET", "/api/mixers/" + id + "/node", "bad_path"},
      {"GET", "/api/mixers/" + id + "/node?path=", "bad_path"},
      {"GET", "/api/mixers/" + id + "/node?path=" + std::string(65, 'a'), "bad_path"},
      {"GET", "/api/mixers/unknown/node?path=x", "mixer_not_found"},
      {"PATCH", "/api/mixers/unknown", "mixer_not_found"},
      {"GET", "/api/mixers/unknown/whatever/else", "mixer_not_found"},
      {"GET", "/api/mixers/", "mixer_not_found"},
      {"GET", "/api/demo", "not_found"},
      {"POST", "/api/demo/x", "not_found"},
      {"POST", "/api/schema", "not_found"},
      {"POST", "/api/models", "not_found"},
      {"GET", "/api/nothing", "not_found"},
  };
  for (const auto& c : cases) {
    auto reply = server.call(c.method, c.path);
    EXPECT_EQ(reply.status, c.code == "bad_path" ? 400 : 404) << c.method << " " << c.path;
    EXPECT_EQ(reply.code(), c.code) << c.method << " " << c.path;
  }
  // The fake console does not answer node queries.
  auto node = server.call("GET", "/api/mixers/" + id + "/node?path=" + std::string(64, 'a'));
  EXPECT_EQ(node.body, Json({{"path", std::string(64, 'a')}, {"text", nullptr}}));
  auto schema = server.call("GET", "/api/schema");
  EXPECT_EQ(schema.status, 200);
  EXPECT_EQ(schema.body["params"].size(), 323u);
}

TEST_F(MixersApi, DemoConsolesAreNumberedScannedAndStoppedOnDelete) {
  auto first = server.call("POST", "/api/demo");
  ASSERT_EQ(first.status, 201) << first.body;
  EXPECT_EQ(first.body["label"], "Demo");
  EXPECT_EQ(first.body["ip"], "127.0.0.1");
  EXPECT_EQ(first.body["online"], true);
  EXPECT_EQ(first.body["info"]["name"], "X32-DEMO");
  EXPECT_EQ(first.body["info"]["model"], "X32");  // no body: the full-size desk
  EXPECT_EQ(first.body["io"], io_of(32, 16, true));
  EXPECT_EQ(first.body["values"].size(), 323u);
  EXPECT_EQ(first.body["demo"], true);
  EXPECT_EQ(first.body.size(), kFullKeys.size() + 1);
  EXPECT_EQ(server.call("GET", "/api/mixers").body[0]["demo"], true);

  auto second = server.call("POST", "/api/demo");
  EXPECT_EQ(second.body["label"], "Demo 2");
  test::UdpPeer peer;
  peer.send(second.body["port"].get<std::uint16_t>(), "/xinfo");
  EXPECT_TRUE(peer.receive_address("/xinfo", 1000ms));
  std::string first_id = first.body["id"];
  auto node = server.call("GET", "/api/mixers/" + first_id + "/node?path=config%2Frouting%2FIN");
  ASSERT_EQ(node.status, 200);
  EXPECT_EQ(node.body["path"], "config/routing/IN");
  EXPECT_TRUE(node.body["text"].is_string() && node.body["text"].get<std::string>().starts_with("/config/routing/IN"))
      << node.body;

  Json file = mixers_file();
  ASSERT_EQ(file.size(), 2u);
  EXPECT_EQ(file[0]["demo"], true);
  EXPECT_EQ(keys_of(file[0]), (std::vector<std::string>{"id", "ip", "port", "label", "demo", "model"}));
  EXPECT_EQ(file[0]["model"], "X32");

  ASSERT_EQ(server.call("DELETE", "/api/mixers/" + first_id).status, 200);
  // Its simulator no longer answers once its threads have ended (within about 250 ms).
  std::this_thread::sleep_for(600ms);
  peer.send(first.body["port"].get<std::uint16_t>(), "/xinfo");
  EXPECT_FALSE(peer.receive_address("/xinfo", 1000ms));
  EXPECT_EQ(mixers_file().size(), 1u);
  EXPECT_EQ(server.call("POST", "/api/demo").body["label"], "Demo 2");
}

TEST_F(MixersApi, DemoConsolesAnswerWithTheModelAskedForAndCarryItsSockets) {
  struct Case {
    Json body;
    std::string model;
    Json io;
  };
  const Case cases[] = {
      {Json{{"model", "X32RACK"}}, "X32RACK", io_of(16, 8, true)},
      {Json{{"model", "X32CORE"}}, "X32CORE", io_of(0, 0, true)},
      {Json{{"model", nullptr}}, "X32", io_of(32, 16, true)},
  };
  for (const auto& c : cases) {
    auto reply = server.call("POST", "/api/demo", c.body);
    ASSERT_EQ(reply.status, 201) << reply.body;
    EXPECT_EQ(keys_of(reply.body), (std::vector<std::string>{"id", "ip", "port", "label", "info", "io", "online",
                                                             "scanning", "lastScan", "missing", "values", "demo"}));
    EXPECT_EQ(reply.body["info"]["model"], c.model);
    EXPECT_EQ(reply.body["io"], c.io) << c.model;
  }
  auto listed = server.call("GET", "/api/mixers").body;
  Json file = mixers_file();
  ASSERT_EQ(listed.size(), std::size(cases));
  ASSERT_EQ(file.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(listed[i]["io"], cases[i].io) << cases[i].model;
    EXPECT_EQ(file[i]["model"], cases[i].model);
  }

  // A rename's "status" event carries the sockets too.
  test::EventStream events(server.port(), server.admin);
  std::string rack = listed[0]["id"];
  ASSERT_EQ(server.call("PATCH", "/api/mixers/" + rack, Json{{"label", "Stage rack"}}).status, 200);
  std::optional<Json> status;
  for (int events_read = 0; events_read < 10; ++events_read) {
    status = events.next_event("status");
    if (!status || (*status)["mixerId"] == rack) break;
  }
  ASSERT_TRUE(status && (*status)["mixerId"] == rack);
  EXPECT_EQ((*status)["status"]["io"], io_of(16, 8, true));

  // The panel's list of models to offer.
  auto models = server.call("GET", "/api/models");
  ASSERT_EQ(models.status, 200);
  ASSERT_EQ(models.body.size(), 8u);
  EXPECT_EQ(models.body[3], Json::parse(R"({"model":"X32RACK","name":"X32 Rack","localIn":16,"localOut":8,
                                            "auxIn":6,"auxOut":6,"p16":true,"aes":true})"));
}

TEST_F(MixersApi, ADemoOfAModelNotInTheTableIsRefused) {
  for (const char* body : {R"({"model":"X99"})", R"({"model":""})", R"({"model":"x32rack"})", R"({"model":32})",
                           R"({"model":["X32"]})", R"({"model":true})"}) {
    auto reply = server.call("POST", "/api/demo", std::string(body));
    EXPECT_EQ(reply.status, 400) << body;
    EXPECT_EQ(reply.code(), "bad_params") << body;
    EXPECT_EQ(reply.body["params"], Json({{"list", "model"}})) << body;
  }
  EXPECT_EQ(server.call("POST", "/api/demo", std::string("{")).code(), "bad_json");
  EXPECT_EQ(server.call("GET", "/api/mixers").body, Json::array());
  EXPECT_EQ(server.state().demos.size(), 0u);
}

TEST(DemoModels, SurviveARestartAndOlderOrOddRecordsStillLoad) {
  test::TempDir dir;
  {
    test::ServiceServer server(dir.path());
    ASSERT_EQ(server.call("POST", "/api/demo", Json{{"model", "X32RACK"}}).status, 201);
    ASSERT_EQ(server.call("POST", "/api/demo", Json{{"model", "M32C"}}).status, 201);
  }
  Json file = *read_json_file(dir.path(), "mixers.json");
  // Written before demo consoles had a model, and edited by hand.
  file.push_back(Json::parse(R"({"id":"older","ip":"127.0.0.1","port":1,"label":"Older","demo":true})"));
  file.push_back(Json::parse(R"({"id":"odd","ip":"127.0.0.1","port":1,"label":"Odd","demo":true,"model":"X99"})"));
  file.push_back(Json::parse(R"({"id":"blank","ip":"127.0.0.1","port":1,"label":"Blank","demo":true,"model":""})"));
  ASSERT_TRUE(write_json_file(dir.path(), "mixers.json", file).has_value());

  test::ServiceServer server(dir.path());
  Json listed;
  ASSERT_TRUE(FakeConsole::eventually([&] {
    listed = server.call("GET", "/api/mixers").body;
    return listed.size() == 5 &&
           std::all_of(listed.begin(), listed.end(), [](const Json& m) { return m["info"].is_object(); });
  }, 10s)) << listed;
  ASSERT_EQ(listed.size(), 5u);
  const std::pair<std::string, Json> expected[] = {
      {"X32RACK", io_of(16, 8, true)}, {"M32C", io_of(0, 0, true)}, {"X32", io_of(32, 16, true)},
      {"X99", io_of(32, 16, false)},   {"", io_of(32, 16, false)},
  };
  for (std::size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(listed[i]["id"], file[i]["id"]);
    EXPECT_EQ(listed[i]["demo"], true);
    EXPECT_EQ(listed[i]["info"]["model"], expected[i].first);
    EXPECT_EQ(listed[i]["io"], expected[i].second) << expected[i].first;
  }
  // The next save writes every model down, the older record's included.
  ASSERT_EQ(server.call("PATCH", "/api/mixers/older", Json{{"label", "Older"}}).status, 200);
  Json saved = *read_json_file(dir.path(), "mixers.json");
  ASSERT_EQ(saved.size(), 5u);
  for (std::size_t i = 0; i < saved.size(); ++i) EXPECT_EQ(saved[i]["model"], expected[i].first);
}

}  // namespace
}  // namespace veldrin

namespace veldrin {
namespace {

TEST(MixerRegistrySaves, AnOlderSnapshotNeverOverwritesANewerOne) {
  MixerRegistry registry;
  auto older = registry.snapshot();
  auto newer = registry.snapshot();
  std::vector<std::uint64_t> written;
  registry.write_if_newest(newer.number, [&] { written.push_back(newer.number); return true; });
  registry.write_if_newest(older.number, [&] { written.push_back(older.number); return true; });
  auto latest = registry.snapshot();
  registry.write_if_newest(latest.number, [&] { written.push_back(latest.number); return true; });
  EXPECT_EQ(written, (std::vector<std::uint64_t>{newer.number, latest.number}));
}

}  // namespace
}  // namespace veldrin

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "mixer/apply.h"
#include "mixer/event_log.h"
#include "mixer/fake_console.h"
#include "services/mixer_json.h"
#include "services/mixer_registry.h"
#include "sim/simulator.h"

namespace veldrin {
namespace {

using namespace std::chrono_literals;
using test::EventLog;
using test::FakeConsole;
using Clock = std::chrono::steady_clock;

TEST(Apply, WritesToTheSimulatorConfirmsAndQueriesNodes) {
  SimulatorConfig config;
  config.console_activity = false;
  auto sim = start_simulator(config);
  ASSERT_TRUE(sim) << sim.error();
  {
    EventLog log;
    auto connection = new_connection("demo", sim->ip, sim->port, "", log.events());
    ASSERT_TRUE(connection->start_connection());
    ApplyResult result = apply_changes(*connection, {{"/config/routing/IN/1-8", 4}, {"/ch/01/config/source", 5}});
    EXPECT_EQ(result.confirmed, 2u);
    EXPECT_TRUE(result.failures.empty());
    Json values = connection->current_values();
    EXPECT_EQ(values["/config/routing/IN/1-8"], 4);
    EXPECT_EQ(values["/ch/01/config/source"], 5);

    EXPECT_EQ(query_node(*connection, "config/routing/IN"), "/config/routing/IN A1-8 AN9-16 A1-8 A9-16 AUX1-4");
    EXPECT_EQ(query_node(*connection, "/ch/01/config"), "/ch/01/config \"Kick\" 1 OFF 5");
    auto start = Clock::now();
    EXPECT_EQ(query_node(*connection, "ch/01"), std::nullopt);
    EXPECT_GE(Clock::now() - start, 950ms);  // two attempts of 500 ms
  }
  stop_simulator(*sim);
}

class ApplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    connection = new_connection("m", "127.0.0.1", console.port(), "", log.events());
    ASSERT_TRUE(connection->start_connection());
  }

  FakeConsole console;
  EventLog log;
  std::shared_ptr<MixerConnection> connection;
};

TEST_F(ApplyTest, ReportsEachUnconfirmedChangeWithWhatTheConsoleSaid) {
  // Each path answers its read-back with a fixed argument, whatever was written.
  const std::map<std::string, std::vector<OscArg>> read_backs = {
      {"/config/routing/IN/1-8", {std::int32_t{0}}},     {"/config/routing/IN/9-16", {4.0f}},
      {"/config/routing/IN/17-24", {std::string("4")}},  {"/config/routing/IN/25-32", {std::string("abc")}},
      {"/config/routing/PLAY/9-16", {OscBytes{1}}},      {"/config/routing/PLAY/17-24", {4.5f}},
      {"/config/routing/PLAY/25-32", {}},
  };
  console.set_handler([read_backs](const OscMessage& msg) {
    auto it = read_backs.find(msg.address);
    if (!msg.args.empty() || it == read_backs.end()) return std::vector<OscMessage>{};
    return std::vector<OscMessage>{{msg.address, it->second}};
  });
  const std::vector<Change> changes = {
      {"/config/routing/IN/1-8", 4},    {"/config/routing/IN/9-16", 4},    {"/config/routing/IN/17-24", 4},
      {"/config/routing/IN/25-32", 4},  {"/config/routing/PLAY/1-8", 4},   {"/config/routing/PLAY/9-16", 4},
      {"/config/routing/PLAY/17-24", 4}, {"/config/routing/PLAY/25-32", 4},
  };
  ApplyResult result = apply_changes(*connection, changes);
  EXPECT_EQ(result.confirmed, 2u);
  EXPECT_EQ(apply_failures_json(result.failures).dump(),
            R"([{"path":"/config/routing/IN/1-8","expected":4,"actual":0},)"
            R"({"path":"/config/routing/IN/25-32","expected":4,"actual":"abc"},)"
            R"({"path":"/config/routing/PLAY/1-8","expected":4},)"
            R"({"path":"/config/routing/PLAY/9-16","expected":4,"actual":null},)"
            R"({"path":"/config/routing/PLAY/17-24","expected":4,"actual":4.5},)"
            R"({"path":"/config/routing/PLAY/25-32","expected":4}])");
  // A confirmed change is written and read once; an unconfirmed one in each
  // of the four rounds, the silent path with three read-backs a round.
  for (const auto& change : changes) {
    std::size_t per_round = change.path == "/config/routing/PLAY/1-8" ? 4 : 2;
    bool confirmed = change.path == "/config/routing/IN/9-16" || change.path == "/config/routing/IN/17-24";
    EXPECT_EQ(console.count(change.path), confirmed ? per_round : 4 * per_round) << change.path;
  }
}

TEST_F(ApplyTest, ASilentConsoleCostsOneRound) {
  console.silence();
  const ApplyTiming quick{.read_back_timeout = 30ms};
  ApplyResult result = apply_changes(*connection, {{"/ch/01/config/source", 2}, {"/ch/02/config/source", 3}}, quick);
  EXPECT_EQ(result.confirmed, 0u);
  EXPECT_EQ(apply_failures_json(result.failures),
            Json::parse(R"([{"path":"/ch/01/config/source","expected":2},{"path":"/ch/02/config/source","expected":3}])"));
  EXPECT_EQ(console.count("/ch/01/config/source"), 4u);  // one write, three read-backs
  EXPECT_EQ(console.count("/ch/02/config/source"), 4u);
}

TEST_F(ApplyTest, AWriteLostOnceIsWrittenAgainAndConfirmed) {
  // The console drops the first write of each path.
  console.set_handler([this, dropped = std::make_shared<std::set<std::string>>()](const OscMessage& msg) {
    if (!msg.args.empty() && dropped->insert(msg.address).second) return std::vector<OscMessage>{};
    return console.console_replies(msg);
  });
  console.set_value("/ch/01/config/source", 1);
  ApplyResult result = apply_changes(*connection, {{"/ch/01/config/source", 2}, {"/ch/02/config/source", 3}});
  EXPECT_EQ(result.confirmed, 2u);
  EXPECT_TRUE(result.failures.empty());
  EXPECT_EQ(console.count("/ch/01/config/source"), 4u);  // two rounds of a write and a read-back
}

TEST_F(ApplyTest, WritesInOrderAndReadsEachChangeBackAgainstItsOwnValue) {
  // The first change is not written again: the second replaces it.
  ApplyResult result = apply_changes(*connection, {{"/ch/03/config/source", 3}, {"/ch/03/config/source", 5}});
  EXPECT_EQ(result.confirmed, 1u);
  EXPECT_EQ(apply_failures_json(result.failures), (Json::array({{{"path", "/ch/03/config/source"}, {"expected", 3}, {"actual", 5}}})));
  // The fake console stores writes: the last one stands, as an Int.
  auto reply = connection->osc_request("/ch/03/config/source", {}, "/ch/03/config/source", 1000ms, 0);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->args, std::vector<OscArg>{std::int32_t{5}});
}

TEST_F(ApplyTest, EmptyChangeListOnlyWaits) {
  std::size_t before = console.total();
  auto start = Clock::now();
  ApplyResult result = apply_changes(*connection, {});
  EXPECT_GE(Clock::now() - start, 150ms);
  EXPECT_EQ(result.confirmed, 0u);
  EXPECT_TRUE(result.failures.empty());
  // Only keep-alive traffic may have arrived meanwhile.
  EXPECT_LE(console.total() - before, console.count("/xinfo") + console.count("/xremote"));
}

TEST_F(ApplyTest, NodeRepliesAreMatchedUnderEitherSpellingAndTrimmed) {
  auto answer_node_with = [&](std::string address, OscArg text) {
    console.set_handler([=](const OscMessage& msg) {
      if (msg.address != "/node") return std::vector<OscMessage>{};
      return std::vector<OscMessage>{{address, {text}}};
    });
  };
  answer_node_with("/node", std::string("  /config/routing/OUT OUT1-4 \n"));
  EXPECT_EQ(query_node(*connection, "config/routing/OUT"), "/config/routing/OUT OUT1-4");
  answer_node_with("node", std::int32_t{5});
  EXPECT_EQ(query_node(*connection, "config/routing/OUT"), "5");
}

}  // namespace
}  // namespace veldrin

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "osc/osc_printer.h"
#include "schema/schema.h"
#include "sim/scene.h"
#include "sim/simulator.h"
#include "support/udp_peer.h"

namespace veldrin {
namespace {

using namespace std::chrono_literals;
using test::UdpPeer;

class SimulatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SimulatorConfig config;
    config.console_activity = false;
    auto started = start_simulator(config);
    ASSERT_TRUE(started) << started.error();
    sim = *started;
  }
  void TearDown() override { stop_simulator(sim); }

  // Sends a message and returns the reply, if one comes within the time given.
  std::optional<OscMessage> ask(const UdpPeer& peer, const std::string& address, std::vector<OscArg> args = {},
                                std::chrono::milliseconds within = 1000ms) {
    peer.send(sim.port, address, std::move(args));
    auto got = peer.receive(within);
    if (!got) return std::nullopt;
    return got->message;
  }

  SimulatorHandle sim;
};

TEST(SampleScene, HoldsEverySchemaParameterWithTheShowsValues) {
  SimulatedParams scene = sample_scene(2);
  ASSERT_EQ(scene.size(), schema_params().size());
  for (const auto& param : schema_params()) {
    ASSERT_TRUE(scene.contains(param.path)) << param.path;
    EXPECT_EQ(scene[param.path].index(), param.is_string() ? 2u : 0u) << param.path;
  }
  const std::pair<const char*, OscArg> expected[] = {
      {"/config/routing/IN/17-24", std::int32_t{4}},
      {"/config/routing/OUT/5-8", std::int32_t{20}},      // "OUT5-8" in OUT_BLOCK4B
      {"/config/routing/AES50B/17-24", std::int32_t{4}},  // "A1-8"
      {"/outputs/main/05/src", std::int32_t{6}},
      {"/outputs/main/05/pos", std::int32_t{8}},
      {"/outputs/p16/16/src", std::int32_t{41}},
      {"/outputs/aux/01/src", std::int32_t{0}},
      {"/config/userrout/in/32", std::int32_t{32}},
      {"/config/userrout/out/01", std::int32_t{169}},
      {"/config/userrout/out/17", std::int32_t{1}},
      {"/config/userrout/out/48", std::int32_t{32}},
      {"/auxin/06/config/source", std::int32_t{38}},
      {"/auxin/08/config/source", std::int32_t{40}},
      {"/-stat/xcardtype", std::int32_t{2}},
      {"/-prefs/show_control", std::int32_t{1}},
      {"/config/mono/link", std::int32_t{0}},
      {"/ch/21/config/name", std::string("Tłum. PL")},
      {"/ch/27/config/name", std::string()},
      {"/bus/06/config/name", std::string("IEM 1 R")},
      {"/mtx/02/config/name", std::string("Tłumacze")},
  };
  for (const auto& [path, value] : expected) EXPECT_EQ(scene[path], value) << path;
}

TEST_F(SimulatorTest, IdentifiesItselfAndAnswersReads) {
  UdpPeer client;
  auto info = ask(client, "/xinfo");
  ASSERT_TRUE(info);
  EXPECT_EQ(*info, (OscMessage{"/xinfo", {std::string("127.0.0.1"), std::string("X32-DEMO"), std::string("X32"),
                                          std::string("4.06")}}));
  EXPECT_EQ(ask(client, "/config/routing/IN/17-24"),
            (OscMessage{"/config/routing/IN/17-24", {std::int32_t{4}}}));
  EXPECT_EQ(ask(client, "/ch/01/config/name"), (OscMessage{"/ch/01/config/name", {std::string("Kick")}}));
  // Unknown addresses are ignored, for reads and for writes.
  client.send(sim.port, "/ch/01/mix/fader", {0.5f});
  EXPECT_EQ(ask(client, "/ch/01/mix/fader", {}, 300ms), std::nullopt);
  // Garbage is dropped and the simulator keeps answering.
  client.send_raw(test::loopback(sim.port), std::vector<std::uint8_t>{'/', 'a', 0, 0, ',', 'i', 0, 0, 1});
  EXPECT_TRUE(ask(client, "/xinfo"));
}

TEST_F(SimulatorTest, WritesArePushedToOtherSubscribersOnly) {
  UdpPeer writer, subscriber, bystander;
  writer.send(sim.port, "/xremote");
  subscriber.send(sim.port, "/xremote");
  ASSERT_TRUE(ask(subscriber, "/xinfo"));  // both subscriptions are in place

  writer.send(sim.port, "/config/routing/IN/1-8", {std::int32_t{3}});
  auto pushed = subscriber.receive(1000ms);
  ASSERT_TRUE(pushed);
  EXPECT_EQ(pushed->message, (OscMessage{"/config/routing/IN/1-8", {std::int32_t{3}}}));
  EXPECT_EQ(writer.receive(200ms), std::nullopt);
  EXPECT_EQ(bystander.receive(50ms), std::nullopt);
  EXPECT_EQ(ask(writer, "/config/routing/IN/1-8"), (OscMessage{"/config/routing/IN/1-8", {std::int32_t{3}}}));

  // A value of any kind is kept as it came.
  writer.send(sim.port, "/config/routing/IN/1-8", {std::string("x")});
  EXPECT_EQ(ask(writer, "/config/routing/IN/1-8"), (OscMessage{"/config/routing/IN/1-8", {std::string("x")}}));
}

TEST_F(SimulatorTest, SubscriptionsLapseAfterTenSeconds) {
  UdpPeer writer, subscriber;
  subscriber.send(sim.port, "/xremote");
  ASSERT_TRUE(ask(subscriber, "/xinfo"));
  std::this_thread::sleep_for(10500ms);
  writer.send(sim.port, "/ch/01/config/source", {std::int32_t{9}});
  ASSERT_EQ(ask(writer, "/ch/01/config/source"), (OscMessage{"/ch/01/config/source", {std::int32_t{9}}}));
  EXPECT_EQ(subscriber.receive(300ms), std::nullopt);
}

TEST_F(SimulatorTest, AnswersNodeQueriesAsTheConsoleWritesItsLines) {
  UdpPeer client;
  client.send(sim.port, "/ch/02/config/name", {std::string("Snare top")});
  client.send(sim.port, "/outputs/main/03/src", {2.5f});
  client.send(sim.port, "/outputs/main/04/src", {std::int32_t{500}});
  client.send(sim.port, "/config/routing/AES50A/25-32", {std::int32_t{25}});
  client.send(sim.port, "/config/routing/AES50A/33-40", {std::int32_t{22}});
  client.send(sim.port, "/config/routing/AES50A/41-48", {std::int32_t{23}});
  client.send(sim.port, "/config/routing/OUT/13-16", {std::int32_t{24}});
  ASSERT_TRUE(ask(client, "/xinfo"));

  struct Case {
    std::vector<OscArg> args;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      // Scene-file nodes are answered as the console writes their lines.
      {{std::string("config/routing/AES50A")},
       "/config/routing/AES50A OUT1-8 OUT9-16 AN1-8 AuxIN1-6/TB P161-8 P169-16\n"},
      {{std::string("config/routing/OUT")}, "/config/routing/OUT OUT1-4 OUT5-8 OUT9-12 AUX/CR\n"},
      {{std::string("config/routing/IN")}, "/config/routing/IN AN1-8 AN9-16 A1-8 A9-16 AUX1-4\n"},
      {{std::string("///config/routing/IN")}, "/config/routing/IN AN1-8 AN9-16 A1-8 A9-16 AUX1-4\n"},
      {{std::string("/ch/01/config")}, "/ch/01/config \"Kick\" 1 OFF 1\n"},
      {{std::string("ch/02/config")}, "/ch/02/config \"Snare top\" 1 OFF 2\n"},
      {{std::string("outputs/main/01")}, "/outputs/main/01 1 POST OFF\n"},
      {{std::string("main/st/config")}, "/main/st/config \"\" 1 OFF\n"},
      {{std::string("main/m/config")}, "/main/m/config \"\" 1 OFF\n"},
      // A value no console holds is answered as it is, child by child.
      {{std::string("outputs/main/03")}, "/outputs/main/03 2.5 POST\n"},
      {{std::string("outputs/main/04")}, "/outputs/main/04 500 POST\n"},
      {{std::string("ch/01")}, std::nullopt},
      {{std::string("no/such/node")}, std::nullopt},
      {{std::int32_t{5}}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto reply = ask(client, "/node", c.args, c.text ? 1000ms : 300ms);
    if (!c.text) {
      EXPECT_EQ(reply, std::nullopt);
      continue;
    }
    EXPECT_EQ(reply, (OscMessage{"node", {*c.text}}));
  }
}

TEST(Simulator, ChangesAChannelSourceLikeSomebodyAtTheDesk) {
  SimulatorConfig config;
  config.activity_interval = 200ms;
  config.log_writes = true;
  auto sim = start_simulator(config);
  ASSERT_TRUE(sim) << sim.error();
  testing::internal::CaptureStdout();
  UdpPeer subscriber;
  subscriber.send(sim->port, "/xremote");
  auto pushed = subscriber.receive(3000ms);
  UdpPeer writer;
  writer.send(sim->port, "/config/routing/IN/1-8", {std::int32_t{2}});
  std::this_thread::sleep_for(200ms);
  stop_simulator(*sim);
  std::string out = testing::internal::GetCapturedStdout();

  ASSERT_TRUE(pushed);
  ASSERT_EQ(pushed->message.args.size(), 1u);
  const auto* source = std::get_if<std::int32_t>(&pushed->message.args[0]);
  ASSERT_NE(source, nullptr);
  EXPECT_GE(*source, 1);
  EXPECT_LE(*source, 32);
  EXPECT_TRUE(pushed->message.address.starts_with("/ch/") && pushed->message.address.ends_with("/config/source"))
      << pushed->message.address;
  EXPECT_NE(out.find("(konsola) " + pushed->message.address + " = " + std::to_string(*source) + "\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("SET /config/routing/IN/1-8 = 2\n"), std::string::npos) << out;
}

TEST(Simulator, StopsAnsweringWhenStoppedAndReportsBindFailures) {
  SimulatorConfig config;
  config.console_activity = false;
  auto sim = start_simulator(config);
  ASSERT_TRUE(sim) << sim.error();
  config.port = sim->port;
  auto second = start_simulator(config);
  ASSERT_FALSE(second);
  EXPECT_FALSE(second.error().empty());

  UdpPeer client;
  client.send(sim->port, "/xinfo");
  ASSERT_TRUE(client.receive(1000ms));
  stop_simulator(*sim);
  std::this_thread::sleep_for(600ms);
  client.send(sim->port, "/xinfo");
  EXPECT_EQ(client.receive(300ms), std::nullopt);
}

// Reads every schema path once, twenty queries at a time, and returns the
// paths that were answered.
std::set<std::string> answered_reads(std::uint16_t port) {
  UdpPeer client;
  const auto& params = schema_params();
  std::set<std::string> answered;
  for (std::size_t first = 0; first < params.size(); first += 20) {
    for (std::size_t i = first; i < std::min(first + 20, params.size()); ++i) client.send(port, params[i].path);
    while (auto got = client.receive(40ms)) answered.insert(got->message.address);
  }
  return answered;
}

TEST(Simulator, DropsASeededShareOfDatagramsEachWay) {
  auto start = [](double loss, std::uint64_t seed) {
    SimulatorConfig config;
    config.console_activity = false;
    config.loss = loss;
    config.loss_seed = seed;
    return start_simulator(config).value();
  };
  SimulatorHandle first = start(0.3, 5), same_seed = start(0.3, 5), other_seed = start(0.3, 6);

  // A read is answered when neither the query nor the reply is lost: about
  // 0.7 * 0.7 of them.
  std::set<std::string> answered = answered_reads(first.port);
  EXPECT_GT(answered.size(), schema_params().size() * 38 / 100);
  EXPECT_LT(answered.size(), schema_params().size() * 60 / 100);
  EXPECT_EQ(answered_reads(same_seed.port), answered);
  EXPECT_NE(answered_reads(other_seed.port), answered);

  set_simulator_loss(first, 1.0);
  EXPECT_EQ(answered_reads(first.port), std::set<std::string>{});
  set_simulator_loss(first, 0.0);
  EXPECT_EQ(answered_reads(first.port).size(), schema_params().size());

  for (const auto& sim : {first, same_seed, other_seed}) stop_simulator(sim);
}

}  // namespace
}  // namespace veldrin

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <limits>

#include "mixer/connection.h"
#include "mixer/event_log.h"
#include "mixer/fake_console.h"
#include "mixer/liveness_support.h"
#include "mixer/scan.h"
#include "osc/osc_printer.h"

namespace veldrin {
namespace {

using namespace std::chrono_literals;
using test::EventLog;
using test::FakeClock;
using test::FakeConsole;
using test::silence_and_drain;

using Clock = std::chrono::steady_clock;

// As the server does when a scanned console returns: a scan on a thread of
// its own.
void rescan(MixerConnection& connection) {
  std::thread([weak = connection.weak_from_this()] {
    if (auto self = weak.lock()) scan_console(*self);
  }).detach();
}

std::shared_ptr<MixerConnection> connect(const std::string& ip, std::uint16_t port, const EventLog& log) {
  auto connection = new_connection("mixer-1", ip, port, "Desk", log.events(rescan));
  auto started = connection->start_connection();
  EXPECT_TRUE(started) << started.error();
  return connection;
}

std::optional<OscMessage> read(MixerConnection& connection, const std::string& path,
                               std::chrono::milliseconds timeout = 1000ms, int retries = 0) {
  return connection.osc_request(path, {}, path, timeout, retries);
}

class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override { connection = connect("127.0.0.1", console.port(), log); }

  FakeConsole console;
  EventLog log;
  std::shared_ptr<MixerConnection> connection;
};

TEST_F(ConnectionTest, IdentifiesTheConsoleKeepsItAliveAndGoesOnline) {
  ASSERT_TRUE(FakeConsole::eventually([&] { return connection->is_online(); }));
  EXPECT_GE(console.count("/xremote"), 1u);
  EXPECT_GE(console.count("/xinfo"), 1u);

  auto info = connection->probe_console(1000ms);
  ASSERT_TRUE(info);
  EXPECT_EQ(*info, (ConsoleInfo{"FAKE", "X32", "4.06"}));
  EXPECT_EQ(connection->console_info(), info);

  auto statuses = log.statuses();
  ASSERT_FALSE(statuses.empty());
  EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(), [](const ConsoleStatus& s) { return s.online; }));
  EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(), [](const ConsoleStatus& s) { return s.info.has_value(); }));
}

TEST_F(ConnectionTest, ShortIdentificationGivesEmptyTextsToTheProbe) {
  // The keep-alive's first "/xinfo" is answered in full; then the answers shrink.
  ASSERT_TRUE(FakeConsole::eventually([&] { return connection->console_info().has_value(); }));
  console.set_handler([](const OscMessage& msg) {
    if (msg.address != "/xinfo") return std::vector<OscMessage>{};
    return std::vector<OscMessage>{{"/xinfo", {std::string("127.0.0.1"), std::string("X32")}}};
  });
  auto info = connection->probe_console(1000ms);
  ASSERT_TRUE(info);
  EXPECT_EQ(*info, ConsoleInfo{});
  EXPECT_EQ(connection->console_info(), ConsoleInfo{});
}

TEST(MixerConnection, SilentConsoleStaysOfflineAndTheProbeGivesUpAfterTwoAttempts) {
  FakeConsole console;
  console.silence();
  EventLog log;
  auto connection = connect("127.0.0.1", console.port(), log);
  auto start = Clock::now();
  EXPECT_EQ(connection->probe_console(300ms), std::nullopt);
  EXPECT_GE(Clock::now() - start, 590ms);
  EXPECT_GE(console.count("/xinfo"), 2u);
  EXPECT_FALSE(connection->is_online());
  EXPECT_EQ(connection->console_info(), std::nullopt);
  EXPECT_TRUE(log.statuses().empty());
}

TEST_F(ConnectionTest, StoresReceivedValuesByTheParameterType) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::string path;
    OscArg reply;
    Json stored;
  };
  const Case cases[] = {
      {"/ch/05/config/name", std::string("Vox"), "Vox"},
      {"/ch/05/config/name", std::int32_t{3}, 3},
      {"/ch/05/config/source", std::int32_t{7}, 7},
      {"/ch/05/config/source", 6.5f, 7},
      {"/ch/05/config/source", -2.5f, -3},
      {"/ch/05/config/source", 2.49f, 2},
      {"/ch/05/config/source", std::string(" 12 "), 12},
      {"/ch/05/config/source", std::string("abc"), nullptr},
      {"/ch/05/config/source", OscBytes{1, 2}, nullptr},
      {"/ch/05/config/source", nan, 0},
      {"/ch/05/config/source", 1e30f, kMax},
      {"/ch/05/config/source", -1e30f, kMin},
      {"/-stat/xcardtype", std::int32_t{-4}, -4},
  };
  for (const auto& c : cases) {
    console.set_value(c.path, c.reply);
    ASSERT_TRUE(read(*connection, c.path)) << c.path;
    EXPECT_EQ(connection->current_values()[c.path], c.stored) << c.path << " " << osc_arg_to_text(c.reply);
  }

  // Replies without arguments and addresses outside the schema store nothing.
  console.set_handler([](const OscMessage& msg) { return std::vector<OscMessage>{{msg.address, {}}}; });
  ASSERT_TRUE(read(*connection, "/-stat/xcardtype"));
  console.set_handler([](const OscMessage& msg) { return std::vector<OscMessage>{{msg.address, {0.5f}}}; });
  ASSERT_TRUE(read(*connection, "/ch/01/mix/fader"));
  ASSERT_TRUE(read(*connection, "/config/routing/IN/1-8/"));
  Json values = connection->current_values();
  EXPECT_EQ(values["/-stat/xcardtype"], -4);
  EXPECT_FALSE(values.contains("/ch/01/mix/fader"));
  EXPECT_FALSE(values.contains("/config/routing/IN/1-8/"));
  EXPECT_EQ(values.size(), 3u);
}

TEST_F(ConnectionTest, PublishesChangedValuesInBatches) {
  const std::vector<std::string> paths = {"/config/routing/IN/1-8", "/config/routing/IN/9-16",
                                          "/ch/01/config/source", "/ch/01/config/name", "/-prefs/hardmute"};
  for (const auto& path : paths) ASSERT_TRUE(read(*connection, path));
  ASSERT_TRUE(FakeConsole::eventually([&] { return log.merged_values().size() == paths.size(); }));
  std::this_thread::sleep_for(200ms);
  std::size_t batches = log.value_batches().size();
  EXPECT_LE(batches, 2u);  // gathered, not one event per value
  EXPECT_EQ(log.merged_values(), (nlohmann::json{{"/config/routing/IN/1-8", 0}, {"/config/routing/IN/9-16", 0},
                                      {"/ch/01/config/source", 0}, {"/ch/01/config/name", ""},
                                      {"/-prefs/hardmute", 0}}));

  // The same value again publishes nothing; a new value publishes itself.
  ASSERT_TRUE(read(*connection, "/ch/01/config/source"));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(log.value_batches().size(), batches);
  console.set_value("/ch/01/config/source", std::int32_t{9});
  ASSERT_TRUE(read(*connection, "/ch/01/config/source"));
  ASSERT_TRUE(FakeConsole::eventually([&] { return log.value_batches().size() == batches + 1; }));
  EXPECT_EQ(log.value_batches().back(), (Json{{"/ch/01/config/source", 9}}));
}

TEST_F(ConnectionTest, TwoWaitersForOneAddressAreAnsweredInOrder) {
  const std::string path = "/ch/07/config/source";
  auto queries = std::make_shared<std::atomic<int>>(0);
  console.set_handler([path, queries](const OscMessage& msg) {
    if (msg.address != path || ++*queries < 2) return std::vector<OscMessage>{};
    return std::vector<OscMessage>{{path, {std::int32_t{1}}}, {path, {std::int32_t{2}}}};
  });
  auto first = std::async(std::launch::async, [&] { return read(*connection, path, 5000ms); });
  ASSERT_TRUE(FakeConsole::eventually([&] { return console.count(path) == 1; }));
  auto second = std::async(std::launch::async, [&] { return read(*connection, path, 5000ms); });
  EXPECT_EQ(first.get(), (OscMessage{path, {std::int32_t{1}}}));
  EXPECT_EQ(second.get(), (OscMessage{path, {std::int32_t{2}}}));
}

TEST_F(ConnectionTest, RetriesUntilTheConsoleAnswers) {
  const std::string path = "/config/routing/IN/1-8";
  auto queries = std::make_shared<std::atomic<int>>(0);
  console.set_handler([path, queries](const OscMessage& msg) {
    if (msg.address != path || ++*queries < 3) return std::vector<OscMessage>{};
    return std::vector<OscMessage>{{path, {std::int32_t{5}}}};
  });
  EXPECT_EQ(read(*connection, path, 200ms, 2), (OscMessage{path, {std::int32_t{5}}}));
  EXPECT_EQ(console.count(path), 3u);
}

TEST_F(ConnectionTest, LateReplyIsStoredButNotHandedToALaterRequest) {
  const std::string path = "/outputs/main/01/src";
  console.silence();
  EXPECT_EQ(read(*connection, path, 200ms), std::nullopt);
  console.push(path, {std::int32_t{5}});
  console.push("/some/unknown/path", {std::int32_t{5}});
  // The receiver stores a value before it looks for a waiter, so a request
  // made the moment the value shows could still be handed that datagram. The
  // receiver takes datagrams in order: once a later one is stored, the late
  // reply is behind it.
  const std::string marker = "/outputs/main/02/src";
  console.push(marker, {std::int32_t{6}});
  ASSERT_TRUE(FakeConsole::eventually([&] { return connection->current_values().contains(marker); }));
  EXPECT_EQ(connection->current_values(), (Json{{path, 5}, {marker, 6}}));
  EXPECT_EQ(read(*connection, path, 300ms), std::nullopt);
}

TEST_F(ConnectionTest, DropsForeignAndMalformedDatagramsAndKeepsServing) {
  ASSERT_TRUE(read(*connection, "/xinfo"));
  const auto target = console.client();
  ASSERT_TRUE(target);
  test::UdpPeer stranger;

  // The flood runs until the requests below are done (bounded in rounds).
  std::atomic<bool> requests_done{false};
  std::atomic<int> rounds{0};
  std::thread flood([&] {
    // Random bytes and cut-off messages from the console's address, valid
    // messages and random bytes from a stranger.
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    const OscBytes valid = encode_osc("/ch/01/config/source", std::vector<OscArg>{std::int32_t{9}});
    for (int i = 0; i < 200000 && !requests_done; ++i, ++rounds) {
      OscBytes junk(next() % 96);
      for (auto& b : junk) b = static_cast<std::uint8_t>(next() >> 24);
      OscBytes truncated(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(next() % valid.size()));
      console.push_raw(junk);
      console.push_raw(truncated);
      stranger.send_raw(*target, valid);
      stranger.send_raw(*target, junk);
      if (i % 64 == 0) std::this_thread::sleep_for(1ms);
    }
  });
  ASSERT_TRUE(FakeConsole::eventually([&] { return rounds >= 64; }));
  const int asked = 20;
  int answered = 0;
  for (int i = 0; i < asked; ++i) {
    if (read(*connection, "/config/routing/IN/1-8", 300ms, 2)) ++answered;
  }
  requests_done = true;
  flood.join();
  EXPECT_EQ(answered, asked);
  EXPECT_TRUE(read(*connection, "/ch/01/config/source"));
  EXPECT_EQ(connection->current_values()["/ch/01/config/source"], 0);
}

TEST_F(ConnectionTest, StoppedConnectionSendsNothing) {
  ASSERT_TRUE(FakeConsole::eventually([&] { return connection->is_online(); }));
  connection->stop_connection();
  std::this_thread::sleep_for(300ms);
  std::size_t before = console.total();
  testing::internal::CaptureStderr();
  connection->send_osc("/xinfo");
  auto start = Clock::now();
  EXPECT_EQ(read(*connection, "/xinfo", 200ms), std::nullopt);
  EXPECT_GE(Clock::now() - start, 190ms);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(console.total(), before);
  EXPECT_FALSE(connection->start_connection());
}

TEST(MixerConnection, ReportsAnUnreachableAddressOnStandardError) {
  EventLog log;
  testing::internal::CaptureStderr();
  auto connection = connect("::1", 10023, log);
  connection->send_osc("/xinfo");
  connection.reset();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[::1] UDP: could not resolve to any addresses\n"), std::string::npos) << err;
}

TEST(MixerConnection, LogsASendFailureOnceUntilItChanges) {
  EventLog log;
  testing::internal::CaptureStderr();
  auto connection = connect("::1", 10023, log);
  for (int i = 0; i < 4; ++i) connection->send_osc("/xinfo");
  connection.reset();
  std::string err = testing::internal::GetCapturedStderr();
  const std::string line = "[::1] UDP: could not resolve to any addresses\n";
  auto first = err.find(line);
  ASSERT_NE(first, std::string::npos) << err;
  EXPECT_EQ(err.find(line, first + 1), std::string::npos) << err;
}

TEST(MixerConnection, GoesOfflineAfterTenSilentSecondsAndRescansOnReturn) {
  FakeConsole console;
  EventLog log;
  FakeClock clock;
  auto connection = new_connection("mixer-1", "127.0.0.1", console.port(), "Desk", log.events(rescan));
  connection->clock = clock.function();
  ASSERT_TRUE(connection->start_connection());
  ASSERT_TRUE(FakeConsole::eventually([&] { return connection->is_online(); }));
  ASSERT_EQ(scan_console(*connection), std::vector<std::string>{});
  ASSERT_EQ(console.count("/-stat/xcardtype"), 1u);

  ASSERT_TRUE(silence_and_drain(console, *connection));
  clock.advance(9999ms);
  connection->check_liveness();
  EXPECT_TRUE(connection->is_online());
  // The keep-alive thread's own check notices the tenth second.
  clock.advance(1ms);
  ASSERT_TRUE(FakeConsole::eventually([&] { return !connection->is_online(); }));

  // An answer brings it back, and it is read again.
  console.set_handler(nullptr);
  connection->send_osc("/xinfo");
  ASSERT_TRUE(FakeConsole::eventually([&] {
    return connection->is_online() && !connection->status().scanning && console.count("/-stat/xcardtype") == 2;
  }));
  auto statuses = log.statuses();
  EXPECT_EQ(std::count_if(statuses.begin(), statuses.end(), [](const ConsoleStatus& s) { return !s.online; }), 1);
}

}  // namespace
}  // namespace veldrin

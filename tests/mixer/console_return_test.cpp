// When a console's values get read without anybody asking: its first answer
// after a failed probe, and how the keep-alive rides out lost answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "mixer/connection.h"
#include "mixer/event_log.h"
#include "mixer/fake_console.h"
#include "mixer/scan.h"
#include "schema/schema.h"

namespace veldrin {
namespace {

using namespace std::chrono_literals;
using test::EventLog;
using test::FakeConsole;

// A connection whose returned event counts its calls and scans on a thread
// of its own, as the server does.
struct CountedReturns {
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);

  std::shared_ptr<MixerConnection> connect(std::uint16_t port, const EventLog& log) const {
    auto connection = new_connection("m", "127.0.0.1", port, "", log.events([calls = calls](MixerConnection& c) {
      ++*calls;
      std::thread([weak = c.weak_from_this()] {
        if (auto self = weak.lock()) scan_console(*self);
      }).detach();
    }));
    EXPECT_TRUE(connection->start_connection());
    return connection;
  }
};

bool scanned(const MixerConnection& connection) {
  ConsoleStatus status = connection.status();
  return status.last_scan && !status.scanning;
}

TEST(ConsoleReturn, AConsoleWhoseProbeFailedIsScannedOnceWhenItFirstAnswers) {
  FakeConsole console;
  console.silence();
  EventLog log;
  CountedReturns returns;
  auto connection = returns.connect(console.port(), log);
  ASSERT_EQ(connection->probe_console(200ms), std::nullopt);

  console.set_handler(nullptr);
  ASSERT_TRUE(FakeConsole::eventually([&] { return scanned(*connection); }, 8000ms));
  EXPECT_EQ(connection->missing(), std::vector<std::string>{});
  EXPECT_EQ(connection->current_values().size(), schema_params().size());
  EXPECT_EQ(*returns.calls, 1);
  EXPECT_EQ(console.count("/-stat/xcardtype"), 1u);
}

TEST(ConsoleReturn, AProbeAnsweredOrAScanStartedFirstLeavesNoScanToTheFirstAnswer) {
  for (bool probe_answered : {true, false}) {
    SCOPED_TRACE(probe_answered ? "probe answered" : "scan before the first answer");
    FakeConsole console;
    if (!probe_answered) console.silence();
    EventLog log;
    CountedReturns returns;
    auto connection = returns.connect(console.port(), log);
    EXPECT_EQ(connection->probe_console(200ms).has_value(), probe_answered);
    // The caller scans: after the answered probe, or as a rescan that is
    // the console's first answer.
    console.set_handler(nullptr);
    // The console came online at the latest with the scan's first reply,
    // which the receiver hands over only after the liveness check.
    EXPECT_EQ(scan_console(*connection), std::vector<std::string>{});
    EXPECT_TRUE(connection->is_online());
    EXPECT_EQ(*returns.calls, 0);
    EXPECT_EQ(console.count("/-stat/xcardtype"), 1u);
  }
}

TEST(ConsoleReturn, ThreeLostKeepAliveAnswersInARowDoNotTakeTheConsoleOffline) {
  // The first "/xinfo" is answered, the next three are lost, later ones are
  // answered again. At one "/xinfo" every 3 s that is 12 s of silence.
  FakeConsole console;
  auto xinfos = std::make_shared<std::atomic<int>>(0);
  console.set_handler([&console, xinfos](const OscMessage& msg) {
    if (msg.address == "/xinfo" && ++*xinfos >= 2 && *xinfos <= 4) return std::vector<OscMessage>{};
    return console.console_replies(msg);
  });
  EventLog log;
  auto connection = new_connection("m", "127.0.0.1", console.port(), "", log.events());
  ASSERT_TRUE(connection->start_connection());
  ASSERT_TRUE(FakeConsole::eventually([&] { return connection->is_online(); }));

  ASSERT_TRUE(FakeConsole::eventually([&] { return *xinfos >= 5; }, 9000ms));
  ASSERT_TRUE(FakeConsole::eventually([&] { return connection->status().info.has_value(); }));
  EXPECT_TRUE(connection->is_online());
  auto statuses = log.statuses();
  EXPECT_EQ(std::count_if(statuses.begin(), statuses.end(), [](const ConsoleStatus& s) { return !s.online; }), 0);
}

}  // namespace
}  // namespace veldrin

#include <gtest/gtest.h>

#include "mixer/fake_console.h"
#include "mixer/liveness_support.h"
#include "mixer/scan.h"
#include "services/app_state.h"
#include "services/mixer_json.h"
#include "services/mixer_lifecycle.h"
#include "services/mixer_registry.h"
#include "support/temp_dir.h"

namespace veldrin {
namespace {

using namespace std::chrono_literals;
using test::FakeConsole;

TEST(MixerStatusJson, ShowsIdentityLabelAndWhatTheConnectionKnowsInOrder) {
  FakeConsole console;
  auto connection = new_connection("mixer-1", "127.0.0.1", console.port(), "Desk", {});
  ASSERT_TRUE(connection->start_connection());
  ASSERT_TRUE(FakeConsole::eventually([&] { return connection->is_online(); }));
  ASSERT_TRUE(connection->probe_console(1000ms));

  connection->set_label("Stage left");
  EXPECT_EQ(mixer_status_json(*connection).dump(),
            R"({"id":"mixer-1","ip":"127.0.0.1","port":)" + std::to_string(console.port()) +
                R"(,"label":"Stage left","info":{"name":"FAKE","model":"X32","firmware":"4.06"},)"
                R"("io":{"localIn":32,"localOut":16,"auxIn":6,"auxOut":6,"p16":true,"aes":true,"known":true},)"
                R"("online":true,"scanning":false,"lastScan":null,"missing":[]})");
}

TEST(RegisteredMixer, IsScannedAgainWhenItReturnsAfterTenSilentSeconds) {
  test::TempDir dir;
  FakeConsole console;
  AppState state;
  state.data_dir = dir.path();
  test::FakeClock clock;
  auto entry = new_mixer_entry(state, "m", "127.0.0.1", console.port(), "M");
  entry->connection->clock = clock.function();
  ASSERT_TRUE(entry->connection->start_connection());
  ASSERT_TRUE(FakeConsole::eventually([&] { return entry->connection->is_online(); }));
  ASSERT_EQ(scan_console(*entry->connection), std::vector<std::string>{});

  ASSERT_TRUE(test::silence_and_drain(console, *entry->connection));
  clock.advance(10s);
  ASSERT_TRUE(FakeConsole::eventually([&] { return !entry->connection->is_online(); }));
  console.set_handler(nullptr);
  entry->connection->send_osc("/xinfo");
  ASSERT_TRUE(FakeConsole::eventually([&] {
    return entry->connection->is_online() && !entry->connection->status().scanning &&
           console.count("/-stat/xcardtype") == 2;
  }));
}

}  // namespace
}  // namespace veldrin

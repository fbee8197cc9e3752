#include <gtest/gtest.h>

#include "mixer/fake_console.h"
#include "mixer/scan.h"
#include "server/app_state.h"
#include "server/mixer_registry.h"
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
                R"("online":true,"scanning":false,"lastScan":null,"missing":[]})");
}

TEST(RegisteredMixer, IsScannedAgainWhenItReturnsAfterTenSilentSeconds) {
  test::TempDir dir;
  FakeConsole console;
  AppState state;
  state.data_dir = dir.path();
  auto entry = register_mixer(state, "m", "127.0.0.1", console.port(), "M");
  ASSERT_TRUE(FakeConsole::eventually([&] { return entry->connection->is_online(); }));
  ASSERT_EQ(scan_console(*entry->connection), std::vector<std::string>{});
  const std::string first_scan = entry->connection->status().last_scan.value();

  console.silence();
  ASSERT_TRUE(FakeConsole::eventually([&] { return !entry->connection->is_online(); }, 15000ms));
  console.set_handler(nullptr);
  ASSERT_TRUE(FakeConsole::eventually(
      [&] {
        ConsoleStatus status = entry->connection->status();
        return status.online && !status.scanning && status.last_scan != first_scan;
      },
      15000ms));
  EXPECT_EQ(console.count("/-stat/xcardtype"), 2u);
}

}  // namespace
}  // namespace veldrin

#include <gtest/gtest.h>

#include "mixer/fake_console.h"
#include "server/mixer_registry.h"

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

}  // namespace
}  // namespace veldrin

#include "services/mixer_lifecycle.h"
#include "services/shutdown.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "server/service_support.h"
#include "sim/simulator.h"
#include "support/udp_peer.h"

namespace veldrin {
namespace {

using namespace std::chrono_literals;

bool port_free_within(std::uint16_t port, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (platform::UdpSocket::bind(test::loopback(port))) return true;
    std::this_thread::sleep_for(25ms);
  }
  return false;
}

TEST(StopConsoles, StopsEveryConnectionAndEveryDemoSimulatorAndWritesNothing) {
  test::TempDir dir;
  test::ServiceServer server(dir.path());
  auto demo = server.call("POST", "/api/demo");
  ASSERT_EQ(demo.status, 201) << demo.body;
  auto demo_port = demo.body["port"].get<std::uint16_t>();

  // A console that is not a demo: its simulator stays up, only the link stops.
  auto desk = start_simulator(SimulatorConfig{.console_activity = false});
  ASSERT_TRUE(desk.has_value());
  auto entry = register_mixer(server.state(), "desk", desk->ip, desk->port, "Desk");
  ASSERT_TRUE(entry->connection->probe_console(1000ms).has_value());
  auto file_time = std::filesystem::last_write_time(dir.path() / "mixers.json");

  stop_consoles(server.state());

  EXPECT_EQ(server.state().demos.size(), 0u);
  EXPECT_TRUE(port_free_within(demo_port, 2000ms));
  EXPECT_FALSE(entry->connection->probe_console(200ms).has_value());
  test::UdpPeer peer;
  peer.send(desk->port, "/xinfo");
  EXPECT_TRUE(peer.receive_address("/xinfo", 1000ms));
  EXPECT_EQ(std::filesystem::last_write_time(dir.path() / "mixers.json"), file_time);
  stop_simulator(*desk);
}

}  // namespace
}  // namespace veldrin

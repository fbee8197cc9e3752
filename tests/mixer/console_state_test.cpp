/*
 * Walks one ConsoleState through a fixed sequence of scans, datagrams and clock readings and
 * checks which liveness change each reading reports. The state carries over from step to step, so
 * the rows of the table depend on their order. Times are passed in as numbers, so nothing waits.
 */
#include "mixer/console_state.h"

#include <gtest/gtest.h>

#include <optional>

namespace veldrin {
namespace {

// A wall-clock time of 2023; 0 stands for "never heard".
constexpr std::uint64_t kT = 1'700'000'000'000;

TEST(ConsoleStateLiveness, IsOnlineWithinTenSecondsOfTheLastDatagram) {
  struct Step {
    const char* what;
    bool scan = false;                          // a scan runs before the step
    std::optional<std::uint64_t> datagram_at;   // a datagram arrives before the check
    std::uint64_t check_at;
    LivenessChange change;
    bool online;
  };
  // Silence counts from the last datagram: the one at kT + 20000 makes kT + 30000 exactly 10 s,
  // hence offline. In the last row the datagram is stamped 10 s after the check; a plain unsigned
  // difference would wrap to a huge silence, yet the console must stay online.
  const Step steps[] = {
      {"never heard", false, std::nullopt, kT, LivenessChange::none, false},
      {"first datagram", false, kT, kT, LivenessChange::online, true},
      {"9.999 s of silence", false, std::nullopt, kT + 9999, LivenessChange::none, true},
      {"10 s of silence", false, std::nullopt, kT + 10000, LivenessChange::offline, false},
      {"still silent", false, std::nullopt, kT + 20000, LivenessChange::none, false},
      {"back, never scanned", false, kT + 20000, kT + 20000, LivenessChange::online, true},
      {"scanned, then silent", true, std::nullopt, kT + 30000, LivenessChange::offline, false},
      {"back after a scan", false, kT + 30001, kT + 30002, LivenessChange::online_again, true},
      {"clock set back", false, kT + 50000, kT + 40000, LivenessChange::none, true},
  };
  ConsoleState state;
  for (const auto& step : steps) {
    if (step.scan) {
      ASSERT_TRUE(state.begin_scan());
      state.finish_scan({}, "2023-11-14T22:13:20.000Z");
    }
    if (step.datagram_at) {
      bool was_online = state.online();
      EXPECT_EQ(state.note_datagram(*step.datagram_at), was_online) << step.what;
    }
    EXPECT_EQ(state.check_liveness(step.check_at), step.change) << step.what;
    EXPECT_EQ(state.online(), step.online) << step.what;
    EXPECT_EQ(state.status().online, step.online) << step.what;
  }
}

}  // namespace
}  // namespace veldrin

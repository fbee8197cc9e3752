#include "auth/login_limits.h"

#include <gtest/gtest.h>

namespace veldrin {
namespace {

constexpr std::uint64_t kStart = 1'700'000'000'000;
constexpr std::uint64_t kMinute = 60'000;

TEST(LoginLimits, BlocksFromTheFifthFailureWithDoublingMinutes) {
  // failures -> minutes of the block that failure starts (0: none)
  const std::pair<int, std::uint64_t> schedule[] = {{1, 0},  {2, 0},  {3, 0},   {4, 0},   {5, 1},   {6, 2},
                                                    {7, 4},  {8, 8},  {9, 16},  {10, 30}, {11, 30}, {40, 30}};
  LoginLimits limits;
  int failures = 0;
  for (const auto& [count, minutes] : schedule) {
    while (failures < count) {
      limits.record_failure("10.0.0.7", kStart);
      ++failures;
    }
    EXPECT_EQ(limits.blocked_seconds("10.0.0.7", kStart), minutes * 60) << count;
  }
  EXPECT_EQ(limits.blocked_seconds("10.0.0.8", kStart), 0u);
}

TEST(LoginLimits, SecondsRoundUpAndTheBlockEnds) {
  LoginLimits limits;
  for (int i = 0; i < 5; ++i) limits.record_failure("::1", kStart);
  EXPECT_EQ(limits.blocked_seconds("::1", kStart + 1), 60u);
  EXPECT_EQ(limits.blocked_seconds("::1", kStart + 59'001), 1u);
  EXPECT_EQ(limits.blocked_seconds("::1", kStart + kMinute - 1), 1u);
  EXPECT_EQ(limits.blocked_seconds("::1", kStart + kMinute), 0u);
  // The record outlives the block: the next failure blocks for 2 minutes.
  limits.record_failure("::1", kStart + kMinute);
  EXPECT_EQ(limits.blocked_seconds("::1", kStart + kMinute), 120u);
  limits.clear_failures("::1");
  EXPECT_EQ(limits.blocked_seconds("::1", kStart + kMinute), 0u);
  for (int i = 0; i < 4; ++i) limits.record_failure("::1", kStart);
  EXPECT_EQ(limits.blocked_seconds("::1", kStart), 0u);  // counting starts again after a clear
}

TEST(LoginLimits, HousekeepingDropsOnlySpentBlocks) {
  LoginLimits limits;
  for (int i = 0; i < 5; ++i) limits.record_failure("spent", kStart);
  for (int i = 0; i < 6; ++i) limits.record_failure("blocked", kStart);
  for (int i = 0; i < 4; ++i) limits.record_failure("never-blocked", kStart);
  limits.remove_spent(kStart + kMinute);

  // "spent" starts again from its first failure; "never-blocked" keeps its four.
  limits.record_failure("spent", kStart + kMinute);
  EXPECT_EQ(limits.blocked_seconds("spent", kStart + kMinute), 0u);
  EXPECT_EQ(limits.blocked_seconds("blocked", kStart + kMinute), 60u);
  limits.record_failure("never-blocked", kStart + kMinute);
  EXPECT_EQ(limits.blocked_seconds("never-blocked", kStart + kMinute), 60u);
}

TEST(LoginLimits, AttemptsRunningAtOnceShareTheBudget) {
  LoginLimits limits;
  limits.record_failure("10.0.0.7", kStart);
  limits.record_failure("10.0.0.7", kStart);
  // Three failures are left before the block: three attempts may run.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(limits.begin_attempt("10.0.0.7", kStart), 0u) << i;
  // The fourth is refused with the block the running ones would start.
  EXPECT_EQ(limits.begin_attempt("10.0.0.7", kStart), 60u);
  EXPECT_EQ(limits.begin_attempt("10.0.0.8", kStart), 0u);  // other clients are not affected

  // One ends undecided and frees its place; one passes, which clears the
  // failures but not the places of those still running.
  limits.end_attempt("10.0.0.7", LoginLimits::Outcome::undecided, kStart);
  limits.end_attempt("10.0.0.7", LoginLimits::Outcome::passed, kStart);
  EXPECT_EQ(limits.blocked_seconds("10.0.0.7", kStart), 0u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(limits.begin_attempt("10.0.0.7", kStart), 0u) << i;
  EXPECT_EQ(limits.begin_attempt("10.0.0.7", kStart), 60u);
  // All five fail: the fifth failure blocks.
  for (int i = 0; i < 5; ++i) limits.end_attempt("10.0.0.7", LoginLimits::Outcome::failed, kStart);
  EXPECT_EQ(limits.blocked_seconds("10.0.0.7", kStart), 60u);
  EXPECT_EQ(limits.begin_attempt("10.0.0.7", kStart + 1000), 59u);

  // Once the block has run out, one attempt at a time: a failure would start
  // the next block, of 2 minutes.
  const std::uint64_t after = kStart + 60'000;
  EXPECT_EQ(limits.begin_attempt("10.0.0.7", after), 0u);
  EXPECT_EQ(limits.begin_attempt("10.0.0.7", after), 120u);
}

TEST(LoginLimits, FailuresThatNeverBlockedAreForgottenAfterAQuietTime) {
  LoginLimits limits;
  for (int i = 0; i < 4; ++i) limits.record_failure("quiet", kStart);
  for (int i = 0; i < 4; ++i) limits.record_failure("recent", kStart + kFailureQuietMs - 1);
  EXPECT_EQ(limits.begin_attempt("running", kStart), 0u);
  limits.remove_spent(kStart + kFailureQuietMs);

  // "quiet" starts again from its first failure; the others keep theirs.
  limits.record_failure("quiet", kStart + kFailureQuietMs);
  EXPECT_EQ(limits.blocked_seconds("quiet", kStart + kFailureQuietMs), 0u);
  limits.record_failure("recent", kStart + kFailureQuietMs);
  EXPECT_EQ(limits.blocked_seconds("recent", kStart + kFailureQuietMs), 60u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(limits.begin_attempt("running", kStart + kFailureQuietMs), 0u) << i;
  EXPECT_EQ(limits.begin_attempt("running", kStart + kFailureQuietMs), 60u);
}

}  // namespace
}  // namespace veldrin

/*
 * Exercises the session store, which hands out random tokens and keeps an expiry and an optional
 * viewer id for each. Every call that depends on time takes it as an argument, so the tests need
 * no real clock. Touching a session both checks and extends it, so even a check in these tests
 * moves the expiry.
 */
#include "auth/sessions.h"

#include <gtest/gtest.h>

namespace veldrin {
namespace {

// An arbitrary fixed start in milliseconds.
constexpr std::uint64_t kStart = 1'700'000'000'000;

TEST(Sessions, TokensAre256BitHex) {
  SessionStore store;
  std::string a = store.new_session(std::nullopt, kStart);
  std::string b = store.new_session(std::nullopt, kStart);
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
  EXPECT_FALSE(store.touch("not-a-token", kStart));
}

TEST(Sessions, ExpirySlidesWithEveryUse) {
  SessionStore store;
  std::string token = store.new_session("viewer-1", kStart);
  auto session = store.touch(token, kStart + kSessionLifetimeMs);  // the last valid moment
  ASSERT_TRUE(session);
  EXPECT_EQ(session->viewer_id, "viewer-1");
  // Counted from the moment of use, not from the old expiry; the two coincide here.
  EXPECT_EQ(session->expires, kStart + 2 * kSessionLifetimeMs);
  // Used every hour, it never expires.
  std::uint64_t now = kStart + kSessionLifetimeMs;
  // 48 hours is four lifetimes, so without sliding the loop would fail after the twelfth step.
  for (int hour = 0; hour < 48; ++hour) {
    now += 3'600'000;
    ASSERT_TRUE(store.touch(token, now)) << hour;
  }
  // Unused for 12 hours and a millisecond, it is gone for good.
  EXPECT_FALSE(store.touch(token, now + kSessionLifetimeMs + 1));
  // The failed touch also removed the entry.
  EXPECT_EQ(store.size(), 0u);
}

TEST(Sessions, EndingSessionsByKind) {
  SessionStore store;
  // A session without a viewer id is an administrator's.
  std::string admin1 = store.new_session(std::nullopt, kStart);
  std::string admin2 = store.new_session(std::nullopt, kStart);
  std::string v1 = store.new_session("v1", kStart);
  std::string v1b = store.new_session("v1", kStart);
  std::string v2 = store.new_session("v2", kStart);

  // Spares the given token and the viewers' sessions.
  store.end_other_admin_sessions(admin1);
  EXPECT_TRUE(store.touch(admin1, kStart));
  EXPECT_FALSE(store.touch(admin2, kStart));
  EXPECT_TRUE(store.touch(v1, kStart));

  store.end_viewer_sessions("v1");
  EXPECT_FALSE(store.touch(v1, kStart));
  EXPECT_FALSE(store.touch(v1b, kStart));
  EXPECT_TRUE(store.touch(v2, kStart));

  store.end_session(v2);
  // An unknown token is ignored; admin1 is the one left.
  store.end_session("unknown");
  EXPECT_EQ(store.size(), 1u);
  store.end_all_sessions();
  EXPECT_EQ(store.size(), 0u);
}

TEST(Sessions, HousekeepingRemovesExpiredOnly) {
  SessionStore store;
  std::string old_token = store.new_session(std::nullopt, kStart);
  std::string fresh = store.new_session(std::nullopt, kStart + 1000);
  store.remove_expired(kStart + kSessionLifetimeMs);  // both still valid at their expiry
  EXPECT_EQ(store.size(), 2u);
  // Only the older session is past its expiry; the other, made a second later, has 999 ms left.
  store.remove_expired(kStart + kSessionLifetimeMs + 1);
  EXPECT_EQ(store.size(), 1u);
  EXPECT_TRUE(store.touch(fresh, kStart + kSessionLifetimeMs + 1));
}

}  // namespace
}  // namespace veldrin

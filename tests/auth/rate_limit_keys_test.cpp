// Which client a password attempt counts against.
#include <gtest/gtest.h>

#include "auth/admin_password.h"
#include "auth/auth_routes_support.h"

namespace veldrin {
namespace {

class RateLimitKeys : public test::AuthRoutesFixture {};

TEST_F(RateLimitKeys, AnIpv4MappedPeerCountsAsItsIpv4Address) {
  ASSERT_TRUE(set_admin_password(state.auth, "admin-password"));
  for (int i = 0; i < 5; ++i) {
    // An IPv4 client is reported in this mapped form by a socket that serves both IPv6 and IPv4.
    EXPECT_EQ(post("/api/login", {{"password", "wrong"}}, "", "::ffff:192.168.1.30").status, 401) << i;
  }
  // Only the mapped form has failed, yet both spellings are refused, so they share one record.
  for (const char* peer : {"192.168.1.30", "::ffff:192.168.1.30"}) {
    Response r = post("/api/login", {{"password", "admin-password"}}, "", peer);
    EXPECT_EQ(r.status, 429) << peer;
    EXPECT_EQ(code_of(r), "too_many_attempts");
  }
  // The neighbouring address has its own record.
  EXPECT_EQ(post("/api/login", {{"password", "admin-password"}}, "", "192.168.1.31").status, 200);
}

}  // namespace
}  // namespace veldrin

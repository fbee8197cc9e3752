#include "server/start.h"

#include <gtest/gtest.h>

#include "support/http_client.h"
#include "support/temp_dir.h"

namespace veldrin {
namespace {

TEST(StartServer, ServesOnAnEphemeralLoopbackPort) {
  test::TempDir dir;
  auto server = start_server({"127.0.0.1", 0, dir.path()});
  ASSERT_TRUE(server.has_value());
  EXPECT_EQ(server->bound.ip, "127.0.0.1");
  EXPECT_NE(server->bound.port, 0);
  EXPECT_EQ(server->state->port, server->bound.port);
  auto r = test::HttpClient::request(server->bound.port, "GET", "/style.css");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->header("X-Frame-Options"), "DENY");
}

TEST(StartServer, TheDataDirectoryIsCheckedFirstThenABusyPortFailsBeforeAnyFileIsRead) {
  test::TempDir dir;
  auto first = start_server({"127.0.0.1", 0, dir.path()});
  ASSERT_TRUE(first.has_value());
  test::TempDir second_dir;
  auto second = start_server({"127.0.0.1", first->bound.port, second_dir.path()});
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().code, "port_busy");
  EXPECT_EQ(second.error().params, Json({{"port", first->bound.port}}));
  EXPECT_TRUE(std::filesystem::is_empty(second_dir.path()));  // the write check leaves nothing behind

  std::filesystem::remove(second_dir.path());
  auto missing = start_server({"127.0.0.1", first->bound.port, second_dir.path()});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().code, "data_dir_not_writable");
  EXPECT_EQ(missing.error().params["dir"], second_dir.path().string());
  EXPECT_FALSE(std::filesystem::exists(second_dir.path()));
}

TEST(StartServer, UnresolvableHostFailsToListen) {
  test::TempDir dir;
  auto r = start_server({"no-such-host.invalid", 8999, dir.path()});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().code, "listen_failed");
  EXPECT_EQ(r.error().params["addr"], "no-such-host.invalid:8999");
  EXPECT_FALSE(r.error().params["e"].get<std::string>().empty());
}

}  // namespace
}  // namespace veldrin

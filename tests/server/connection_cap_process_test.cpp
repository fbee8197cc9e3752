// The executable at its connection cap: started with the usual soft limit of
// 1024 descriptors, it still serves while a thousand idle connections are
// open, and refuses the next one with 503.
#include <gtest/gtest.h>

#include <memory>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include "http/connection.h"
#include "support/http_client.h"
#include "support/temp_dir.h"
#include "support/veldrin_process.h"

namespace veldrin {
namespace {

using namespace std::chrono_literals;

// Raises this process's own soft limit so that it can hold the connections.
bool allow_descriptors(rlim_t wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max < wanted) return false;
  if (limit.rlim_cur < wanted) {
    limit.rlim_cur = wanted;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
  }
  return true;
}

bool serves(std::uint16_t port) {
  auto reply = test::HttpClient::request(port, "GET", "/login");
  return reply && reply->status == 200;
}

TEST(ConnectionCapProcess, ServesUpToTheCapAndRefusesBeyondIt) {
  // The server needs two descriptors per connection; the test one.
  if (!allow_descriptors(2 * kMaxOpenConnections + 200)) GTEST_SKIP() << "hard descriptor limit too low";
  test::TempDir dir;
  test::RunningVeldrin server(dir.path().string(), 1024);
  ASSERT_NE(server.port(), 0);

  std::vector<std::unique_ptr<test::HttpClient>> idle;
  for (std::size_t i = 0; i + 1 < kMaxOpenConnections; ++i) {
    idle.push_back(std::make_unique<test::HttpClient>(server.port()));
  }
  // One short of the cap: a normal request is served.
  EXPECT_TRUE(serves(server.port()));

  // The last place: once the request above has ended, a keep-alive client
  // takes it and is served.
  bool held = false;
  for (int i = 0; i < 100 && !held; ++i) {
    auto last = std::make_unique<test::HttpClient>(server.port());
    auto reply = last->send("GET /login HTTP/1.1\r\n\r\n") ? last->read_response() : std::nullopt;
    held = reply && reply->status == 200;
    if (held) idle.push_back(std::move(last));
    else std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(held);
  test::HttpClient beyond(server.port());
  auto refused = beyond.read_response();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503);

  // A connection ends: service resumes.
  idle.pop_back();
  bool served = false;
  for (int i = 0; i < 100 && !served; ++i) {
    served = serves(server.port());
    if (!served) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(served);
}

}  // namespace
}  // namespace veldrin

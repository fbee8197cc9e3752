// Event streams live no longer than their session, and a client that does
// not read cannot make its queue grow without bound.
#include <gtest/gtest.h>

#include <thread>

#include "mixer/fake_console.h"
#include "services/event_hub.h"
#include "service_support.h"

namespace veldrin {
namespace {

using namespace std::chrono_literals;
using test::EventStream;
using test::FakeConsole;

TEST(StreamSessions, AnEndedSessionEndsItsStreams) {
  test::TempDir dir;
  test::ServiceServer server(dir.path());
  auto viewer = server.state().auth.viewers.add("Stage", *hash_secret("stage-password"), false);
  ASSERT_TRUE(viewer);
  std::string viewer_token = server.new_session(viewer->id);
  std::string other_admin = server.new_session(std::nullopt);

  EventStream viewer_stream(server.port(), viewer_token);
  EventStream admin_stream(server.port(), server.admin);
  EventStream logged_out(server.port(), other_admin);
  for (auto* stream : {&viewer_stream, &admin_stream, &logged_out}) {
    ASSERT_EQ(stream->raw().read_bytes(24), std::string(kHelloMessage));
  }

  // Deleting the viewer closes its stream at once, before any event.
  ASSERT_EQ(server.call("DELETE", "/api/auth/viewers/" + viewer->id).status, 200);
  EXPECT_TRUE(viewer_stream.raw().closed_by_peer());

  // So does a logout, for that session only.
  ASSERT_EQ(server.call("POST", "/api/logout", "", other_admin).status, 200);
  EXPECT_TRUE(logged_out.raw().closed_by_peer());
  ASSERT_EQ(server.call("POST", "/api/presets/import", Json::parse(R"({"parts":[{"values":{}}]})")).status, 201);
  EXPECT_EQ(admin_stream.next_message(), R"(data: {"type":"presets"})");
  EXPECT_TRUE(FakeConsole::eventually([&] { return server.state().events->subscriber_count() == 1; }));
}

TEST(StreamSessions, AViewerGivenANewPasswordLosesItsStream) {
  test::TempDir dir;
  test::ServiceServer server(dir.path());
  auto viewer = server.state().auth.viewers.add("Stage", *hash_secret("stage-password"), false);
  ASSERT_TRUE(viewer);
  EventStream stream(server.port(), server.new_session(viewer->id));
  ASSERT_EQ(stream.raw().read_bytes(24), std::string(kHelloMessage));
  ASSERT_EQ(server.call("PATCH", "/api/auth/viewers/" + viewer->id, Json{{"password", "other-password"}}).status, 200);
  EXPECT_TRUE(stream.raw().closed_by_peer());
}

TEST(StreamSessions, AClientThatNeverReadsIsDropped) {
  test::TempDir dir;
  test::ServiceServer server(dir.path());
  EventStream stalled(server.port(), server.admin);
  ASSERT_TRUE(stalled.head());
  ASSERT_TRUE(FakeConsole::eventually([&] { return server.state().events->subscriber_count() == 1; }));
  // Far more than the socket buffers and the queue together can hold.
  Json big = {{"type", "values"}, {"mixerId", "m"}, {"values", {{"pad", std::string(64 * 1024, 'x')}}}};
  bool dropped = false;
  for (int i = 0; i < 2000 && !dropped; ++i) {
    broadcast_event(*server.state().events, big);
    dropped = server.state().events->subscriber_count() == 0;
  }
  EXPECT_TRUE(dropped);
}

}  // namespace
}  // namespace veldrin

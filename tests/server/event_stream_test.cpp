// The event hub, the stream writer, and streams seen through HTTP.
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

// Runs the writer on its own thread, recording what it writes; fail_after
// makes writes fail from the nth on.
struct RecordedStream {
  std::mutex mutex;
  std::string bytes;
  int writes = 0;
  int fail_after = 1 << 30;
  std::thread thread;

  void run(EventChannel& channel, std::chrono::milliseconds ping) {
    thread = std::thread([this, &channel, ping] {
      write_event_stream(channel, [this](std::string_view b) {
        std::lock_guard lock(mutex);
        if (writes++ >= fail_after) return false;
        bytes += b;
        return true;
      }, ping);
    });
  }
  std::string text() {
    std::lock_guard lock(mutex);
    return bytes;
  }
};

TEST(EventHub, WriterSendsHelloEventsAndPingsUntilAWriteFails) {
  EventHub hub;
  auto channel = hub.add_subscriber();
  RecordedStream stream;
  stream.fail_after = 3;  // hello, one event, one ping
  stream.run(*channel, 150ms);
  broadcast_event(hub, {{"type", "mixers"}});
  ASSERT_TRUE(FakeConsole::eventually([&] { return stream.text().size() > kHelloMessage.size() + 30; }));
  // The third write fails; the writer ends and lets go of the channel.
  stream.thread.join();
  EXPECT_EQ(stream.text(), std::string(kHelloMessage) + "data: {\"type\":\"mixers\"}\n\n" + std::string(kPingMessage));
  EXPECT_EQ(hub.subscriber_count(), 1u);
  broadcast_event(hub, {{"type", "presets"}});
  EXPECT_EQ(hub.subscriber_count(), 0u);
}

TEST(EventHub, NoPingWhileEventsKeepComing) {
  EventHub hub;
  auto channel = hub.add_subscriber();
  RecordedStream stream;
  stream.run(*channel, 400ms);
  for (int i = 0; i < 8; ++i) {
    broadcast_event(hub, {{"type", "presets"}});
    std::this_thread::sleep_for(100ms);
  }
  channel->close_sending();  // what the hub's end does: the writer drains and ends
  stream.thread.join();
  std::string text = stream.text();
  EXPECT_EQ(text.find(kPingMessage), std::string::npos);
  EXPECT_EQ(text.size(), kHelloMessage.size() + 8 * std::string("data: {\"type\":\"presets\"}\n\n").size());
}

TEST(EventHub, AStalledSubscriberNeitherBlocksNorLosesEvents) {
  EventHub hub;
  auto stalled = hub.add_subscriber();  // nobody reads it
  auto live = hub.add_subscriber();
  for (int i = 0; i < 10000; ++i) broadcast_event(hub, {{"type", "values"}, {"n", i}});
  std::string text;
  ASSERT_EQ(live->receive(text, 10ms), EventChannel::Wait::text);
  EXPECT_EQ(text, R"({"type":"values","n":0})");
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(stalled->receive(text, 10ms), EventChannel::Wait::text);
  EXPECT_EQ(text, R"({"type":"values","n":9999})");
  EXPECT_EQ(stalled->receive(text, 10ms), EventChannel::Wait::timeout);
}

TEST(EventHub, AReplyDroppedBeforeItsStreamRanIsForgotten) {
  auto hub = std::make_shared<EventHub>();
  {
    Response unused = subscribe(hub);
    EXPECT_EQ(unused.headers, (HeaderList{{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-store"}}));
  }
  broadcast_event(*hub, {{"type", "mixers"}});
  EXPECT_EQ(hub->subscriber_count(), 0u);
}

TEST(EventStreamHttp, TwoClientsSeeEventsAndAClosedOneIsDropped) {
  test::TempDir dir;
  test::ServiceServer server(dir.path());
  EventStream first(server.port(), server.admin);
  EventStream second(server.port(), server.viewer_session("Stage", false));
  for (auto* stream : {&first, &second}) {
    ASSERT_TRUE(stream->head());
    EXPECT_EQ(stream->head()->status, 200);
    EXPECT_EQ(stream->head()->header("Content-Type"), "text/event-stream");
    EXPECT_EQ(stream->head()->header("Cache-Control"), "no-store");
    EXPECT_EQ(stream->head()->header("X-Frame-Options"), "DENY");
    EXPECT_EQ(stream->raw().read_bytes(24), std::string(kHelloMessage));
  }
  ASSERT_TRUE(FakeConsole::eventually([&] { return server.state().events->subscriber_count() == 2; }));

  // An event published once reaches both.
  ASSERT_EQ(server.call("POST", "/api/presets/import", Json::parse(R"({"parts":[{"values":{}}]})")).status, 201);
  EXPECT_EQ(first.next_message(), R"(data: {"type":"presets"})");
  EXPECT_EQ(second.next_message(), R"(data: {"type":"presets"})");

  second.close();
  // The closed stream's writer notices at its next writes; the hub then drops it.
  ASSERT_TRUE(FakeConsole::eventually([&] {
    broadcast_event(*server.state().events, {{"type", "mixers"}});
    return server.state().events->subscriber_count() == 1;
  }));
  auto event = first.next_event("mixers");
  EXPECT_TRUE(event);
}

TEST(EventStreamHttp, ConsoleChangesBecomeStatusAndValuesEvents) {
  test::TempDir dir;
  test::ServiceServer server(dir.path());
  FakeConsole console;
  auto added = server.call("POST", "/api/mixers", Json{{"ip", "127.0.0.1"}, {"port", console.port()}});
  ASSERT_EQ(added.status, 201);
  std::string id = added.body["id"];
  std::this_thread::sleep_for(300ms);  // the scan's last values are published after the reply

  EventStream stream(server.port(), server.admin);
  ASSERT_TRUE(stream.raw().read_bytes(24));
  console.push("/config/routing/IN/1-8", {OscArg(std::int32_t{5})});
  auto values = stream.next_event("values");
  ASSERT_TRUE(values);
  EXPECT_EQ(*values, Json::parse(R"({"type":"values","mixerId":")" + id + R"(","values":{"/config/routing/IN/1-8":5}})"));

  ASSERT_EQ(server.call("PATCH", "/api/mixers/" + id, Json{{"label", "FOH"}}).status, 200);
  auto status = stream.next_event("status");
  ASSERT_TRUE(status);
  EXPECT_EQ((*status)["mixerId"], id);
  EXPECT_EQ((*status)["status"]["label"], "FOH");
  EXPECT_EQ((*status)["status"].size(), 10u);
}

TEST(EventStreamHttp, OnlyAGetWithASessionOpensAStream) {
  test::TempDir dir;
  test::ServiceServer server(dir.path());
  auto anonymous = test::HttpClient::request(server.port(), "GET", "/api/events");
  ASSERT_TRUE(anonymous);
  EXPECT_EQ(anonymous->status, 401);
  EXPECT_EQ(server.call("POST", "/api/events").code(), "not_found");
  EXPECT_EQ(server.state().events->subscriber_count(), 0u);
}

}  // namespace
}  // namespace veldrin

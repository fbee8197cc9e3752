#pragma once
// The event stream: every open panel keeps one GET /api/events open and the
// server pushes one-line JSON messages to it ("text/event-stream"). A
// broadcast serialises once and queues a copy per subscriber; each stream's
// own thread writes its queue, so a slow client never delays anyone else.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "http/message.h"
#include "mixer/connection.h"

namespace veldrin {

// A stream that has sent nothing for this long sends a ": ping" comment.
inline constexpr std::chrono::milliseconds kEventPingInterval{20000};
// The first bytes of every stream.
inline constexpr std::string_view kHelloMessage = "data: {\"type\":\"hello\"}\n\n";
inline constexpr std::string_view kPingMessage = ": ping\n\n";

// An unbounded queue of texts from the hub to one stream writer.
class EventChannel {
 public:
  // False once the receiving side is gone; the text is then dropped.
  bool send(const std::string& text);
  // Ends the sending side: the receiver ends after draining the queue.
  void close_sending();
  // Ends the receiving side: later sends fail.
  void close_receiving();

  enum class Wait { text, timeout, closed };
  // Waits up to timeout for the next text.
  Wait receive(std::string& text, std::chrono::milliseconds timeout);

 private:
  std::mutex mutex_;
  std::condition_variable signal_;
  std::deque<std::string> queue_;
  bool sending_closed_ = false;
  bool receiving_closed_ = false;
};

class EventHub {
 public:
  EventHub() = default;
  // Closes every channel, which ends their streams.
  ~EventHub();
  EventHub(const EventHub&) = delete;
  EventHub& operator=(const EventHub&) = delete;

  std::shared_ptr<EventChannel> add_subscriber();
  // Sends text to every subscriber in order; those whose stream has ended are
  // dropped.
  void send_to_all(const std::string& text);
  std::size_t subscriber_count() const;

  // Set once before the hub is shared; tests shorten it.
  std::chrono::milliseconds ping_interval = kEventPingInterval;

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<EventChannel>> subscribers_;
};

// Publishes one event to every open stream: serialised once, never blocks on
// a client.
void broadcast_event(EventHub& hub, const Json& event);

// The event-stream reply: "Content-Type: text/event-stream",
// "Cache-Control: no-store", and a writer that sends the hello message, then
// each queued event as a "data:" line, and a ping after each silent interval,
// until a write fails or the hub closes.
Response subscribe(const std::shared_ptr<EventHub>& hub);

// Runs one stream over write until it ends (the writer of subscribe).
void write_event_stream(EventChannel& channel, const StreamWrite& write, std::chrono::milliseconds ping_interval);

// The callback a console's connection reports through: each call becomes
// {"type", "mixerId", "values" or "status": payload} on the hub.
ConnectionEventCallback console_event_callback(std::shared_ptr<EventHub> hub, std::string mixer_id);

}  // namespace veldrin

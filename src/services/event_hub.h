#pragma once
// The event stream: every open panel keeps one GET /api/events open and the
// server pushes one-line JSON messages to it ("text/event-stream"). A
// broadcast serialises once and queues a copy per subscriber; each stream's
// own thread writes its queue, so a slow client never delays anyone else.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "http/message.h"

namespace veldrin {

// A stream that has sent nothing for this long sends a ": ping" comment.
inline constexpr std::chrono::milliseconds kEventPingInterval{20000};
// The first bytes of every stream.
inline constexpr std::string_view kHelloMessage = "data: {\"type\":\"hello\"}\n\n";
inline constexpr std::string_view kPingMessage = ": ping\n\n";
// Texts waiting for one stream beyond this many bytes mean its client does
// not read: the stream is dropped.
inline constexpr std::size_t kEventQueueLimitBytes = 1 << 20;

// A queue of texts from the hub to one stream writer, bounded in bytes.
class EventChannel {
 public:
  explicit EventChannel(std::size_t limit_bytes = kEventQueueLimitBytes) : limit_bytes_(limit_bytes) {}

  // False once the receiving side is gone; the text is then dropped. A text
  // that would take the queue over its limit ends the channel (as end()).
  bool send(const std::string& text);
  // Ends the sending side: the receiver ends after draining the queue.
  void close_sending();
  // Ends the receiving side: later sends fail.
  void close_receiving();
  // Ends both sides at once: what is queued is dropped, the receiver ends at
  // its next wait and later sends fail.
  void end();

  enum class Wait { text, timeout, closed };
  // Waits up to timeout for the next text.
  Wait receive(std::string& text, std::chrono::milliseconds timeout);

 private:
  void end_locked();

  std::mutex mutex_;
  std::condition_variable signal_;
  const std::size_t limit_bytes_;
  std::deque<std::string> queue_;
  std::size_t queued_bytes_ = 0;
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

  // A subscriber for the stream of one session (its key, see SessionStore);
  // viewer for a viewer's session.
  std::shared_ptr<EventChannel> add_subscriber(std::string session = "", bool viewer = false);
  // Sends text to every subscriber in order; those whose stream has ended are
  // dropped.
  void send_to_all(const std::string& text);
  // The same, with viewer_text for viewers' streams.
  void send_by_role(const std::string& text, const std::string& viewer_text);
  // Ends the streams of these sessions at once.
  void end_streams_of(const std::vector<std::string>& sessions);
  std::size_t subscriber_count() const;

  // Set once before the hub is shared; tests shorten them.
  std::chrono::milliseconds ping_interval = kEventPingInterval;
  std::size_t queue_limit_bytes = kEventQueueLimitBytes;

 private:
  struct Subscriber {
    std::string session;
    std::shared_ptr<EventChannel> channel;
    bool viewer = false;
  };
  mutable std::mutex mutex_;
  std::vector<Subscriber> subscribers_;
};

// Publishes one event to every open stream: serialised once, never blocks on
// a client.
void broadcast_event(EventHub& hub, const Json& event);
// The same for an event that viewers see in another form.
void broadcast_event_by_role(EventHub& hub, const Json& event, const Json& viewer_event);

// The event-stream reply: "Content-Type: text/event-stream",
// "Cache-Control: no-store", and a writer that sends the hello message, then
// each queued event as a "data:" line, and a ping after each silent interval,
// until a write fails, the hub closes or the session's streams are ended.
Response subscribe(const std::shared_ptr<EventHub>& hub, const std::string& session = "", bool viewer = false);

// Runs one stream over write until it ends (the writer of subscribe).
void write_event_stream(EventChannel& channel, const StreamWrite& write, std::chrono::milliseconds ping_interval);

// The callback a console's connection reports through: each call becomes
// {"type", "mixerId", "values" or "status": payload} on the hub.
using ConnectionEventCallback = std::function<void(const std::string& type, const Json& payload)>;
ConnectionEventCallback console_event_callback(std::shared_ptr<EventHub> hub, std::string mixer_id);

}  // namespace veldrin

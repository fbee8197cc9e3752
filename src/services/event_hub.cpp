#include "services/event_hub.h"

#include <algorithm>

#include "services/idle_memory.h"

namespace veldrin {

bool EventChannel::send(const std::string& text) {
  bool accepted = true;
  {
    std::lock_guard lock(mutex_);
    if (receiving_closed_) return false;
    if (queued_bytes_ + text.size() > limit_bytes_) {
      end_locked();
      accepted = false;
    } else {
      queue_.push_back(text);
      queued_bytes_ += text.size();
    }
  }
  signal_.notify_all();
  return accepted;
}

void EventChannel::end() {
  {
    std::lock_guard lock(mutex_);
    end_locked();
  }
  signal_.notify_all();
}

void EventChannel::end_locked() {
  sending_closed_ = true;
  receiving_closed_ = true;
  queue_.clear();
  queued_bytes_ = 0;
}

void EventChannel::close_sending() {
  {
    std::lock_guard lock(mutex_);
    sending_closed_ = true;
  }
  signal_.notify_all();
}

void EventChannel::close_receiving() {
  std::lock_guard lock(mutex_);
  receiving_closed_ = true;
  queue_.clear();
  queued_bytes_ = 0;
}

EventChannel::Wait EventChannel::receive(std::string& text, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (!signal_.wait_for(lock, timeout, [this] { return !queue_.empty() || sending_closed_; })) return Wait::timeout;
  if (queue_.empty()) return Wait::closed;
  text = std::move(queue_.front());
  queue_.pop_front();
  queued_bytes_ -= text.size();
  return Wait::text;
}

EventHub::~EventHub() {
  for (auto& subscriber : subscribers_) subscriber.channel->close_sending();
}

std::shared_ptr<EventChannel> EventHub::add_subscriber(std::string session, bool viewer) {
  auto channel = std::make_shared<EventChannel>(queue_limit_bytes);
  std::lock_guard lock(mutex_);
  subscribers_.push_back(Subscriber{std::move(session), channel, viewer});
  return channel;
}

void EventHub::send_to_all(const std::string& text) { send_by_role(text, text); }

void EventHub::send_by_role(const std::string& text, const std::string& viewer_text) {
  std::lock_guard lock(mutex_);
  std::erase_if(subscribers_, [&](const Subscriber& subscriber) {
    return !subscriber.channel->send(subscriber.viewer ? viewer_text : text);
  });
}

void EventHub::end_streams_of(const std::vector<std::string>& sessions) {
  std::lock_guard lock(mutex_);
  std::erase_if(subscribers_, [&](const Subscriber& subscriber) {
    if (subscriber.session.empty() || std::find(sessions.begin(), sessions.end(), subscriber.session) == sessions.end()) {
      return false;
    }
    subscriber.channel->end();
    return true;
  });
}

std::size_t EventHub::subscriber_count() const {
  std::lock_guard lock(mutex_);
  return subscribers_.size();
}

namespace {

std::string event_text(const Json& event) { return event.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

void broadcast_event(EventHub& hub, const Json& event) { hub.send_to_all(event_text(event)); }

void broadcast_event_by_role(EventHub& hub, const Json& event, const Json& viewer_event) {
  hub.send_by_role(event_text(event), event_text(viewer_event));
}

void write_event_stream(EventChannel& channel, const StreamWrite& write, std::chrono::milliseconds ping_interval) {
  if (write(kHelloMessage)) {
    std::string text;
    for (;;) {
      auto got = channel.receive(text, ping_interval);
      if (got == EventChannel::Wait::closed) break;
      bool written = got == EventChannel::Wait::text ? write("data: " + text + "\n\n") : write(kPingMessage);
      if (!written) break;
    }
  }
  channel.close_receiving();
}

namespace {

// Owns the receiving end inside the reply: a reply dropped before its stream
// ran still closes the end, so the hub forgets it at the next broadcast.
struct Receiver {
  std::shared_ptr<EventChannel> channel;
  ~Receiver() { channel->close_receiving(); }
};

}  // namespace

Response subscribe(const std::shared_ptr<EventHub>& hub, const std::string& session, bool viewer) {
  auto receiver = std::make_shared<Receiver>(hub->add_subscriber(session, viewer));
  Response r;
  r.headers = {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-store"}};
  r.stream = [receiver, ping = hub->ping_interval](const StreamWrite& write) {
    write_event_stream(*receiver->channel, write, ping);
    note_request();  // what the stream held is freed after the last request
  };
  return r;
}

ConnectionEventCallback console_event_callback(std::shared_ptr<EventHub> hub, std::string mixer_id) {
  return [hub = std::move(hub), id = std::move(mixer_id)](const std::string& type, const Json& payload) {
    Json event = Json::object();
    event["type"] = type;
    event["mixerId"] = id;
    event[type == "values" ? "values" : "status"] = payload;
    broadcast_event(*hub, event);
  };
}

}  // namespace veldrin

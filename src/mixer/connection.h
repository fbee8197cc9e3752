#pragma once
// The connection to one console: its OSC link, what is known of the console,
// and the threads that keep both current.
//
// Threads (three for the life of a started connection):
//   - the link's receive thread (OscLink) stores each message's value and the
//     identification in the state, notes the datagram for liveness, then
//     hands the message to its waiting request;
//   - the keep-alive thread sends "/xremote" every 8 s and "/xinfo" every
//     3 s (every second while an online console has been silent for 3 s,
//     so that a few lost datagrams do not take it offline) and checks liveness
//     every second;
//   - the change publisher's thread publishes changed values in batches.
// Requests, scans and applies run on their callers' threads. The connection
// starts no other thread: a scan after the console's return or first answer
// is left to the events' returned callback.
//
// Locks: the label lock guards the label; the state lock (ConsoleState), the
// link's locks (OscLink) and the change lock (ChangePublisher) guard their
// own members. None of them is taken while another is held, except inside
// the link and a scan's batch (see osc_link.h and read_batch.h). Event
// callbacks are called with none of them held.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/json.h"
#include "core/system_error.h"
#include "mixer/change_publisher.h"
#include "mixer/console_state.h"
#include "mixer/osc_link.h"
#include "osc/osc.h"
#include "store/clock.h"

namespace veldrin {

inline constexpr std::uint16_t kDefaultConsolePort = 10023;

class MixerConnection;

// What a connection reports, often on its own threads, never with one of its
// locks held. A callback must not release the last reference to the
// connection. Any of them may be empty.
struct ConnectionEvents {
  // Online, scanning, identification, missing or lastScan changed.
  std::function<void(const MixerConnection&)> status;
  // Changed values, {path: value, ...}, gathered for 60 ms.
  std::function<void(const Json& values)> values;
  // The same batch right after it, with {path: value before, ...} (null for
  // a path that had no value yet).
  std::function<void(const Json& values, const Json& before)> changed_from;
  // The console's values need reading: it came back online after it had
  // been scanned (they may have changed while it was away), or it answered
  // for the first time after its probe had failed (nobody has read them).
  // Called at most once per return, on the keep-alive, receive or probing
  // thread, which must not be kept waiting for a scan.
  std::function<void(MixerConnection&)> returned;
};

// A connection with empty state and no socket. No network activity.
std::shared_ptr<MixerConnection> new_connection(std::string id, std::string ip, std::uint16_t port,
                                                std::string label, ConnectionEvents events);

class MixerConnection : public std::enable_shared_from_this<MixerConnection> {
 public:
  // Use new_connection. The destructor stops the connection and waits for
  // its threads.
  MixerConnection(std::string id, std::string ip, std::uint16_t port, std::string label, ConnectionEvents events);
  ~MixerConnection();
  MixerConnection(const MixerConnection&) = delete;
  MixerConnection& operator=(const MixerConnection&) = delete;

  // Binds the link's socket and starts the threads. The system's error text
  // when the socket cannot be opened; then no thread starts. A connection is
  // started at most once.
  SystemResult<void> start_connection();

  // Stops the link and the threads; they end within about a receive
  // timeout. Nothing is sent afterwards. A stopped connection stays stopped.
  void stop_connection();
  // After stop_connection: waits until its threads have ended (within about
  // a receive timeout). Not on one of them, and from one thread at a time.
  void wait_stopped();

  OscLink& link() { return link_; }
  // OscLink::send and OscLink::request.
  void send_osc(const std::string& address, std::span<const OscArg> args = {}) { link_.send(address, args); }
  std::optional<OscMessage> osc_request(const std::string& address, std::span<const OscArg> args,
                                        const std::string& reply_address, std::chrono::milliseconds timeout,
                                        int retries) {
    return link_.request(address, args, reply_address, timeout, retries);
  }

  // Asks "/xinfo" (two attempts). The answer's info is stored and returned;
  // a reply with fewer than four arguments gives empty texts. The caller
  // scans after an answer; after none, the console's first answer calls the
  // returned event, unless a scan has begun meanwhile.
  std::optional<ConsoleInfo> probe_console(std::chrono::milliseconds timeout);

  // Online while a datagram came within the last 10 s. A change publishes
  // the status; coming back online after a scan, or online for the first
  // time after a failed probe, calls the returned event.
  void check_liveness();

  // Milliseconds of the wall clock, for datagram arrivals and liveness. Set
  // before start_connection; tests drive liveness with a clock of their own.
  std::function<std::uint64_t()> clock = now_ms;

  const std::string& id() const { return id_; }
  const std::string& ip() const { return ip_; }
  std::uint16_t port() const { return port_; }
  std::string label() const;
  void set_label(std::string label);

  bool is_online() const { return state_.online(); }
  // Milliseconds since the console's last datagram (since 1970 when none came).
  std::uint64_t silent_ms() const { return state_.silent_for(clock()); }
  std::optional<ConsoleInfo> console_info() const { return state_.info(); }
  ConsoleStatus status() const { return state_.status(); }
  // All values as a JSON object in schema order.
  Json current_values() const { return state_.values(); }
  // ConsoleState::version: unchanged while values and status are.
  std::uint64_t state_version() const { return state_.version(); }
  std::vector<std::string> missing() const { return state_.missing(); }

  // Marks a scan as running and publishes the status: true. When another
  // scan is running, waits for its end and returns false.
  bool begin_scan();
  // Stores the scan's missing list and end time, clears scanning and
  // publishes the status.
  void finish_scan(std::vector<std::string> missing);

 private:
  void on_message(const OscMessage& msg);
  void keep_alive_loop();
  void emit_status() const;
  void call_returned();

  const std::string id_;
  const std::string ip_;
  const std::uint16_t port_;
  const ConnectionEvents events_;

  mutable std::mutex label_lock_;
  std::string label_;

  ConsoleState state_;
  ChangePublisher publisher_;
  std::atomic<bool> stop_{false};
  // Set by a probe that got no answer, cleared by whoever takes it: the
  // first answer's liveness change or the start of a scan.
  std::atomic<bool> scan_on_answer_{false};
  std::thread keep_alive_;
  // Last, so that it is destroyed first: its thread uses the members above.
  OscLink link_;
};

}  // namespace veldrin

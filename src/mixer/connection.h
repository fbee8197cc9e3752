#pragma once
// The link to one console: its own UDP socket and three threads (receiver,
// keep-alive, change publisher), the console's identification, liveness and
// the last known value of every routing parameter, and the request primitive
// on which scans, writes and node queries rest.
//
// Replies are matched to requests by address only: the oldest request waiting
// for an address receives the next message with that address.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/json.h"
#include "osc/osc.h"
#include "platform/udp_socket.h"

namespace veldrin {

inline constexpr std::uint16_t kDefaultConsolePort = 10023;

// The console answers a node query ("/node") with either spelling; replies
// "/node" are renamed so that both are matched by waiters of "node".
inline constexpr std::string_view kNodeAddress = "/node";
inline constexpr std::string_view kNodeReplyAddress = "node";

// The console's identification from its "/xinfo" reply.
struct ConsoleInfo {
  std::string name;
  std::string model;
  std::string firmware;

  bool operator==(const ConsoleInfo&) const = default;
};

// What the connection knows about its console.
struct ConnectionState {
  // Last value per schema path: an integer, a string for the names, or null
  // when a reply carried no usable number.
  std::unordered_map<std::string, Json> values;
  std::vector<std::string> missing;  // paths the last scan could not read
  std::optional<ConsoleInfo> info;
  std::optional<std::string> last_scan;  // UTC time text of the last scan's end
  std::uint64_t last_seen_ms = 0;        // wall clock of the last datagram
  bool online = false;
  bool scanning = false;
};

// Called with ("status", status object) or ("values", {path: value, ...}),
// never with a lock of the connection held, often on the connection's own
// threads: it must not release the last reference to the connection.
using ConnectionEventCallback = std::function<void(const std::string& type, const Json& payload)>;

class MixerConnection;
class ReplySlot;

// A connection with empty state and no socket. No network activity.
std::shared_ptr<MixerConnection> new_connection(std::string id, std::string ip, std::uint16_t port,
                                                std::string label, ConnectionEventCallback on_event);

class MixerConnection : public std::enable_shared_from_this<MixerConnection> {
 public:
  // Use new_connection. The destructor stops the connection and waits for
  // its threads.
  MixerConnection(std::string id, std::string ip, std::uint16_t port, std::string label,
                  ConnectionEventCallback on_event);
  ~MixerConnection();
  MixerConnection(const MixerConnection&) = delete;
  MixerConnection& operator=(const MixerConnection&) = delete;

  // Binds a UDP socket on all IPv4 interfaces (port chosen by the system) and
  // starts the threads. The system's error text when the socket cannot be
  // opened; then no thread starts. A connection is started at most once.
  std::expected<void, std::string> start_connection();

  // Sets the stop flag and drops the socket. The threads end within about a
  // receive timeout; nothing is sent. A stopped connection stays stopped.
  void stop_connection();

  // Sends one message to the console (resolving its address on every call).
  // Does nothing when the connection has no socket. Failures are printed as
  // "[ip] UDP: error" to standard error.
  void send_osc(const std::string& address, std::span<const OscArg> args = {});

  // Sends the message and waits for the next message with reply_address, up to
  // retries + 1 attempts of timeout each. Nothing when none came.
  std::optional<OscMessage> osc_request(const std::string& address, std::span<const OscArg> args,
                                        const std::string& reply_address, std::chrono::milliseconds timeout,
                                        int retries);

  // Asks "/xinfo" (two attempts). The answer's info is stored and returned;
  // a reply with fewer than four arguments gives empty texts.
  std::optional<ConsoleInfo> probe_console(std::chrono::milliseconds timeout);

  // Online while a datagram came within the last 10 s. A change publishes a
  // "status" event; coming back online after a scan starts a rescan.
  void check_liveness();

  const std::string& id() const { return id_; }
  const std::string& ip() const { return ip_; }
  std::uint16_t port() const { return port_; }
  std::string label() const;
  void set_label(std::string label);

  bool is_online() const;
  std::optional<ConsoleInfo> console_info() const;
  // All values as a JSON object in schema order.
  Json current_values() const;
  std::vector<std::string> missing() const;

  // {"id", "ip", "port", "label", "info", "online", "scanning", "lastScan", "missing"}.
  Json status_json() const;

  // For the scan: held for the whole of a scan.
  std::mutex& scan_lock() { return scan_lock_; }
  // For the node query: held for the whole of a node query.
  std::mutex& node_lock() { return node_lock_; }
  // Marks a scan as running and publishes the status.
  void begin_scan();
  // Stores the scan's missing list and end time, clears scanning and
  // publishes the status.
  void finish_scan(std::vector<std::string> missing);

 private:
  struct Waiter {
    std::uint64_t request;
    std::shared_ptr<ReplySlot> slot;
  };

  std::shared_ptr<const platform::UdpSocket> socket() const;
  void emit(const std::string& type, const Json& payload) const;
  void emit_status() const;

  void receive_loop();
  void keep_alive_loop();
  void publish_loop();
  void handle_datagram(std::span<const std::uint8_t> bytes, const platform::UdpAddress& from);
  void store_value(const std::string& path, Json value);
  void deliver_to_waiter(OscMessage msg);
  void forget_waiter(const std::string& reply_address, std::uint64_t request);

  const std::string id_;
  const std::string ip_;
  const std::uint16_t port_;
  const ConnectionEventCallback on_event_;

  mutable std::mutex label_lock_;
  std::string label_;

  mutable std::mutex socket_lock_;
  std::shared_ptr<const platform::UdpSocket> socket_;

  // The address send_osc last resolved; only datagrams from it are accepted.
  mutable std::mutex console_address_lock_;
  std::optional<platform::UdpAddress> console_address_;

  // The error of the last send ("" after a success): a failure is logged
  // when it differs from the one before, not at every keep-alive.
  std::mutex send_error_lock_;
  std::string last_send_error_;

  mutable std::mutex state_lock_;
  ConnectionState state_;

  std::mutex waiters_lock_;
  // Oldest first; a queue rarely holds more than one request.
  std::map<std::string, std::vector<Waiter>, std::less<>> waiters_;
  std::atomic<std::uint64_t> request_counter_{0};

  std::mutex change_lock_;
  std::condition_variable change_signal_;
  std::vector<std::string> change_order_;
  std::unordered_map<std::string, Json> changes_;

  std::atomic<bool> stop_{false};
  std::atomic<bool> started_{false};
  std::mutex scan_lock_;
  std::mutex node_lock_;

  std::thread receiver_;
  std::thread keep_alive_;
  std::thread publisher_;
};

}  // namespace veldrin

#pragma once
// What is known of one console: the last value of every routing parameter,
// its identification, its liveness and the outcome of the last scan.
//
// Threads: written by the link's receive thread (values, identification,
// last datagram), the keep-alive thread (liveness) and scans (scanning,
// missing, lastScan); read by anyone.
//
// Lock: one lock, the state lock, guards all of it. No method calls out with
// it held; the callers publish what changed afterwards.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/json.h"

namespace veldrin {

// The console's identification from its "/xinfo" reply.
struct ConsoleInfo {
  std::string name;
  std::string model;
  std::string firmware;

  bool operator==(const ConsoleInfo&) const = default;
};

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

// Everything of the state but the values, taken at one moment.
struct ConsoleStatus {
  std::optional<ConsoleInfo> info;
  bool online = false;
  bool scanning = false;
  std::optional<std::string> last_scan;
  std::vector<std::string> missing;
};

// What a liveness check changed.
enum class LivenessChange {
  none,
  offline,        // went offline
  online,         // came online, never scanned
  online_again,   // came online after a scan: values may have changed meanwhile
};

class ConsoleState {
 public:
  // Stores the value; true when it differs from the one stored before. When
  // before is given, it receives that earlier value (null when there was none).
  bool store_value(const std::string& path, const Json& value, Json* before = nullptr);
  // Stores the identification; true when it changed.
  bool set_info(const ConsoleInfo& info);
  // Notes a datagram's arrival at now_ms; whether the console was online.
  bool note_datagram(std::uint64_t now_ms);
  // Online while the last datagram came less than 10 s before now_ms.
  LivenessChange check_liveness(std::uint64_t now_ms);
  // Milliseconds from the last datagram to now_ms.
  std::uint64_t silent_for(std::uint64_t now_ms) const;

  // Marks a scan as running: true. When one is running already, waits for
  // its end and returns false (its result is then missing()).
  bool begin_scan();
  // Stores the scan's outcome and clears scanning.
  void finish_scan(std::vector<std::string> missing, std::string end_time);

  bool online() const;
  std::optional<ConsoleInfo> info() const;
  std::vector<std::string> missing() const;
  ConsoleStatus status() const;
  // All values as a JSON object in schema order.
  Json values() const;
  // Grows with every change of a value or of the status; the same number
  // means the same values() and status().
  std::uint64_t version() const;

 private:
  mutable std::mutex lock_;
  std::condition_variable scan_ended_;
  ConnectionState state_;
  std::uint64_t version_ = 0;
};

}  // namespace veldrin

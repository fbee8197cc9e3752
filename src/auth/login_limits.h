#pragma once
// Failed password attempts per client IP, shared by login, recovery and the
// password change: from the fifth failure on the client is blocked for 1, 2,
// 4, 8, 16 and then 30 minutes. An attempt counts against the client's budget
// from the moment it starts, so attempts running at once cannot outnumber it.
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace veldrin {

inline constexpr std::uint32_t kFailuresBeforeBlock = 5;
inline constexpr std::uint64_t kLongestBlockMinutes = 30;
// A record that never reached a block is forgotten after this long without a
// failure.
inline constexpr std::uint64_t kFailureQuietMs = 15ull * 60 * 1000;

class LoginLimits {
 public:
  // 0, or the whole seconds left of the block, rounded up.
  std::uint64_t blocked_seconds(const std::string& client, std::uint64_t now) const;

  // Starts an attempt: 0 when it may go ahead, otherwise the seconds to
  // report with the refusal: what is left of the block, or, when attempts
  // already running use up the budget, the length of the block they would
  // start by failing.
  std::uint64_t begin_attempt(const std::string& client, std::uint64_t now);
  enum class Outcome { failed, passed, undecided };
  // Ends a started attempt: a failure is recorded, a pass clears the record.
  void end_attempt(const std::string& client, Outcome outcome, std::uint64_t now);

  void record_failure(const std::string& client, std::uint64_t now);
  void clear_failures(const std::string& client);
  // Drops the records whose block has run out and those never blocked whose
  // last failure is kFailureQuietMs old; none with an attempt running.
  void remove_spent(std::uint64_t now);

 private:
  struct Record {
    std::uint32_t failures = 0;
    std::uint32_t running = 0;        // attempts started and not yet ended
    std::uint64_t blocked_until = 0;  // 0: not blocked
    std::uint64_t last_failure = 0;
  };
  void record_failure_locked(Record& record, std::uint64_t now);
  void clear_locked(const std::string& client);

  mutable std::mutex mutex_;
  std::unordered_map<std::string, Record> records_;
};

}  // namespace veldrin

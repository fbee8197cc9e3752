#pragma once
// Failed password attempts per client IP, shared by login, recovery and the
// password change: from the fifth failure on the client is blocked for 1, 2,
// 4, 8, 16 and then 30 minutes.
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace veldrin {

inline constexpr std::uint32_t kFailuresBeforeBlock = 5;
inline constexpr std::uint64_t kLongestBlockMinutes = 30;

class LoginLimits {
 public:
  // 0, or the whole seconds left of the block, rounded up.
  std::uint64_t blocked_seconds(const std::string& client, std::uint64_t now) const;
  void record_failure(const std::string& client, std::uint64_t now);
  void clear_failures(const std::string& client);
  // Drops the records whose block has run out; never-blocked ones stay.
  void remove_spent(std::uint64_t now);

 private:
  struct Record {
    std::uint32_t failures = 0;
    std::uint64_t blocked_until = 0;  // 0: not blocked
  };
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Record> records_;
};

}  // namespace veldrin

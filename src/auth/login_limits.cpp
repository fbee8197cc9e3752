#include "auth/login_limits.h"

#include <algorithm>
#include <iterator>

namespace veldrin {
namespace {
constexpr std::uint64_t kMinuteMs = 60'000;
}

std::uint64_t LoginLimits::blocked_seconds(const std::string& client, std::uint64_t now) const {
  std::lock_guard lock(mutex_);
  auto it = records_.find(client);
  if (it == records_.end() || now >= it->second.blocked_until) return 0;
  return (it->second.blocked_until - now + 999) / 1000;
}

void LoginLimits::record_failure(const std::string& client, std::uint64_t now) {
  std::lock_guard lock(mutex_);
  Record& record = records_[client];
  ++record.failures;
  if (record.failures < kFailuresBeforeBlock) return;
  std::uint32_t doublings = std::min<std::uint32_t>(record.failures - kFailuresBeforeBlock, 5);
  std::uint64_t minutes = std::min<std::uint64_t>(1ull << doublings, kLongestBlockMinutes);
  record.blocked_until = now + minutes * kMinuteMs;
}

void LoginLimits::clear_failures(const std::string& client) {
  std::lock_guard lock(mutex_);
  records_.erase(client);
}

void LoginLimits::remove_spent(std::uint64_t now) {
  std::lock_guard lock(mutex_);
  for (auto it = records_.begin(); it != records_.end();) {
    bool spent = it->second.blocked_until != 0 && it->second.blocked_until <= now;
    it = spent ? records_.erase(it) : std::next(it);
  }
}

}  // namespace veldrin

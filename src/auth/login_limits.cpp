#include "auth/login_limits.h"

#include <algorithm>
#include <iterator>

namespace veldrin {
namespace {
constexpr std::uint64_t kMinuteMs = 60'000;

// The block that the given failure count starts; 0 below the fifth failure.
std::uint64_t block_minutes(std::uint32_t failures) {
  if (failures < kFailuresBeforeBlock) return 0;
  std::uint32_t doublings = std::min<std::uint32_t>(failures - kFailuresBeforeBlock, 5);
  return std::min<std::uint64_t>(1ull << doublings, kLongestBlockMinutes);
}

std::uint64_t seconds_left(std::uint64_t until, std::uint64_t now) { return now >= until ? 0 : (until - now + 999) / 1000; }
}  // namespace

std::uint64_t LoginLimits::blocked_seconds(const std::string& client, std::uint64_t now) const {
  std::lock_guard lock(mutex_);
  auto it = records_.find(client);
  return it == records_.end() ? 0 : seconds_left(it->second.blocked_until, now);
}

std::uint64_t LoginLimits::begin_attempt(const std::string& client, std::uint64_t now) {
  std::lock_guard lock(mutex_);
  Record& record = records_[client];
  if (auto left = seconds_left(record.blocked_until, now)) return left;
  // Failures left before the next block: up to five at first; once a block
  // has run out, every failure starts the next one.
  std::uint32_t budget = record.failures < kFailuresBeforeBlock ? kFailuresBeforeBlock - record.failures : 1;
  if (record.running >= budget) return block_minutes(record.failures + record.running) * 60;
  ++record.running;
  return 0;
}

void LoginLimits::end_attempt(const std::string& client, Outcome outcome, std::uint64_t now) {
  std::lock_guard lock(mutex_);
  auto it = records_.find(client);
  if (it == records_.end()) return;
  if (it->second.running > 0) --it->second.running;
  if (outcome == Outcome::failed) record_failure_locked(it->second, now);
  if (outcome == Outcome::passed) clear_locked(client);
}

void LoginLimits::record_failure(const std::string& client, std::uint64_t now) {
  std::lock_guard lock(mutex_);
  record_failure_locked(records_[client], now);
}

void LoginLimits::record_failure_locked(Record& record, std::uint64_t now) {
  ++record.failures;
  record.last_failure = now;
  if (std::uint64_t minutes = block_minutes(record.failures)) record.blocked_until = now + minutes * kMinuteMs;
}

void LoginLimits::clear_failures(const std::string& client) {
  std::lock_guard lock(mutex_);
  clear_locked(client);
}

// Attempts still running keep their share of the budget.
void LoginLimits::clear_locked(const std::string& client) {
  auto it = records_.find(client);
  if (it == records_.end()) return;
  if (it->second.running == 0) {
    records_.erase(it);
  } else {
    it->second = Record{0, it->second.running, 0, 0};
  }
}

void LoginLimits::remove_spent(std::uint64_t now) {
  std::lock_guard lock(mutex_);
  for (auto it = records_.begin(); it != records_.end();) {
    const Record& r = it->second;
    bool block_over = r.blocked_until != 0 && r.blocked_until <= now;
    bool quiet = r.blocked_until == 0 && now >= r.last_failure + kFailureQuietMs;
    it = r.running == 0 && (block_over || quiet) ? records_.erase(it) : std::next(it);
  }
}

}  // namespace veldrin

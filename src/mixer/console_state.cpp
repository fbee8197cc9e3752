#include "mixer/console_state.h"

#include "schema/schema.h"

namespace veldrin {
namespace {

constexpr std::uint64_t kOnlineWindowMs = 10000;

std::uint64_t age_ms(std::uint64_t now_ms, std::uint64_t then_ms) { return now_ms > then_ms ? now_ms - then_ms : 0; }

}  // namespace

bool ConsoleState::store_value(const std::string& path, const Json& value, Json* before) {
  std::lock_guard lock(lock_);
  auto [it, inserted] = state_.values.try_emplace(path, value);
  if (!inserted) {
    if (it->second == value) return false;
    if (before != nullptr) *before = it->second;
    it->second = value;
  } else if (before != nullptr) {
    *before = nullptr;
  }
  ++version_;
  return true;
}

bool ConsoleState::set_info(const ConsoleInfo& info) {
  std::lock_guard lock(lock_);
  bool changed = state_.info != info;
  state_.info = info;
  if (changed) ++version_;
  return changed;
}

bool ConsoleState::note_datagram(std::uint64_t now_ms) {
  std::lock_guard lock(lock_);
  state_.last_seen_ms = now_ms;
  return state_.online;
}

LivenessChange ConsoleState::check_liveness(std::uint64_t now_ms) {
  std::lock_guard lock(lock_);
  bool online = age_ms(now_ms, state_.last_seen_ms) < kOnlineWindowMs;
  if (online == state_.online) return LivenessChange::none;
  state_.online = online;
  ++version_;
  if (!online) return LivenessChange::offline;
  return state_.last_scan ? LivenessChange::online_again : LivenessChange::online;
}

std::uint64_t ConsoleState::silent_for(std::uint64_t now_ms) const {
  std::lock_guard lock(lock_);
  return age_ms(now_ms, state_.last_seen_ms);
}

bool ConsoleState::begin_scan() {
  std::unique_lock lock(lock_);
  if (!state_.scanning) {
    state_.scanning = true;
    ++version_;
    return true;
  }
  scan_ended_.wait(lock, [&] { return !state_.scanning; });
  return false;
}

void ConsoleState::finish_scan(std::vector<std::string> missing, std::string end_time) {
  {
    std::lock_guard lock(lock_);
    state_.missing = std::move(missing);
    state_.last_scan = std::move(end_time);
    state_.scanning = false;
    ++version_;
  }
  scan_ended_.notify_all();
}

std::uint64_t ConsoleState::version() const {
  std::lock_guard lock(lock_);
  return version_;
}

bool ConsoleState::online() const {
  std::lock_guard lock(lock_);
  return state_.online;
}

std::optional<ConsoleInfo> ConsoleState::info() const {
  std::lock_guard lock(lock_);
  return state_.info;
}

std::vector<std::string> ConsoleState::missing() const {
  std::lock_guard lock(lock_);
  return state_.missing;
}

ConsoleStatus ConsoleState::status() const {
  std::lock_guard lock(lock_);
  return {state_.info, state_.online, state_.scanning, state_.last_scan, state_.missing};
}

Json ConsoleState::values() const {
  std::unordered_map<std::string, Json> values;
  {
    std::lock_guard lock(lock_);
    values = state_.values;
  }
  // Schema paths are unique, so members are appended without the object's
  // linear search for an existing key.
  Json out = Json::object();
  auto& members = out.get_ref<Json::object_t&>();
  members.reserve(values.size());
  for (const auto& param : schema_params()) {
    if (auto it = values.find(param.path); it != values.end()) members.emplace_back(param.path, std::move(it->second));
  }
  return out;
}

}  // namespace veldrin

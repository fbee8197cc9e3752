/*
 * Keeps the ordered list of consoles and the table of demo simulators, with a mutex for each.
 * Lookups return copies of shared handles, so an entry removed or replaced meanwhile stays alive
 * for whoever still holds it. A save takes two steps: snapshot() numbers a copy of the list, and
 * write_if_newest() later checks that number under a separate file lock, so a slow write does not
 * hold up lookups. Simulators leave the table under its lock but are stopped after it is released.
 */
#include "services/mixer_registry.h"

#include <algorithm>

namespace veldrin {

std::vector<MixerHandle> MixerRegistry::list() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

MixerHandle MixerRegistry::find(std::string_view id) const {
  std::lock_guard lock(mutex_);
  for (const auto& entry : entries_) {
    if (entry->id == id) return entry;
  }
  return nullptr;
}

bool MixerRegistry::has_address(std::string_view ip, std::uint16_t port) const {
  std::lock_guard lock(mutex_);
  for (const auto& entry : entries_) {
    if (entry->ip == ip && entry->port == port) return true;
  }
  return false;
}

void MixerRegistry::append(MixerHandle entry) {
  std::lock_guard lock(mutex_);
  entries_.push_back(std::move(entry));
}

void MixerRegistry::insert_at(std::size_t index, MixerHandle entry) {
  std::lock_guard lock(mutex_);
  // With 3 entries an index of 5 is cut to 3, which is end(), so the entry goes last; an iterator
  // beyond end() would be undefined behaviour.
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(std::min(index, entries_.size())), std::move(entry));
}

MixerHandle MixerRegistry::replace(std::string_view id, MixerHandle with) {
  std::lock_guard lock(mutex_);
  for (auto& entry : entries_) {
    if (entry->id == id) return std::exchange(entry, std::move(with));
  }
  return nullptr;
}

std::optional<std::size_t> MixerRegistry::remove(std::string_view id) {
  std::lock_guard lock(mutex_);
  auto first = std::find_if(entries_.begin(), entries_.end(), [&](const MixerHandle& entry) { return entry->id == id; });
  if (first == entries_.end()) return std::nullopt;
  // Worked out before erase_if, which invalidates first.
  std::size_t index = static_cast<std::size_t>(first - entries_.begin());
  std::erase_if(entries_, [&](const MixerHandle& entry) { return entry->id == id; });
  return index;
}

MixerRegistry::Snapshot MixerRegistry::snapshot() {
  std::lock_guard lock(mutex_);
  return {++snapshots_taken_, entries_};
}

bool MixerRegistry::write_if_newest(std::uint64_t number, const std::function<bool()>& write) {
  std::lock_guard lock(file_mutex_);
  // Numbers start at 1 and snapshot_written_ at 0, so the first save gets through. Once number 3
  // is written, a late number 2 returns true without calling write.
  if (number <= snapshot_written_) return true;
  if (!write()) return false;
  snapshot_written_ = number;
  return true;
}

// Takes no lock, so no other thread may still be using the table.
DemoTable::~DemoTable() {
  for (const auto& [id, simulator] : simulators_) stop_simulator(simulator);
}

std::size_t DemoTable::size() const {
  std::lock_guard lock(mutex_);
  return simulators_.size();
}

bool DemoTable::contains(std::string_view id) const {
  std::lock_guard lock(mutex_);
  return simulators_.find(id) != simulators_.end();
}

std::optional<std::string> DemoTable::model(std::string_view id) const {
  std::lock_guard lock(mutex_);
  auto it = simulators_.find(id);
  if (it == simulators_.end()) return std::nullopt;
  return it->second.model;
}

void DemoTable::put(const std::string& id, SimulatorHandle simulator) {
  std::optional<SimulatorHandle> older;
  {
    std::lock_guard lock(mutex_);
    // Passes a copy of the handle, so simulator is still whole for the move below when the id is
    // taken.
    auto [it, inserted] = simulators_.try_emplace(id, simulator);
    if (!inserted) {
      older = std::move(it->second);
      it->second = std::move(simulator);
    }
  }
  if (older) stop_simulator(*older);
}

void DemoTable::stop_and_remove(std::string_view id) {
  std::optional<SimulatorHandle> removed;
  {
    std::lock_guard lock(mutex_);
    auto it = simulators_.find(id);
    if (it == simulators_.end()) return;
    removed = std::move(it->second);
    simulators_.erase(it);
  }
  stop_simulator(*removed);
}

void DemoTable::stop_all() {
  std::map<std::string, SimulatorHandle, std::less<>> removed;
  {
    std::lock_guard lock(mutex_);
    removed.swap(simulators_);
  }
  for (const auto& [id, simulator] : removed) stop_simulator(simulator);
}

}  // namespace veldrin

#include "services/discovery_service.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "services/app_state.h"
#include "store/clock.h"

namespace veldrin {
namespace {

// How long the console has been without a datagram, counted from its
// registration at most.
std::uint64_t offline_ms(const MixerEntry& entry) {
  if (entry.connection->is_online()) return 0;
  std::uint64_t now = now_ms();
  std::uint64_t since_registered = now > entry.registered_ms ? now - entry.registered_ms : 0;
  return std::min(entry.connection->silent_ms(), since_registered);
}

bool is_registered_at(const std::vector<MixerHandle>& mixers, const FoundConsole& found) {
  return std::any_of(mixers.begin(), mixers.end(),
                     [&](const MixerHandle& m) { return m->ip == found.ip && m->port == found.port; });
}

// For each console offline long enough: the first found console with its
// name at an address no registered console has. Others lose their offer.
bool renew_offers(AppState& state, const std::vector<FoundConsole>& found) {
  auto mixers = state.mixers.list();
  bool changed = false;
  for (const auto& entry : mixers) {
    std::optional<FoundAddress> offer;
    if (offline_ms(*entry) > state.discovery.moved_after_ms) {
      std::string name = console_name(*entry);
      for (const auto& console : found) {
        if (!name.empty() && console.info.name == name && !is_registered_at(mixers, console)) {
          offer = FoundAddress{console.ip, console.port};
          break;
        }
      }
    }
    changed = state.moved.set(entry->id, offer) || changed;
  }
  return changed;
}

bool some_console_offline(const AppState& state) {
  auto mixers = state.mixers.list();
  return std::any_of(mixers.begin(), mixers.end(),
                     [&](const MixerHandle& m) { return offline_ms(*m) > state.discovery.moved_after_ms; });
}

}  // namespace

std::string console_name(const MixerEntry& entry) {
  auto info = entry.connection->console_info();
  return info ? info->name : entry.label();
}

std::vector<DiscoveryTarget> default_targets(const AppState& state) {
  if (!state.discovery.default_targets) return {};
  return state.discovery.default_targets();
}

SystemResult<DiscoveryResult> run_discovery(AppState& state, const std::vector<DiscoveryTarget>& targets,
                                            std::chrono::milliseconds wait) {
  SystemResult<DiscoveryResult> result;
  {
    Turnstile::Turn turn(state.discovery_turn);
    result = discover_consoles(targets, wait);
  }
  if (result && renew_offers(state, result->consoles)) broadcast_event(*state.events, {{"type", "mixers"}});
  return result;
}

std::optional<FoundAddress> moved_offer(const AppState& state, const std::string& id) {
  auto offer = state.moved.find(id);
  if (!offer) return std::nullopt;
  auto entry = state.mixers.find(id);
  if (!entry || entry->connection->is_online()) return std::nullopt;
  return offer;
}

void start_auto_discovery_thread(const std::shared_ptr<AppState>& state) {
  if (!state->discovery.default_targets) return;
  try {
    std::thread([weak = std::weak_ptr<AppState>(state), interval = state->discovery.auto_interval] {
      for (;;) {
        std::this_thread::sleep_for(interval);
        auto state = weak.lock();
        if (!state) return;
        if (!some_console_offline(*state)) continue;
        auto targets = default_targets(*state);
        std::erase_if(targets, [](const DiscoveryTarget& t) { return t.kind == DiscoveryTarget::Kind::range; });
        if (!targets.empty()) run_discovery(*state, targets, state->discovery.auto_wait);
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: offers come only from the administrator's searches.
  }
}

}  // namespace veldrin

#pragma once
// Finding consoles for the server: one discovery at a time, the offers of a
// new address for a console that has gone quiet, and the quiet discovery
// every minute while a console is offline.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mixer/discovery.h"
#include "services/discovery_offers.h"

namespace veldrin {

struct AppState;
struct MixerEntry;

// The console's own name: from its identification, or its label (which
// defaults to that name) when it has not answered since the server started.
std::string console_name(const MixerEntry& entry);

// The default targets now; none when no source is set.
std::vector<DiscoveryTarget> default_targets(const AppState& state);

// Runs one discovery after any other one of this server has ended, then
// renews the offers of new addresses (publishing {"type": "mixers"} when
// they changed). The system's error when no socket could be opened.
SystemResult<DiscoveryResult> run_discovery(AppState& state, const std::vector<DiscoveryTarget>& targets,
                              std::chrono::milliseconds wait);

// The offer for a registered console: present while it has been offline
// long enough.
std::optional<FoundAddress> moved_offer(const AppState& state, const std::string& id);

// Every auto_interval, while some console has been offline for moved_after_ms:
// a discovery of the default targets without ranges. Ends when the state is
// gone. Nothing starts without a default target source.
void start_auto_discovery_thread(const std::shared_ptr<AppState>& state);

}  // namespace veldrin

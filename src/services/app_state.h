#pragma once
// The one shared server state. Every mutable member guards itself with a
// mutex of its own; locks nest only in the order docs/architecture.md
// gives (a store's lock, then its data file's, then the log's).
#include <cstdint>
#include <filesystem>
#include <memory>

#include "auth/auth_state.h"
#include "auth/turnstile.h"
#include "services/discovery_offers.h"
#include "services/event_hub.h"
#include "services/mixer_registry.h"
#include "services/presets.h"
#include "services/protected_routes.h"

namespace veldrin {

class HistoryStore;  // store/history_store.h

struct AppState {
  std::filesystem::path data_dir;
  AuthState auth;  // passwords, sessions, login limits, viewers
  // Shared with every console's event callback.
  std::shared_ptr<EventHub> events = std::make_shared<EventHub>();
  PresetStore presets;
  // Routing changes per console; none (nothing recorded) until start-up
  // sets it, before the consoles are loaded.
  std::shared_ptr<HistoryStore> history;
  // Protected routes per console; none (nothing protected, nothing stored)
  // until start-up sets it, before the consoles are loaded.
  std::shared_ptr<ProtectionStore> protection;
  DemoTable demos;      // before the registry: consoles stop before their simulators
  MixerRegistry mixers;
  std::uint16_t port = 0;  // the port actually bound, for URLs shown to the browser
  bool tls = false;        // the port speaks HTTPS: URLs and cookies say so
  DiscoverySettings discovery;  // set before the server starts, read-only afterwards
  Turnstile discovery_turn;     // one discovery at a time
  MovedOffers moved;            // other addresses of quiet consoles
};

using AppStatePtr = std::shared_ptr<AppState>;

}  // namespace veldrin

#pragma once
// Consoles at work in the server: registered with their events, saved to
// and loaded from "mixers.json", and their objects for the API.
#include <cstdint>
#include <memory>
#include <string>

#include "core/api_error.h"
#include "core/json.h"
#include "services/mixer_registry.h"

namespace veldrin {

struct AppState;

inline constexpr const char* kMixersFile = "mixers.json";

// A console entry whose connection reports to the event hub. Nothing started.
MixerHandle new_mixer_entry(const AppState& state, std::string id, std::string ip, std::uint16_t port,
                            std::string label);

// New entry, connection started (a socket that cannot be opened is logged as
// "[ip] UDP: e" and the console is registered all the same), appended.
MixerHandle register_mixer(AppState& state, std::string id, std::string ip, std::uint16_t port, std::string label);

// Writes "mixers.json" from the registry. A failure is logged ("Nie można
// zapisać mixers.json: e") and returned as 500 "save_failed" {e}; the caller
// then undoes its change.
Result<void> save_mixers(AppState& state);

// Sends the console's "status" event in its turn; returns the status sent.
Json publish_status(AppState& state, const MixerEntry& entry);
// The status object, "values", and "demo": true for a demo console.
Json mixer_full_json(const AppState& state, const MixerEntry& entry);

// The compact JSON text of mixer_full_json, kept in the entry's snapshot
// until something it shows changes.
std::shared_ptr<const std::string> mixer_full_text(const AppState& state, const MixerEntry& entry);

// Start-up: registers the consoles of "mixers.json" (a fresh simulator for
// each demo console) and starts one thread per console that asks for its
// identity and, when it answers, scans it.
void load_mixers(AppState& state);

}  // namespace veldrin

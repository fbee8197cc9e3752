#pragma once
// Finding consoles on the network for the administrator.
#include "core/api_error.h"
#include "http/message.h"
#include "server/route_call.h"

namespace veldrin {

inline constexpr std::size_t kMaxDiscoveryTargets = 64;
inline constexpr int kMinDiscoveryWaitMs = 200;
inline constexpr int kMaxDiscoveryWaitMs = 5000;
inline constexpr int kDefaultDiscoveryWaitMs = 1500;

// Why a discovery's list may be short, in the reply's "X-Discovery-Note"
// header: the answers overflowed, or there was no interface to broadcast on.
inline constexpr const char* kDiscoveryNoteHeader = "X-Discovery-Note";

// POST /api/discover {"targets"?: [text, ...], "wait"?: ms} → 200
// [{"ip", "port", "name", "model", "firmware", "registered", "sameName"}, ...].
Result<Response> discover_endpoint(RouteCall& call);

}  // namespace veldrin

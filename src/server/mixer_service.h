#pragma once
// The mixer service: the API for consoles, routing, presets and the demo
// console, everything under "/api/" beside access control, login and the
// event stream. Handlers return a reply or an ApiError; unknown paths are
// 404 "not_found" (or "mixer_not_found" under "/api/mixers").
#include <string>
#include <string_view>
#include <vector>

#include "core/api_error.h"
#include "http/message.h"
#include "server/app_state.h"

namespace veldrin {

// The path after "/api/" split at "/" ("mixers/ID/scan" gives three pieces).
std::vector<std::string_view> api_segments(std::string_view path);

// Dispatches by the first segment: "mixers", "presets", "schema", "demo".
Result<Response> mixer_service(AppState& state, const Request& request);

// /api/mixers, /api/mixers/{id} and its sub-paths.
Result<Response> mixers_endpoint(AppState& state, const Request& request,
                                 const std::vector<std::string_view>& segments);

// The routing endpoints of one registered console.
// POST /api/mixers/{id}/scan: a full scan, then the console's full object.
Result<Response> scan_endpoint(AppState& state, const MixerEntry& mixer);
// POST /api/mixers/{id}/apply {"changes": {path: value}}: {"applied", "failed"}.
Result<Response> apply_endpoint(const MixerEntry& mixer, const Request& request);
// GET /api/mixers/{id}/node?path=P: {"path", "text"}.
Result<Response> node_endpoint(const MixerEntry& mixer, const Request& request);
// GET /api/schema.
Response schema_endpoint();

// /api/presets, /api/presets/import, /api/presets/{id}.
Result<Response> presets_endpoint(AppState& state, const Request& request,
                                  const std::vector<std::string_view>& segments);

// POST /api/demo: a simulated console, registered, identified and scanned.
Result<Response> demo_endpoint(AppState& state);

}  // namespace veldrin

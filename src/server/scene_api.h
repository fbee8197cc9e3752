#pragma once
// Console scene and routing-preset files: reading their routing and writing
// a file a console loads. Nothing is stored and no value is applied here.
#include <cstddef>

#include "core/api_error.h"
#include "http/message.h"
#include "server/route_call.h"

namespace veldrin {

inline constexpr std::size_t kMaxSceneFileBytes = 2 * 1024 * 1024;

// POST /api/scene/parse, the file's text: {"name", "values", "extra", "skipped"}.
Result<Response> parse_scene_file(RouteCall& call);
// POST /api/scene/render {"values", "name", "form", "mixer", "extra"}:
// {"text", "defaults", "leftOut"}.
Result<Response> render_scene_file(RouteCall& call);

}  // namespace veldrin

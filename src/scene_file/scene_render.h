#pragma once
// Writes routing values as a file a console loads: a routing preset (only
// the routing, user-patch and output lines) or a scene snippet (those plus
// the channel lines and the names that are known).
#include <string>
#include <vector>

#include "core/api_error.h"
#include "core/json.h"

namespace veldrin {

enum class SceneForm { routing_preset, scene_snippet };

struct SceneTitle {
  std::string name;
  std::string note;  // a scene's note; a preset has none
};

struct SceneSource {
  Json values = Json::object();  // path -> value, as a console's values
  Json extra = Json::object();   // node -> [kept values], as a parse returns them (an empty
                                 // list writes an output without its polarity)
};

struct RenderedScene {
  std::string text;                    // header line, node lines, each ending in "\n"
  std::vector<std::string> defaults;   // nodes written with default kept values
  std::vector<std::string> left_out;   // nodes left out for a missing value
};

// Writes the file. `given` is checked: a path outside the schema, a value
// that does not fit its line or an "extra" entry that does not fit its node
// is refused with invalid "bad_params" {list}. What `given` lacks is taken
// from `console` (a console's current values, trusted but checked the same
// way; a value that does not fit counts as missing).
Result<RenderedScene> render_scene(const SceneTitle& title, SceneForm form, const SceneSource& given,
                                   const SceneSource& console);

}  // namespace veldrin

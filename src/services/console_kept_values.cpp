#include "services/console_kept_values.h"

#include <string>
#include <string_view>

#include "mixer/apply.h"
#include "scene_file/scene_line.h"
#include "scene_file/scene_nodes.h"

namespace veldrin {

Json console_kept_values(MixerConnection& connection) {
  Json kept_values = Json::object();
  if (!connection.is_online()) return kept_values;
  for (const SceneNode& node : scene_nodes()) {
    if (node.kept_count() == 0) continue;
    auto reply = query_node(connection, node.node.substr(1));
    if (!reply) break;
    std::string_view text = *reply;
    if (text.ends_with('\n')) text.remove_suffix(1);
    if (!text.starts_with(node.node + " ")) continue;
    auto values = read_node_values(node, text.substr(node.node.size() + 1));
    if (!values) continue;
    Json kept = Json::array();
    for (std::size_t i = 0; i < node.slots.size(); ++i) {
      if (is_kept_slot(node.slots[i].kind)) kept.push_back((*values)[i]);
    }
    kept_values[node.node] = std::move(kept);
  }
  return kept_values;
}

}  // namespace veldrin

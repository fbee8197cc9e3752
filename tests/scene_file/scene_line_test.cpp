#include <gtest/gtest.h>

#include "scene_file/scene_line.h"
#include "scene_file/scene_nodes.h"

namespace veldrin {
namespace {

// Every option of every list a file line carries is written as one token
// without a blank and read back as the same option.
TEST(SceneLine, EveryOptionOfEveryLineWritesAsOneTokenAndReadsBack) {
  for (const SceneNode& node : scene_nodes()) {
    std::size_t widest = 1;
    for (const NodeSlot& slot : node.slots) {
      if (slot.options != nullptr) widest = std::max(widest, slot.options->size());
    }
    for (std::size_t k = 0; k < widest; ++k) {
      std::vector<Json> values;
      for (const NodeSlot& slot : node.slots) {
        if (slot.options != nullptr) {
          values.emplace_back(k % slot.options->size());
        } else if (slot.kind == SlotKind::name || slot.kind == SlotKind::extra_name) {
          values.emplace_back("Main Name");
        } else {
          values.emplace_back(std::string(default_text(slot.kind)));
        }
      }
      const std::string line = write_node_line(node, values);
      SCOPED_TRACE(line);
      ASSERT_TRUE(line.starts_with(node.node + " "));
      std::string text = line.substr(node.node.size() + 1);
      std::size_t blanks = 0;
      for (std::size_t i = 0, quoted = 0; i < text.size(); ++i) {
        if (text[i] == '"') quoted ^= 1;
        if (text[i] == ' ' && quoted == 0) ++blanks;
      }
      EXPECT_EQ(blanks + 1, node.slots.size());  // one blank between values, none inside
      auto back = read_node_values(node, text);
      ASSERT_TRUE(back.has_value()) << back.error();
      EXPECT_EQ(*back, values);
    }
  }
}

}  // namespace
}  // namespace veldrin

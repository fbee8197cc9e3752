#pragma once
// The console nodes a scene or routing-preset file carries, one line each:
// the node's address, then its values in the console's order. Each value is
// a slot: a schema parameter (written as the console's token of an option,
// an integer or a quoted name) or a value the schema does not model (icon,
// colour, polarity, the main buses' names), which is kept as it came. Values
// the console writes after the slots are kept too.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "schema/console_tokens.h"

namespace veldrin {

enum class SlotKind {
  label,       // schema value written as the console's token of its option
  number,      // schema value written as its integer
  name,        // schema text (a name) in double quotes
  icon,        // not in the schema: an integer
  colour,      // not in the schema: one word
  polarity,    // not in the schema: "OFF" or "ON"
  extra_name,  // not in the schema: a name in double quotes
};

struct NodeSlot {
  SlotKind kind;
  std::string path;                                  // schema path; empty for the kept values
  const std::vector<std::string>* options = nullptr;  // the option labels of label and number slots
  const ConsoleTokens* tokens = nullptr;              // and their tokens
};

// When a line is written.
enum class NodeForm {
  routing,  // in routing presets and scene snippets
  channel,  // in scene snippets, when the channel's source is known
  named,    // in scene snippets, only when the name is known
};

struct SceneNode {
  std::string node;  // "/config/routing/IN"
  std::vector<NodeSlot> slots;
  NodeForm form;
  // Slots at the end that a line may leave out (firmware 2 writes outputs
  // without their polarity).
  std::size_t optional_slots = 0;

  // Slots a line must have.
  std::size_t required() const { return slots.size() - optional_slots; }
  bool is_schema_slot(std::size_t i) const { return !slots[i].path.empty(); }
  // How many of the slots the schema does not model, and how many of the
  // required ones.
  std::size_t kept_count() const;
  std::size_t required_kept_count() const;
};

inline bool is_kept_slot(SlotKind kind) {
  return kind == SlotKind::icon || kind == SlotKind::colour || kind == SlotKind::polarity ||
         kind == SlotKind::extra_name;
}

// Whether a value the console wrote after a node's slots can be kept and
// written back as it is: a word, or a name in quotes read whole.
bool is_trailing_value(std::string_view text);

// The text a kept value gets when nothing is known of it.
std::string_view default_text(SlotKind kind);

// Every node the files carry, in the order they are written.
const std::vector<SceneNode>& scene_nodes();

// The node with exactly this address, or nullptr.
const SceneNode* scene_node(std::string_view node);

}  // namespace veldrin

#include "scene_file/scene_nodes.h"

#include <algorithm>

#include "scene_file/quoted_name.h"
#include "schema/schema.h"

namespace veldrin {
namespace {

std::string two_digits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

NodeSlot schema_slot(SlotKind kind, std::string path) {
  const SchemaParam* param = param_by_path(path);
  const std::vector<std::string>* options = nullptr;
  const ConsoleTokens* tokens = nullptr;
  if (param != nullptr && param->enum_name) {
    options = value_list(*param->enum_name);
    tokens = console_tokens(*param->enum_name);
  }
  return {kind, std::move(path), options, tokens};
}

NodeSlot kept_slot(SlotKind kind) { return {kind, "", nullptr, nullptr}; }

void add_blocks(std::vector<SceneNode>& nodes, const std::string& node, const std::vector<std::string>& blocks) {
  SceneNode line{node, {}, NodeForm::routing};
  for (const auto& block : blocks) line.slots.push_back(schema_slot(SlotKind::label, node + "/" + block));
  nodes.push_back(std::move(line));
}

void add_user_slots(std::vector<SceneNode>& nodes, const std::string& node, int count) {
  SceneNode line{node, {}, NodeForm::routing};
  for (int n = 1; n <= count; ++n) line.slots.push_back(schema_slot(SlotKind::number, node + "/" + two_digits(n)));
  nodes.push_back(std::move(line));
}

void add_outputs(std::vector<SceneNode>& nodes, const std::string& kind, int count) {
  for (int n = 1; n <= count; ++n) {
    std::string node = "/outputs/" + kind + "/" + two_digits(n);
    nodes.push_back({node,
                     {schema_slot(SlotKind::number, node + "/src"), schema_slot(SlotKind::label, node + "/pos"),
                      kept_slot(SlotKind::polarity)},
                     NodeForm::routing,
                     1});
  }
}

void add_channels(std::vector<SceneNode>& nodes, const std::string& kind, int count) {
  for (int n = 1; n <= count; ++n) {
    std::string base = "/" + kind + "/" + two_digits(n) + "/config";
    nodes.push_back({base,
                     {schema_slot(SlotKind::name, base + "/name"), kept_slot(SlotKind::icon),
                      kept_slot(SlotKind::colour), schema_slot(SlotKind::number, base + "/source")},
                     NodeForm::channel});
  }
}

void add_named(std::vector<SceneNode>& nodes, const std::string& kind, int count) {
  for (int n = 1; n <= count; ++n) {
    std::string base = "/" + kind + "/" + two_digits(n) + "/config";
    nodes.push_back({base,
                     {schema_slot(SlotKind::name, base + "/name"), kept_slot(SlotKind::icon),
                      kept_slot(SlotKind::colour)},
                     NodeForm::named});
  }
}

void add_main(std::vector<SceneNode>& nodes, const std::string& node) {
  nodes.push_back({node,
                   {kept_slot(SlotKind::extra_name), kept_slot(SlotKind::icon), kept_slot(SlotKind::colour)},
                   NodeForm::named});
}

std::vector<SceneNode> build_nodes() {
  const std::vector<std::string> in_blocks = {"1-8", "9-16", "17-24", "25-32", "AUX"};
  const std::vector<std::string> aes_blocks = {"1-8", "9-16", "17-24", "25-32", "33-40", "41-48"};
  // In the order a console writes them: the configuration lines, the
  // channels and buses, then the outputs.
  std::vector<SceneNode> nodes;
  add_user_slots(nodes, "/config/userrout/out", 48);
  add_user_slots(nodes, "/config/userrout/in", 32);
  nodes.push_back({"/config/routing", {schema_slot(SlotKind::label, "/config/routing/routswitch")}, NodeForm::routing});
  add_blocks(nodes, "/config/routing/IN", in_blocks);
  add_blocks(nodes, "/config/routing/AES50A", aes_blocks);
  add_blocks(nodes, "/config/routing/AES50B", aes_blocks);
  add_blocks(nodes, "/config/routing/CARD", {"1-8", "9-16", "17-24", "25-32"});
  add_blocks(nodes, "/config/routing/OUT", {"1-4", "5-8", "9-12", "13-16"});
  add_blocks(nodes, "/config/routing/PLAY", in_blocks);
  add_channels(nodes, "ch", 32);
  add_channels(nodes, "auxin", 8);
  add_named(nodes, "bus", 16);
  add_named(nodes, "mtx", 6);
  add_main(nodes, "/main/st/config");
  add_main(nodes, "/main/m/config");
  add_outputs(nodes, "main", 16);
  add_outputs(nodes, "aux", 6);
  add_outputs(nodes, "p16", 16);
  add_outputs(nodes, "aes", 2);
  return nodes;
}

}  // namespace

std::size_t SceneNode::kept_count() const {
  return static_cast<std::size_t>(
      std::count_if(slots.begin(), slots.end(), [](const NodeSlot& slot) { return is_kept_slot(slot.kind); }));
}

std::size_t SceneNode::required_kept_count() const {
  return static_cast<std::size_t>(std::count_if(slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(required()),
                                                [](const NodeSlot& slot) { return is_kept_slot(slot.kind); }));
}

bool is_trailing_value(std::string_view text) {
  if (text.empty()) return false;
  if (text.front() == '"') {
    std::size_t pos = 0;
    return read_quoted_name(text, pos).has_value() && pos == text.size();
  }
  return std::none_of(text.begin(), text.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return c == ' ' || c == '"' || u < 0x20 || u == 0x7f;
  });
}

std::string_view default_text(SlotKind kind) {
  switch (kind) {
    case SlotKind::icon: return "1";
    case SlotKind::colour: return "OFF";
    case SlotKind::polarity: return "OFF";
    default: return "";
  }
}

const std::vector<SceneNode>& scene_nodes() {
  static const std::vector<SceneNode> nodes = build_nodes();
  return nodes;
}

const SceneNode* scene_node(std::string_view node) {
  static const SchemaIndex index = [] {
    SchemaIndex built;
    const auto& nodes = scene_nodes();
    for (std::size_t i = 0; i < nodes.size(); ++i) built.emplace(nodes[i].node, i);
    return built;
  }();
  auto found = index.find(node);
  return found == index.end() ? nullptr : &scene_nodes()[found->second];
}

}  // namespace veldrin

#pragma once
// One node line of a scene file: its values read from the text after the
// address, and the line written from values. A value is a JSON integer for
// a label or number slot (the console's integer) and a JSON string for the
// others (a name's text, a kept value's word). A line's values follow the
// node's slots; fewer when the line leaves out optional slots, more when the
// console wrote values after them (those are kept as written, a name with
// its quotes).
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "scene_file/scene_nodes.h"

namespace veldrin {

// Why a line was not taken; the texts are the "reason" codes of a parse.
inline constexpr std::string_view kBadValue = "bad_value";      // no label of the list, out of range
inline constexpr std::string_view kValueCount = "value_count";  // too few or too many values
inline constexpr std::string_view kBadQuotes = "bad_quotes";    // unbalanced quotes, bad escape

// The node's values from the text after "address ". A label slot takes the
// console's token or, as files of earlier versions carry them, the longest
// option label (some hold a space, "P16 1-8").
std::expected<std::vector<Json>, std::string_view> read_node_values(const SceneNode& node, std::string_view text);

// Whether a value fits the slot: an integer of the slot's list, a name, a
// kept word that reads back as itself.
bool slot_value_fits(const NodeSlot& slot, const Json& value);

// "address value value ..." without the line end; every value must fit.
// Label slots are written as the console's tokens.
std::string write_node_line(const SceneNode& node, const std::vector<Json>& values);

}  // namespace veldrin

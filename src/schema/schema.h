#pragma once
// The routing schema: the fixed, immutable model of the console parameters
// the panel reads and writes (their OSC paths, display grouping and the
// meaning of their integer values). Built once on first use, then shared
// read-only by every thread without locking.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace veldrin {

// Section keys of the parameters that are only read, never written.
inline constexpr std::string_view kNamesSection = "names";
inline constexpr std::string_view kStatusSection = "status";
// The type of the "names" parameters, whose value is text.
inline constexpr std::string_view kStringType = "string";

// One console parameter. Field order is the key order of its JSON form.
struct SchemaParam {
  std::string path;                                // OSC address, unique
  std::string section;                             // "inputs" ... "status"
  std::optional<std::string> group;                // absent in "names"/"status"
  std::optional<std::string> group_id;             // the group's stable id ("inputs.rec"), with group
  std::optional<std::string> label;                // absent in "names"
  std::optional<std::string> enum_name;            // value list giving the meaning
  std::optional<std::uint32_t> size;               // channels of a routing block
  std::optional<std::string> tap_of;               // tap point: its source's path
  std::optional<std::string> name_ref;             // channel source: its name path
  std::optional<bool> radio;                       // shown as a choice of options
  std::optional<bool> risky;                       // change interrupts the audio
  std::optional<std::vector<std::string>> bits;    // bit-mask labels, bit 0 first
  std::optional<std::string> type;                 // "string" on "names"

  // True when the value is text (the "names" parameters), false for numbers.
  bool is_string() const { return type && *type == kStringType; }
};

// A named list of option labels; an option's index is the console's integer.
struct ValueList {
  std::string name;
  std::vector<std::string> options;
};

// A display section: key and label.
struct SchemaSection {
  std::string key;
  std::string label;
};

// Hashes and compares std::string keys with std::string_view lookups.
struct TransparentStringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept {
    return std::hash<std::string_view>{}(text);
  }
};

using SchemaIndex =
    std::unordered_map<std::string, std::size_t, TransparentStringHash, std::equal_to<>>;

struct RoutingSchema {
  std::vector<ValueList> value_lists;    // the sixteen lists, in list order
  std::vector<SchemaParam> params;       // all 323 parameters, in schema order
  std::vector<SchemaSection> sections;   // the six sections, in display order
  SchemaIndex path_index;                // path -> index into params
  SchemaIndex list_index;                // list name -> index into value_lists
};

// The shared schema. The first call builds it (concurrent first callers wait
// for that one build); it lives until the process ends.
const RoutingSchema& routing_schema();

// All parameters in schema order (the same vector as routing_schema().params).
const std::vector<SchemaParam>& schema_params();

// The parameter with exactly this path (byte-wise), or nullptr.
const SchemaParam* param_by_path(std::string_view path);

// The option labels of the named value list, or nullptr.
const std::vector<std::string>* value_list(std::string_view name);

// Schema order of two paths: a known path sorts after every unknown one; two
// unknown paths compare equal (a stable sort keeps their order). Searches
// params linearly; meant for sorting a handful of paths.
bool schema_order_less(std::string_view a, std::string_view b);

}  // namespace veldrin

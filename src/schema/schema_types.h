#pragma once
// The pieces the routing schema is made of: one console parameter, a named
// list of option labels, a display section.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

}  // namespace veldrin

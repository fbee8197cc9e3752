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

#include "schema/schema_types.h"

namespace veldrin {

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

#include "schema/schema.h"

#include <algorithm>

#include "schema/schema_params.h"
#include "schema/sections.h"
#include "schema/value_lists.h"

namespace veldrin {

namespace {

RoutingSchema build_routing_schema() {
  RoutingSchema schema;
  schema.value_lists = build_value_lists();
  schema.params = build_schema_params();
  schema.sections = build_sections();
  for (std::size_t i = 0; i < schema.params.size(); ++i) schema.path_index.emplace(schema.params[i].path, i);
  for (std::size_t i = 0; i < schema.value_lists.size(); ++i)
    schema.list_index.emplace(schema.value_lists[i].name, i);
  return schema;
}

// Position in schema order, or params.size() for an unknown path.
std::size_t linear_position(const std::vector<SchemaParam>& params, std::string_view path) {
  auto found = std::find_if(params.begin(), params.end(), [&](const SchemaParam& p) { return p.path == path; });
  return static_cast<std::size_t>(found - params.begin());
}

}  // namespace

const RoutingSchema& routing_schema() {
  // Built once (static initialisation is thread-safe) and deliberately never
  // destroyed, so threads still running at exit can keep using it.
  static const RoutingSchema* const schema = new RoutingSchema(build_routing_schema());
  return *schema;
}

const std::vector<SchemaParam>& schema_params() { return routing_schema().params; }

const SchemaParam* param_by_path(std::string_view path) {
  const RoutingSchema& schema = routing_schema();
  auto found = schema.path_index.find(path);
  return found == schema.path_index.end() ? nullptr : &schema.params[found->second];
}

const std::vector<std::string>* value_list(std::string_view name) {
  const RoutingSchema& schema = routing_schema();
  auto found = schema.list_index.find(name);
  return found == schema.list_index.end() ? nullptr : &schema.value_lists[found->second].options;
}

bool schema_order_less(std::string_view a, std::string_view b) {
  const std::vector<SchemaParam>& params = schema_params();
  const std::size_t unknown = params.size();
  std::size_t pos_a = linear_position(params, a);
  std::size_t pos_b = linear_position(params, b);
  if (pos_a == unknown) return pos_b != unknown;
  return pos_b != unknown && pos_a < pos_b;
}

}  // namespace veldrin

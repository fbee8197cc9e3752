#include "schema/change_validity.h"

#include "core/whole_number.h"
#include "schema/schema.h"

namespace veldrin {

namespace {

// The number of values the parameter accepts (0 = none).
std::uint64_t value_count(const SchemaParam& param) {
  if (param.bits) return param.bits->size() >= 63 ? 0 : std::uint64_t{1} << param.bits->size();
  if (param.enum_name)
    if (const auto* options = value_list(*param.enum_name)) return options->size();
  return 0;
}

}  // namespace

std::optional<std::int64_t> valid_change_value(std::string_view path, const Json& value) {
  const SchemaParam* param = param_by_path(path);
  if (!param || param->section == kNamesSection || param->section == kStatusSection) return std::nullopt;
  std::optional<std::int64_t> integer = whole_number(value);
  if (!integer || *integer < 0 || static_cast<std::uint64_t>(*integer) >= value_count(*param))
    return std::nullopt;
  return integer;
}

}  // namespace veldrin

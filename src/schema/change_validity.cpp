#include "schema/change_validity.h"

#include <cmath>
#include <limits>

#include "schema/schema.h"

namespace veldrin {

namespace {

// Whole floating-point values are accepted only below this magnitude.
constexpr double kWholeNumberLimit = 9e15;

std::optional<std::int64_t> integer_of(const Json& value) {
  if (value.is_number_unsigned()) {
    auto n = value.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(n);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    double d = value.get<double>();
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) >= kWholeNumberLimit) return std::nullopt;
    return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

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
  std::optional<std::int64_t> integer = integer_of(value);
  if (!integer || *integer < 0 || static_cast<std::uint64_t>(*integer) >= value_count(*param))
    return std::nullopt;
  return integer;
}

}  // namespace veldrin

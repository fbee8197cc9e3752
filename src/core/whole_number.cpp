#include "core/whole_number.h"

#include <cmath>
#include <limits>

namespace veldrin {
namespace {

constexpr double kExactWholeLimit = 9e15;

}  // namespace

bool is_whole(double d) { return std::isfinite(d) && std::trunc(d) == d; }

std::optional<std::int64_t> whole_number(const Json& value) {
  if (value.is_number_unsigned()) {
    auto n = value.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(n);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (!value.is_number_float()) return std::nullopt;
  double d = value.get<double>();
  if (!is_whole(d) || std::fabs(d) >= kExactWholeLimit) return std::nullopt;
  return static_cast<std::int64_t>(d);
}

}  // namespace veldrin

// The whole-number check shared by change validation and the viewers' preset
// rule: either JSON number form, within the range doubles hold exactly.
#include "core/whole_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace veldrin {
namespace {

TEST(WholeNumber, EitherNumberFormWithinExactRange) {
  const std::pair<Json, std::optional<std::int64_t>> cases[] = {
      {7, 7},
      {-3, -3},
      {2.0, 2},
      {-0.0, 0},
      {2.5, std::nullopt},
      {8999999999999999.0, 8999999999999999},
      {9e15, std::nullopt},
      {-9e15, std::nullopt},
      {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max()},
      {9223372036854775808ull, std::nullopt},  // above the signed range: never wraps round
      {18446744073709551615ull, std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},
      {std::nan(""), std::nullopt},
      {"2", std::nullopt},
      {true, std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(whole_number(value), expected) << value.dump();
  EXPECT_TRUE(is_whole(-4.0));
  EXPECT_FALSE(is_whole(0.5));
  EXPECT_FALSE(is_whole(std::numeric_limits<double>::infinity()));
}

}  // namespace
}  // namespace veldrin

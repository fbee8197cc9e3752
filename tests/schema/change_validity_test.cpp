#include <gtest/gtest.h>

#include <optional>

#include "schema/change_validity.h"

namespace veldrin {
namespace {

TEST(SchemaChangeValidity, AcceptsOnlyWritableParametersWithValuesInRange) {
  struct Case {
    const char* path;
    Json value;
    std::optional<std::int64_t> expected;
  };
  const Case cases[] = {
      {"/config/routing/IN/1-8", 0, 0},
      {"/config/routing/IN/1-8", 23, 23},          // last IN_BLOCK option
      {"/config/routing/IN/1-8", 24, std::nullopt}, // equal to the number of options
      {"/config/routing/IN/1-8", -1, std::nullopt},
      {"/config/routing/IN/1-8", 2.0, 2},           // a whole float counts as an integer
      {"/config/routing/IN/1-8", -0.0, 0},
      {"/config/routing/IN/1-8", 2.5, std::nullopt},
      {"/config/routing/IN/1-8", "2", std::nullopt},
      {"/config/routing/IN/1-8", true, std::nullopt},
      {"/config/routing/IN/1-8", nullptr, std::nullopt},
      {"/config/routing/IN/1-8", Json::array({1}), std::nullopt},
      {"/config/routing/IN/1-8", 9e15, std::nullopt},
      {"/config/routing/IN/1-8", 18446744073709551615ull, std::nullopt},
      {"/config/userrout/out/48", 208, 208},
      {"/config/userrout/out/48", 209, std::nullopt},
      {"/config/userrout/in/01", 169, std::nullopt},
      {"/-prefs/clockrate", 1, 1},
      {"/-prefs/clockrate", 2, std::nullopt},
      {"/-show/showfile/show/lrmtxdca", 65535, 65535},  // full 16-bit mask
      {"/-show/showfile/show/lrmtxdca", 65536, std::nullopt},
      {"/-show/showfile/show/console", 127, 127},       // seven bits
      {"/-show/showfile/show/console", 128, std::nullopt},
      {"/ch/01/config/name", 0, std::nullopt},          // "names" is read-only
      {"/-stat/xcardtype", 0, std::nullopt},            // "status" is read-only
      {"/no/such/path", 0, std::nullopt},
      {"/config/routing/IN/1-8/", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(valid_change_value(c.path, c.value), c.expected) << c.path << " = " << c.value.dump();
    EXPECT_EQ(is_valid_change(c.path, c.value), c.expected.has_value()) << c.path << " = " << c.value.dump();
  }
}

}  // namespace
}  // namespace veldrin

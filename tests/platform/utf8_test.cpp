#include "platform/utf8.h"

#include <gtest/gtest.h>

namespace veldrin::platform {
namespace {

TEST(Utf8, ValidityAndReplacement) {
  const std::tuple<std::string, bool, std::string> cases[] = {
      {"plain", true, "plain"},
      {"żółw", true, "żółw"},
      {"\xff", false, "\xEF\xBF\xBD"},
      {"a\xC5", false, "a\xEF\xBF\xBD"},                   // cut-off sequence
      {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xE2\x82x", false, "\xEF\xBF\xBDx"},              // maximal prefix replaced once
  };
  for (const auto& [bytes, valid, lossy] : cases) {
    EXPECT_EQ(is_valid_utf8(bytes), valid) << bytes;
    EXPECT_EQ(to_utf8_lossy(bytes), lossy) << bytes;
  }
}

TEST(Utf8, CharactersAreCountedNotBytes) {
  EXPECT_EQ(utf8_length("abc"), 3u);
  EXPECT_EQ(utf8_length("żółć"), 4u);
  EXPECT_EQ(utf8_length("😀😀"), 2u);
  EXPECT_EQ(utf8_prefix("żółćab", 3), "żół");
  EXPECT_EQ(utf8_prefix("ab", 5), "ab");
  EXPECT_EQ(utf8_prefix("😀x", 1), "😀");
}

}  // namespace
}  // namespace veldrin::platform

// Percent-decoding in both of its uses: request paths keep "+", form-encoded
// query text turns it into a blank.
#include "http/form.h"

#include <gtest/gtest.h>

namespace veldrin {
namespace {

TEST(PercentDecoding, PathAndFormModes) {
  struct Case {
    std::string in;
    std::string kept;   // PlusSign::kept
    std::string blank;  // PlusSign::blank
  };
  const std::string nul(1, '\0');
  const Case cases[] = {
      {"a+b", "a+b", "a b"},
      {"%2f%2F", "//", "//"},
      {"%41%6a%6A", "Ajj", "Ajj"},
      {"%zz%g1%1g", "%zz%g1%1g", "%zz%g1%1g"},
      {"%2", "%2", "%2"},
      {"%", "%", "%"},
      {"x%41", "xA", "xA"},
      {"%%41", "%A", "%A"},
      {"%2B+", "++", "+ "},
      {"%00", nul, nul},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percent_decode(c.in, PlusSign::kept), c.kept) << c.in;
    EXPECT_EQ(percent_decode(c.in, PlusSign::blank), c.blank) << c.in;
  }
}

TEST(PercentDecoding, QueryValueTakesTheFirstDecodedName) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"path=a%2Fb", "a/b"},
      {"x=1&path=a+b&path=c", "a b"},
      {"pa%74h=x", "x"},
      {"path", ""},
      {"path=", ""},
      {"path=a=b", "a=b"},
      {"paths=x&Path=y", std::nullopt},
      {"", std::nullopt},
      {"&&path=z", "z"},
  };
  for (const auto& [query, expected] : cases) EXPECT_EQ(query_value(query, "path"), expected) << query;
}

}  // namespace
}  // namespace veldrin

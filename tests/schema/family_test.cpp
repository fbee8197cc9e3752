#include <gtest/gtest.h>

#include "schema/family.h"

namespace veldrin {
namespace {

TEST(SchemaFamily, FirstMatchingRuleGivesTheFamily) {
  struct Case {
    const char* label;
    const char* family;
  };
  const Case cases[] = {
      {"OFF", "off"},          {"OFFSET", "other"},     {"UIN1-8", "user"},      {"UIN", "other"},
      {"UOUT1-8", "user"},     {"UOUT", "other"},         {"TB int", "monitor"},   {"TB", "other"},
      {"AN9-16", "local"},     {"AN", "local"},         {"A17-24", "aes50a"},    {"A", "other"},
      {"AES50 A", "other"},    {"B1", "aes50b"},        {"Bus", "bus"},          {"B", "other"},
      {"CARD1-8", "card"},     {"OUT1-8", "out"},       {"P16 1", "p16"},        {"AUX1-6/Mon", "aux"},
      {"AuxIn1-6/TB", "aux"},  {"Aux 3", "aux"},        {"aUx", "aux"},          {"Main L", "main"},
      {"M/C", "main"},         {"MixBus 01", "bus"},    {"MixBu", "other"},      {"Bus 16", "bus"},
      {"Matrix 1", "matrix"},  {"DirOut FX 2R", "direct"}, {"In 05", "input"},  {"In", "other"},
      {"USB L", "fx"},         {"FX 1L", "fx"},         {"Monitor", "monitor"},  {"Monitor R", "monitor"},
      {"Talkback", "monitor"}, {"Talkbac", "other"},    {"REC", "other"},        {"ON", "other"},
      {"PRE+M", "other"},      {"48 kHz", "other"},     {"", "other"},
  };
  for (const Case& c : cases) EXPECT_EQ(family_of(c.label), c.family) << '"' << c.label << '"';
}

}  // namespace
}  // namespace veldrin

#include <gtest/gtest.h>

#include <string>

#include "schema/console_tokens.h"
#include "schema/schema.h"

namespace veldrin {
namespace {

// Every option of every list: one token, without a blank, that reads back as
// the same option; a label without a blank (as earlier files wrote it) too.
TEST(ConsoleTokens, EveryOptionOfEveryListReadsBackFromItsToken) {
  for (const ValueList& list : routing_schema().value_lists) {
    SCOPED_TRACE(list.name);
    const ConsoleTokens* tokens = console_tokens(list.name);
    ASSERT_NE(tokens, nullptr);
    ASSERT_EQ(tokens->words.size(), list.options.size());
    for (std::size_t i = 0; i < list.options.size(); ++i) {
      const std::string& token = tokens->words[i];
      EXPECT_FALSE(token.empty());
      EXPECT_EQ(token.find(' '), std::string::npos) << token;
      EXPECT_EQ(token_option(*tokens, list.options, token), i) << token;
      if (!tokens->numeric && list.options[i].find(' ') == std::string::npos) {
        EXPECT_EQ(token_option(*tokens, list.options, list.options[i]), i) << list.options[i];
      }
    }
  }
  EXPECT_EQ(console_tokens("NO_SUCH_LIST"), nullptr);
}

// The console's own spellings, from its protocol documentation's enum lists.
TEST(ConsoleTokens, SpellOptionsAsTheConsoleDoes) {
  struct Case {
    const char* list;
    std::size_t index;
    const char* token;
  };
  const Case cases[] = {
      {"IN_BLOCK", 0, "AN1-8"},          {"IN_BLOCK", 23, "UIN25-32"},   {"IN_AUX", 0, "AUX1-4"},
      {"IN_AUX", 15, "UIN1-6"},          {"OUT_BLOCK8", 20, "OUT1-8"},   {"OUT_BLOCK8", 22, "P161-8"},
      {"OUT_BLOCK8", 23, "P169-16"},     {"OUT_BLOCK8", 24, "AUX1-6/Mon"}, {"OUT_BLOCK8", 25, "AuxIN1-6/TB"},
      {"OUT_BLOCK8", 26, "UOUT1-8"},     {"OUT_BLOCK8", 35, "UIN25-32"}, {"OUT_BLOCK4A", 0, "AN1-4"},
      {"OUT_BLOCK4A", 1, "AN9-12"},      {"OUT_BLOCK4A", 22, "P161-4"},  {"OUT_BLOCK4A", 23, "P169-12"},
      {"OUT_BLOCK4A", 24, "AUX/CR"},     {"OUT_BLOCK4A", 25, "AUX/TB"},  {"OUT_BLOCK4A", 31, "UOUT41-44"},
      {"OUT_BLOCK4B", 0, "AN5-8"},       {"OUT_BLOCK4B", 22, "P165-8"},  {"OUT_BLOCK4B", 23, "P1613-16"},
      {"OUT_BLOCK4B", 24, "AUX/CR"},     {"OUT_BLOCK4B", 25, "AUX/TB"},  {"OUT_BLOCK4B", 35, "UIN29-32"},
      {"OUT_SIGNAL", 76, "76"},          {"CH_SOURCE", 64, "64"},        {"USER_IN", 168, "168"},
      {"USER_OUT", 208, "208"},          {"ROUTSWITCH", 1, "PLAY"},      {"OUT_POS", 3, "<-EQ+M"},
      {"OUT_POS", 8, "POST"},            {"ONOFF", 1, "ON"},             {"CLOCKRATE", 0, "48K"},
      {"CLOCKRATE", 1, "44K1"},          {"CLOCKSRC", 0, "INT"},         {"CLOCKSRC", 3, "EXP"},
      {"SHOWCTL", 2, "SNIPPETS"},        {"PANMODE", 0, "LR+M"},         {"PANMODE", 1, "LCR"},
  };
  for (const auto& c : cases) {
    const ConsoleTokens* tokens = console_tokens(c.list);
    ASSERT_NE(tokens, nullptr) << c.list;
    EXPECT_EQ(tokens->words.at(c.index), c.token) << c.list << " " << c.index;
  }
}

TEST(ConsoleTokens, ReadsEarlierLabelsButNoOtherSpelling) {
  const ConsoleTokens& block8 = *console_tokens("OUT_BLOCK8");
  const auto& labels = *value_list("OUT_BLOCK8");
  EXPECT_EQ(token_option(block8, labels, "AuxIn1-6/TB"), 25u);  // the label earlier versions wrote
  EXPECT_EQ(token_option(block8, labels, "auxin1-6/tb"), std::nullopt);
  EXPECT_EQ(token_option(block8, labels, "P16"), std::nullopt);
  const ConsoleTokens& signal = *console_tokens("OUT_SIGNAL");
  EXPECT_EQ(token_option(signal, *value_list("OUT_SIGNAL"), "Main L"), std::nullopt);
  EXPECT_EQ(token_option(signal, *value_list("OUT_SIGNAL"), "77"), std::nullopt);
}

}  // namespace
}  // namespace veldrin

/*
 * Checks the option lists that enum parameters refer to, and the rule that splits a block of eight
 * into two halves. The first two tests read the shared schema: one fixes names, order and sizes of
 * the lists, the other the label at chosen indexes. The last calls split_half_block() directly
 * with labels of its own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schema/schema.h"
#include "schema/value_lists.h"

namespace veldrin {
namespace {

// Order matters here as well as size, since list i is compared with entry i. The size check before
// the loop keeps the subscript in range.
TEST(SchemaValueLists, SixteenListsInOrderWithTheirSizes) {
  const std::vector<std::pair<std::string, std::size_t>> expected = {
      {"IN_BLOCK", 24},  {"IN_AUX", 16},   {"OUT_BLOCK8", 36}, {"OUT_BLOCK4A", 36},
      {"OUT_BLOCK4B", 36}, {"OUT_SIGNAL", 77}, {"CH_SOURCE", 65}, {"ROUTSWITCH", 2},
      {"USER_IN", 169},  {"USER_OUT", 209}, {"OUT_POS", 9},     {"ONOFF", 2},
      {"CLOCKRATE", 2},  {"CLOCKSRC", 4},   {"SHOWCTL", 3},     {"PANMODE", 2},
  };
  const auto& lists = routing_schema().value_lists;
  ASSERT_EQ(lists.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(lists[i].name, expected[i].first);
    EXPECT_EQ(lists[i].options.size(), expected[i].second) << expected[i].first;
  }
}

// An option's index is its place in the list, so one label inserted or dropped shifts all that
// follow. The cases therefore sit mostly at the first and last label of a run.
TEST(SchemaValueLists, OptionsAtTheirConsoleIndexes) {
  struct Case {
    const char* list;
    std::size_t index;
    const char* label;
  };
  // USER_OUT goes on where USER_IN stops: index 168 is "TB ext" in both and 169 is "OUT1". The two
  // half-block lists pair up by index: entry 1 is "AN9-12" in OUT_BLOCK4A and "AN13-16" in
  // OUT_BLOCK4B, the halves of one block of eight.
  const Case cases[] = {
      {"IN_BLOCK", 0, "AN1-8"},        {"IN_BLOCK", 3, "AN25-32"},      {"IN_BLOCK", 9, "A41-48"},
      {"IN_BLOCK", 10, "B1-8"},        {"IN_BLOCK", 15, "B41-48"},      {"IN_BLOCK", 16, "CARD1-8"},
      {"IN_BLOCK", 23, "UIN25-32"},    {"IN_AUX", 0, "AUX1-4"},         {"IN_AUX", 1, "AN1-2"},
      {"IN_AUX", 6, "A1-6"},           {"IN_AUX", 15, "UIN1-6"},        {"OUT_BLOCK8", 19, "CARD25-32"},
      {"OUT_BLOCK8", 20, "OUT1-8"},    {"OUT_BLOCK8", 22, "P16 1-8"},   {"OUT_BLOCK8", 24, "AUX1-6/Mon"},
      {"OUT_BLOCK8", 25, "AuxIn1-6/TB"}, {"OUT_BLOCK8", 31, "UOUT41-48"}, {"OUT_BLOCK8", 35, "UIN25-32"},
      {"OUT_BLOCK4A", 0, "AN1-4"},     {"OUT_BLOCK4A", 1, "AN9-12"},    {"OUT_BLOCK4A", 23, "P16 9-12"},
      {"OUT_BLOCK4A", 24, "AUX1-4"},   {"OUT_BLOCK4A", 25, "AuxIn1-4"}, {"OUT_BLOCK4A", 31, "UOUT41-44"},
      {"OUT_BLOCK4A", 35, "UIN25-28"}, {"OUT_BLOCK4B", 0, "AN5-8"},     {"OUT_BLOCK4B", 1, "AN13-16"},
      {"OUT_BLOCK4B", 21, "OUT13-16"}, {"OUT_BLOCK4B", 23, "P16 13-16"}, {"OUT_BLOCK4B", 24, "AUX5-6/Mon"},
      {"OUT_BLOCK4B", 25, "AuxIn5-6/TB"}, {"OUT_BLOCK4B", 35, "UIN29-32"}, {"OUT_SIGNAL", 0, "OFF"},
      {"OUT_SIGNAL", 3, "M/C"},        {"OUT_SIGNAL", 4, "MixBus 01"},  {"OUT_SIGNAL", 19, "MixBus 16"},
      {"OUT_SIGNAL", 20, "Matrix 1"},  {"OUT_SIGNAL", 26, "DirOut Ch 01"}, {"OUT_SIGNAL", 57, "DirOut Ch 32"},
      {"OUT_SIGNAL", 58, "DirOut Aux 1"}, {"OUT_SIGNAL", 69, "DirOut FX 2R"}, {"OUT_SIGNAL", 73, "DirOut FX 4R"},
      {"OUT_SIGNAL", 74, "Monitor L"}, {"OUT_SIGNAL", 76, "Talkback"},  {"CH_SOURCE", 1, "In 01"},
      {"CH_SOURCE", 32, "In 32"},      {"CH_SOURCE", 33, "Aux 1"},      {"CH_SOURCE", 39, "USB L"},
      {"CH_SOURCE", 40, "USB R"},      {"CH_SOURCE", 41, "FX 1L"},      {"CH_SOURCE", 48, "FX 4R"},
      {"CH_SOURCE", 49, "Bus 01"},     {"CH_SOURCE", 64, "Bus 16"},     {"USER_IN", 1, "AN1"},
      {"USER_IN", 33, "A1"},           {"USER_IN", 80, "A48"},          {"USER_IN", 81, "B1"},
      {"USER_IN", 129, "CARD1"},       {"USER_IN", 161, "AuxIn1"},      {"USER_IN", 167, "TB int"},
      {"USER_IN", 168, "TB ext"},      {"USER_OUT", 168, "TB ext"},     {"USER_OUT", 169, "OUT1"},
      {"USER_OUT", 185, "P16 1"},      {"USER_OUT", 200, "P16 16"},     {"USER_OUT", 201, "AUX1"},
      {"USER_OUT", 206, "AUX6"},       {"USER_OUT", 208, "Monitor R"},  {"OUT_POS", 2, "<-EQ"},
      {"OUT_POS", 8, "POST"},          {"ROUTSWITCH", 1, "PLAY"},       {"CLOCKRATE", 1, "44.1 kHz"},
      {"CLOCKSRC", 3, "Exp. Card"},    {"SHOWCTL", 2, "Snippets"},      {"PANMODE", 1, "LCR enable"},
  };
  for (const Case& c : cases) {
    const auto* options = value_list(c.list);
    ASSERT_NE(options, nullptr) << c.list;
    // Keeps the subscript below in range; a list that is too short ends the test here.
    ASSERT_LT(c.index, options->size()) << c.list;
    EXPECT_EQ((*options)[c.index], c.label) << c.list << "[" << c.index << "]";
  }
}

// The rule looks for digits, a "-" and digits again. The first half keeps the start and ends 3
// higher, the second begins 4 higher and keeps the old end: 9-16 becomes 9-12 and 13-16, and 1-6
// becomes 1-4 and 5-6, so the second half can be shorter. A label without such a range is returned
// in both halves.
TEST(SchemaValueLists, HalfBlockRuleSplitsTheFirstDigitRange) {
  struct Case {
    const char* label;
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {"P16 9-16", "P16 9-12", "P16 13-16"},  // digits of "P16" are not followed by "-"
      {"AUX1-6/Mon", "AUX1-4", "AUX5-6/Mon"}, // the suffix stays on the second half only
      {"A41-48", "A41-44", "A45-48"},
      {"UOUT1-8", "UOUT1-4", "UOUT5-8"},
      {"Talkback", "Talkback", "Talkback"},   // no pattern: copied unchanged
      {"CH-", "CH-", "CH-"},                  // "-" without digits around it
      {"X1-", "X1-", "X1-"},                  // "-" not followed by digits
  };
  for (const Case& c : cases) {
    HalfBlocks halves = split_half_block(c.label);
    EXPECT_EQ(halves.first, c.first) << c.label;
    EXPECT_EQ(halves.second, c.second) << c.label;
  }
}

}  // namespace
}  // namespace veldrin

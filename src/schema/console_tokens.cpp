#include "schema/console_tokens.h"

#include <map>

#include "schema/schema.h"
#include "schema/value_lists.h"

namespace veldrin {
namespace {

// The console's block names run the P16 prefix into the numbers
// ("P161-8" for the panel's "P16 1-8").
std::string without_blanks(std::string_view label) {
  std::string word;
  for (char c : label) {
    if (c != ' ') word += c;
  }
  return word;
}

// Options the console spells other than by the label without its blanks.
const std::map<std::string_view, std::map<std::string_view, std::string_view>>& spelled_apart() {
  static const std::map<std::string_view, std::map<std::string_view, std::string_view>> table = {
      {kOutBlock8List, {{"AuxIn1-6/TB", "AuxIN1-6/TB"}}},
      // The four-channel XLR blocks carry the monitor and talkback feeds as a
      // whole, whichever half they stand in.
      {kOutBlock4AList, {{"AUX1-4", "AUX/CR"}, {"AuxIn1-4", "AUX/TB"}}},
      {kOutBlock4BList, {{"AUX5-6/Mon", "AUX/CR"}, {"AuxIn5-6/TB", "AUX/TB"}}},
      {kClockRateList, {{"48 kHz", "48K"}, {"44.1 kHz", "44K1"}}},
      {kClockSrcList, {{"Internal", "INT"}, {"AES50 A", "AESA"}, {"AES50 B", "AESB"}, {"Exp. Card", "EXP"}}},
      {kShowCtlList, {{"Cues", "CUES"}, {"Scenes", "SCENES"}, {"Snippets", "SNIPPETS"}}},
      {kPanModeList, {{"LR + Mono", "LR+M"}, {"LCR enable", "LCR"}}},
  };
  return table;
}

bool written_as_number(std::string_view list) {
  return list == kOutSignalList || list == kChSourceList || list == kUserInList || list == kUserOutList;
}

ConsoleTokens tokens_of(const ValueList& list) {
  ConsoleTokens tokens{written_as_number(list.name), {}};
  const auto& apart = spelled_apart();
  const auto own = apart.find(list.name);
  for (std::size_t i = 0; i < list.options.size(); ++i) {
    const std::string& label = list.options[i];
    if (tokens.numeric) {
      tokens.words.push_back(std::to_string(i));
    } else if (own != apart.end() && own->second.contains(label)) {
      tokens.words.emplace_back(own->second.at(label));
    } else {
      tokens.words.push_back(without_blanks(label));
    }
  }
  return tokens;
}

}  // namespace

const ConsoleTokens* console_tokens(std::string_view list) {
  static const std::vector<ConsoleTokens> all = [] {
    std::vector<ConsoleTokens> built;
    for (const ValueList& value_list : routing_schema().value_lists) built.push_back(tokens_of(value_list));
    return built;
  }();
  const auto& index = routing_schema().list_index;
  auto found = index.find(list);
  return found == index.end() ? nullptr : &all[found->second];
}

std::optional<std::size_t> token_option(const ConsoleTokens& tokens, const std::vector<std::string>& labels,
                                        std::string_view word) {
  for (std::size_t i = 0; i < tokens.words.size(); ++i) {
    if (tokens.words[i] == word) return i;
  }
  if (tokens.numeric) return std::nullopt;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (labels[i] == word) return i;
  }
  return std::nullopt;
}

}  // namespace veldrin

#pragma once
// How the console spells the options of each value list in its text forms:
// scene and preset files and the replies to "/node". Most tokens are the
// panel's labels; the output-block lists, the clock, show-control and
// panning lists have spellings of their own, and the lists the console
// writes as integers (output signals, channel sources, user patches) spell
// an option as its index. No token holds a blank.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veldrin {

struct ConsoleTokens {
  bool numeric = false;            // the option is written as its index
  std::vector<std::string> words;  // one per option (the index as text when numeric)
};

// The tokens of the named value list, or nullptr for an unknown list.
const ConsoleTokens* console_tokens(std::string_view list);

// The option the word stands for: the console's token or, for a list written
// as words, a panel label without a blank (as earlier files carry them).
std::optional<std::size_t> token_option(const ConsoleTokens& tokens, const std::vector<std::string>& labels,
                                        std::string_view word);

}  // namespace veldrin

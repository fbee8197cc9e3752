#pragma once
// Numbered label runs used by the schema tables: "In 01".."In 32", "A1".."A48".
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace veldrin {

namespace label_parts {
inline void append(std::string& out, std::string_view text) { out += text; }
inline void append(std::string& out, char c) { out += c; }
inline void append(std::string& out, int n) { out += std::to_string(n); }
inline void append(std::string& out, unsigned n) { out += std::to_string(n); }
}  // namespace label_parts

// The parts (texts, characters, numbers) written one after the other.
template <class... Parts>
std::string concat_text(const Parts&... parts) {
  std::string out;
  (label_parts::append(out, parts), ...);
  return out;
}

// n with at least two digits: "01", "16".
inline std::string two_digits(int n) { return n < 10 && n >= 0 ? concat_text('0', n) : std::to_string(n); }

// prefix + n + suffix for n = first..last; n has two digits when padded.
std::vector<std::string> label_run(std::string_view prefix, int first, int last, bool padded = false,
                                   std::string_view suffix = {});

// The parts one after the other.
std::vector<std::string> concat_labels(std::initializer_list<std::vector<std::string>> parts);

}  // namespace veldrin

#include "scene_file/scene_line.h"

#include <charconv>

#include "scene_file/quoted_name.h"

namespace veldrin {
namespace {

constexpr std::size_t kMaxNumberDigits = 6;

using SlotRead = std::expected<Json, std::string_view>;

std::string_view word_at(std::string_view text, std::size_t pos) {
  auto end = text.find(' ', pos);
  return text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
}

std::optional<int> whole_number(std::string_view word) {
  if (word.empty() || word.size() > kMaxNumberDigits) return std::nullopt;
  int n = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), n);
  if (ec != std::errc() || end != word.data() + word.size() || word[0] == '-' || word[0] == '+') return std::nullopt;
  return n;
}

SlotRead read_label(const NodeSlot& slot, std::string_view text, std::size_t& pos) {
  std::string_view word = word_at(text, pos);
  if (auto option = token_option(*slot.tokens, *slot.options, word)) {
    pos += word.size();
    return Json(*option);
  }
  std::size_t best = 0, best_size = 0;
  bool found = false;
  const auto& options = *slot.options;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const std::string& label = options[i];
    if (label.empty() || label.size() <= best_size) continue;
    if (text.substr(pos, label.size()) != label) continue;
    std::size_t after = pos + label.size();
    if (after < text.size() && text[after] != ' ') continue;
    best = i;
    best_size = label.size();
    found = true;
  }
  if (!found) return std::unexpected(kBadValue);
  pos += best_size;
  return Json(best);
}

SlotRead read_word(const NodeSlot& slot, std::string_view text, std::size_t& pos) {
  std::string_view word = word_at(text, pos);
  if (word.empty()) return std::unexpected(kValueCount);
  if (word.find('"') != std::string_view::npos) return std::unexpected(kBadQuotes);
  for (char c : word) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::unexpected(kBadValue);
  }
  pos += word.size();
  switch (slot.kind) {
    case SlotKind::number: {
      auto n = whole_number(word);
      if (!n || static_cast<std::size_t>(*n) >= slot.options->size()) return std::unexpected(kBadValue);
      return Json(*n);
    }
    case SlotKind::icon:
      if (!whole_number(word)) return std::unexpected(kBadValue);
      return Json(std::string(word));
    case SlotKind::polarity:
      if (word != "OFF" && word != "ON") return std::unexpected(kBadValue);
      return Json(std::string(word));
    default:
      return Json(std::string(word));
  }
}

SlotRead read_slot(const NodeSlot& slot, std::string_view text, std::size_t& pos) {
  if (slot.kind == SlotKind::name || slot.kind == SlotKind::extra_name) {
    auto name = read_quoted_name(text, pos);
    if (!name) return std::unexpected(kBadQuotes);
    if (pos < text.size() && text[pos] != ' ') return std::unexpected(kBadQuotes);
    return Json(std::move(*name));
  }
  if (slot.kind == SlotKind::label) return read_label(slot, text, pos);
  return read_word(slot, text, pos);
}

std::string slot_text(const NodeSlot& slot, const Json& value) {
  switch (slot.kind) {
    case SlotKind::label: return slot.tokens->words[value.get<std::size_t>()];
    case SlotKind::number: return std::to_string(value.get<std::size_t>());
    case SlotKind::name:
    case SlotKind::extra_name: return quote_name(value.get<std::string>());
    default: return value.get<std::string>();
  }
}

// A value after the node's slots: a word, or a name with its quotes.
SlotRead read_trailing(std::string_view text, std::size_t& pos) {
  std::size_t start = pos;
  if (text[pos] == '"') {
    if (!read_quoted_name(text, pos)) return std::unexpected(kBadQuotes);
  } else {
    pos += word_at(text, pos).size();
  }
  std::string_view value = text.substr(start, pos - start);
  if (pos < text.size() && text[pos] != ' ') return std::unexpected(kBadQuotes);
  if (!is_trailing_value(value)) return std::unexpected(value.empty() ? kValueCount : kBadValue);
  return Json(std::string(value));
}

}  // namespace

std::expected<std::vector<Json>, std::string_view> read_node_values(const SceneNode& node, std::string_view text) {
  std::vector<Json> values;
  std::size_t pos = 0;
  for (std::size_t i = 0; i == 0 || pos < text.size(); ++i) {
    if (i > 0) {
      ++pos;  // the single space after the previous value
      if (pos >= text.size()) return std::unexpected(kValueCount);
    }
    if (pos >= text.size()) return std::unexpected(kValueCount);
    auto value = i < node.slots.size() ? read_slot(node.slots[i], text, pos) : read_trailing(text, pos);
    if (!value) return std::unexpected(value.error());
    values.push_back(std::move(*value));
  }
  if (values.size() < node.required()) return std::unexpected(kValueCount);
  return values;
}

bool slot_value_fits(const NodeSlot& slot, const Json& value) {
  switch (slot.kind) {
    case SlotKind::label:
    case SlotKind::number:
      return value.is_number_integer() && value.get<std::int64_t>() >= 0 &&
             static_cast<std::size_t>(value.get<std::int64_t>()) < slot.options->size();
    case SlotKind::name:
    case SlotKind::extra_name: return value.is_string();
    default: {
      if (!value.is_string()) return false;
      const auto& word = value.get_ref<const std::string&>();
      std::size_t pos = 0;
      auto read = read_word(slot, word, pos);
      return read && pos == word.size() && word.find(' ') == std::string::npos;
    }
  }
}

std::string write_node_line(const SceneNode& node, const std::vector<Json>& values) {
  std::string line = node.node;
  for (std::size_t i = 0; i < values.size(); ++i) {
    line += ' ';
    line += i < node.slots.size() ? slot_text(node.slots[i], values[i]) : values[i].get<std::string>();
  }
  return line;
}

}  // namespace veldrin

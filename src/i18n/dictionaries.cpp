#include "i18n/dictionaries.h"

#include <map>
#include <mutex>

#include "assets/embedded_files.h"

namespace veldrin {

const std::vector<LanguageRow>& language_table() {
  static const std::vector<LanguageRow> rows = {{"en", "locales/en.js"}, {"pl", "locales/pl.js"}};
  return rows;
}

std::optional<Json> parse_dictionary(std::string_view text) {
  auto call = text.find("I18N.register(");
  if (call == std::string_view::npos) return std::nullopt;
  auto open = text.find('{', call);
  auto close = text.rfind('}');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  Json value = Json::parse(text.substr(open, close - open + 1), nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

const Json& dictionary(std::string_view code) {
  static const std::map<std::string, Json, std::less<>> parsed = [] {
    std::map<std::string, Json, std::less<>> out;
    for (const auto& row : language_table()) {
      const EmbeddedFile* file = find_embedded_file(row.file_name);
      auto dict = file ? parse_dictionary(file->bytes) : std::nullopt;
      out.emplace(std::string(row.code), dict ? std::move(*dict) : Json::object());
    }
    return out;
  }();
  static const Json empty = Json::object();
  auto it = parsed.find(code);
  return it == parsed.end() ? empty : it->second;
}

}  // namespace veldrin

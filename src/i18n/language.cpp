#include "i18n/language.h"

#include "i18n/dictionaries.h"
#include "platform/environment.h"

namespace veldrin {

std::optional<std::string_view> match_language(std::string_view name) {
  const std::string_view blanks = " \t\r\n\v\f";
  auto first = name.find_first_not_of(blanks);
  if (first == std::string_view::npos) return std::nullopt;
  name = name.substr(first, name.find_last_not_of(blanks) - first + 1);
  name = name.substr(0, name.find_first_of("_-.@"));
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const auto& row : language_table()) {
    if (row.code == lower) return row.code;
  }
  return std::nullopt;
}

std::string_view choose_language(const EnvReader& env, const std::optional<std::string>& system_locale) {
  for (const char* var : {"VELDRIN_LANG", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    auto value = env(var);
    if (!value || value->empty() || *value == "C" || *value == "POSIX") continue;
    return match_language(*value).value_or("en");
  }
  if (system_locale && !system_locale->empty()) return match_language(*system_locale).value_or("en");
  return "en";
}

std::string_view current_language() {
  static const std::string_view chosen = choose_language(platform::get_env, platform::user_locale_name());
  return chosen;
}

}  // namespace veldrin

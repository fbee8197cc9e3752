#pragma once
// The dictionaries: one browser script per language, whose JSON object the
// server also reads for its own texts (terminal, tray, error page, API errors).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace veldrin {

struct LanguageRow {
  std::string_view code;       // "en", "pl"
  std::string_view file_name;  // embedded file, e.g. "locales/en.js"
};

// The built-in languages in matching order.
const std::vector<LanguageRow>& language_table();

// Takes the JSON object out of a dictionary script: from the first "{" after
// "I18N.register(" to the last "}" of the text. Nothing when malformed.
std::optional<Json> parse_dictionary(std::string_view file_text);

// The parsed dictionary of a language; an empty object for an unknown code or
// a malformed file. Parsed once per process.
const Json& dictionary(std::string_view code);

}  // namespace veldrin

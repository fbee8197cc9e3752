#pragma once
// The language of the terminal, the tray menu and the desktop error page.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace veldrin {

// Reads an environment variable: nothing when unset or not valid UTF-8.
using EnvReader = std::function<std::optional<std::string>(const char* name)>;

// Trims, cuts at the first "_", "-", "." or "@", lowercases ASCII and matches
// the language table. Nothing when no language matches.
std::optional<std::string_view> match_language(std::string_view locale_name);

// VELDRIN_LANG, LC_ALL, LC_MESSAGES, LANG in order (empty, "C" and "POSIX"
// skipped); the first usable one decides alone. When none is usable, the
// system locale name decides. English otherwise.
std::string_view choose_language(const EnvReader& env, const std::optional<std::string>& system_locale);

// Chosen once per process from the real environment.
std::string_view current_language();

}  // namespace veldrin

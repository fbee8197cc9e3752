#pragma once
// Environment variables, the user's folders and the executable's own path.
#include <filesystem>
#include <optional>
#include <string>

namespace veldrin::platform {

// The variable's value; nothing when it is unset or not valid UTF-8.
std::optional<std::string> get_env(const char* name);

// The user's locale name from the operating system. Linux has no source
// beyond the environment variables, so this gives nothing there.
std::optional<std::string> user_locale_name();

// The per-user application-data folder ($XDG_DATA_HOME, else ~/.local/share);
// nothing when no home can be found.
std::optional<std::filesystem::path> user_data_folder();

// The running executable's path; nothing when it cannot be determined.
std::optional<std::filesystem::path> executable_path();

}  // namespace veldrin::platform

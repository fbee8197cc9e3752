#pragma once
// Launch options from the environment and the command line.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "i18n/language.h"

namespace veldrin {

struct LaunchOptions {
  std::string host = "0.0.0.0";
  std::uint16_t port = 8032;
  std::optional<std::filesystem::path> data_dir;
  bool headless = false;
  bool set_password = false;
};

// The process ends here: text (already translated, without the final line
// break) goes to standard error, or standard output when to_stdout, then exit
// with code.
struct CliExit {
  int code = 0;
  std::string text;
  bool to_stdout = false;
};

// "veldrin" and the version the build carries, for --version.
std::string version_text();

// A port in decimal with an optional leading "+"; 0 is accepted.
std::optional<std::uint16_t> parse_port(std::string_view text);

// HOST and PORT, then the arguments (args[0], the program path, is skipped).
std::variant<LaunchOptions, CliExit> parse_launch_options(const std::vector<std::string>& args, const EnvReader& env);

// --data-dir, then DATA_DIR, then a "data" folder beside the executable, then
// the user's application-data folder joined with "Veldrin", then "data".
std::filesystem::path resolve_data_dir(const std::optional<std::filesystem::path>& option, const EnvReader& env,
                                       const std::optional<std::filesystem::path>& executable,
                                       const std::optional<std::filesystem::path>& user_data_folder);

}  // namespace veldrin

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
  // HTTPS: on with --tls or TLS=1, or with a certificate and key of the
  // user's own (--tls-cert/--tls-key, TLS_CERT/TLS_KEY), which go together.
  bool tls = false;
  std::optional<std::filesystem::path> tls_cert, tls_key;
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

// HOST, PORT, TLS, TLS_CERT and TLS_KEY, then the arguments (args[0], the program path, is skipped).
std::variant<LaunchOptions, CliExit> parse_launch_options(const std::vector<std::string>& args, const EnvReader& env);

// --data-dir, then DATA_DIR, then a "data" folder beside the executable, then
// the user's application-data folder joined with "Veldrin", then "data".
std::filesystem::path resolve_data_dir(const std::optional<std::filesystem::path>& option, const EnvReader& env,
                                       const std::optional<std::filesystem::path>& executable,
                                       const std::optional<std::filesystem::path>& user_data_folder);

}  // namespace veldrin

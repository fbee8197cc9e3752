#include "cli.h"

#include "http/text.h"
#include "i18n/translate.h"

namespace veldrin {

std::string version_text() { return std::string("veldrin ") + VELDRIN_VERSION; }

std::optional<std::uint16_t> parse_port(std::string_view text) {
  auto value = parse_unsigned(text, 65535);
  if (!value) return std::nullopt;
  return static_cast<std::uint16_t>(*value);
}

std::variant<LaunchOptions, CliExit> parse_launch_options(const std::vector<std::string>& args, const EnvReader& env) {
  LaunchOptions options;
  if (auto host = env("HOST")) options.host = *host;
  if (auto port_text = env("PORT")) {
    if (auto port = parse_port(*port_text)) options.port = *port;
  }
  if (env("TLS") == "1") options.tls = true;
  if (auto cert = env("TLS_CERT"); cert && !cert->empty()) options.tls_cert = std::filesystem::path(*cert);
  if (auto key = env("TLS_KEY"); key && !key->empty()) options.tls_key = std::filesystem::path(*key);
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") return CliExit{0, translate("cli.help")};
    if (arg == "--version") return CliExit{0, version_text(), true};
    if (arg == "--headless") {
      options.headless = true;
      continue;
    }
    if (arg == "--set-password") {
      options.set_password = true;
      continue;
    }
    if (arg == "--tls") {
      options.tls = true;
      continue;
    }
    if (arg == "--port" || arg == "--host" || arg == "--data-dir" || arg == "--tls-cert" || arg == "--tls-key") {
      if (i + 1 == args.size()) return CliExit{2, translate("cli.missingValue", {{"name", arg}})};
      const std::string& value = args[++i];
      if (arg == "--host") {
        options.host = value;
      } else if (arg == "--data-dir") {
        options.data_dir = std::filesystem::path(value);
      } else if (arg == "--tls-cert") {
        options.tls_cert = std::filesystem::path(value);
      } else if (arg == "--tls-key") {
        options.tls_key = std::filesystem::path(value);
      } else if (auto port = parse_port(value)) {
        options.port = *port;
      } else {
        return CliExit{2, translate("err.bad_port")};
      }
      continue;
    }
    if (arg.size() >= 5 && arg.starts_with("-psn_")) continue;
    return CliExit{2, translate("cli.unknownOption", {{"opt", arg}}) + "\n\n" + translate("cli.help")};
  }
  if (options.tls_cert.has_value() != options.tls_key.has_value()) return CliExit{2, translate("cli.tlsPair")};
  if (options.tls_cert) options.tls = true;
  return options;
}

std::filesystem::path resolve_data_dir(const std::optional<std::filesystem::path>& option, const EnvReader& env,
                                       const std::optional<std::filesystem::path>& executable,
                                       const std::optional<std::filesystem::path>& user_data_folder) {
  if (option) return *option;
  if (auto dir = env("DATA_DIR")) return std::filesystem::path(*dir);
  if (executable) {
    auto beside = executable->parent_path() / "data";
    std::error_code ec;
    if (std::filesystem::is_directory(beside, ec)) return beside;
  }
  if (user_data_folder) return *user_data_folder / "Veldrin";
  return "data";
}

}  // namespace veldrin

#include "cli.h"

#include <gtest/gtest.h>
#include <map>
#include <regex>

#include "i18n/translate.h"
#include "support/temp_dir.h"

namespace veldrin {
namespace {

EnvReader env_of(std::map<std::string, std::string> vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

std::variant<LaunchOptions, CliExit> parse(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
  args.insert(args.begin(), "veldrin");
  return parse_launch_options(args, env_of(std::move(env)));
}

TEST(LaunchOptions, EnvironmentThenArguments) {
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string host;
    std::uint16_t port;
  };
  const Case cases[] = {
      {{}, {}, "0.0.0.0", 8032},
      {{}, {{"PORT", "abc"}}, "0.0.0.0", 8032},
      {{}, {{"PORT", "70000"}}, "0.0.0.0", 8032},
      {{}, {{"PORT", ""}}, "0.0.0.0", 8032},
      {{}, {{"PORT", "+9000"}}, "0.0.0.0", 9000},
      {{}, {{"PORT", "0"}}, "0.0.0.0", 0},
      {{"--port", "9100"}, {{"PORT", "9000"}}, "0.0.0.0", 9100},
      {{}, {{"HOST", "127.0.0.1"}}, "127.0.0.1", 8032},
      {{"--host", "::1", "--host", "localhost"}, {{"HOST", "x"}}, "localhost", 8032},
      {{"-psn_0_1234", "--port", "65535"}, {}, "0.0.0.0", 65535},
  };
  for (const auto& c : cases) {
    auto r = parse(c.args, c.env);
    ASSERT_TRUE(std::holds_alternative<LaunchOptions>(r));
    EXPECT_EQ(std::get<LaunchOptions>(r).host, c.host);
    EXPECT_EQ(std::get<LaunchOptions>(r).port, c.port);
  }
  auto flags = std::get<LaunchOptions>(parse({"--set-password", "--headless", "--data-dir", "d"}));
  EXPECT_TRUE(flags.set_password);
  EXPECT_TRUE(flags.headless);
  EXPECT_EQ(flags.data_dir, std::filesystem::path("d"));
}

TEST(LaunchOptions, TlsFromEnvironmentAndArguments) {
  using Path = std::optional<std::filesystem::path>;
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    bool tls;
    Path cert, key;
  };
  const Case cases[] = {
      {{}, {}, false, {}, {}},
      {{}, {{"TLS", "1"}}, true, {}, {}},
      {{}, {{"TLS", "0"}}, false, {}, {}},
      {{}, {{"TLS", "yes"}}, false, {}, {}},
      {{"--tls"}, {}, true, {}, {}},
      {{}, {{"TLS_CERT", "c.pem"}, {"TLS_KEY", "k.pem"}}, true, "c.pem", "k.pem"},
      {{"--tls-cert", "a.pem", "--tls-key", "b.pem"}, {{"TLS_CERT", "c.pem"}, {"TLS_KEY", "k.pem"}}, true, "a.pem",
       "b.pem"},
  };
  for (const auto& c : cases) {
    auto r = parse(c.args, c.env);
    ASSERT_TRUE(std::holds_alternative<LaunchOptions>(r));
    const auto& options = std::get<LaunchOptions>(r);
    EXPECT_EQ(options.tls, c.tls);
    EXPECT_EQ(options.tls_cert, c.cert);
    EXPECT_EQ(options.tls_key, c.key);
  }
}

TEST(LaunchOptions, ExitsWithMessages) {
  const std::string help = translate("cli.help");
  ASSERT_TRUE(help.starts_with("Veldrin – routing panel for Behringer X32 mixers\n\n"));
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string text;
  };
  const Case cases[] = {
      {{"--help", "--bogus"}, 0, help},
      {{"-h"}, 0, help},
      {{"--bogus", "--help"}, 2, "Unknown option: --bogus\n\n" + help},
      {{"--port=9000"}, 2, "Unknown option: --port=9000\n\n" + help},
      {{""}, 2, "Unknown option: \n\n" + help},
      {{"-psn"}, 2, "Unknown option: -psn\n\n" + help},
      {{"--data-dir"}, 2, "Missing value for --data-dir"},
      {{"--headless", "--port"}, 2, "Missing value for --port"},
      {{"--port", "abc"}, 2, "Invalid port."},
      {{"--port", "70000"}, 2, "Invalid port."},
      {{"--port", "-1"}, 2, "Invalid port."},
      {{"--tls-key"}, 2, "Missing value for --tls-key"},
      {{"--tls", "--tls-cert", "c.pem"}, 2, "--tls-cert and --tls-key must be given together."},
      {{"--tls-key", "k.pem"}, 2, "--tls-cert and --tls-key must be given together."},
  };
  for (const auto& c : cases) {
    auto r = parse(c.args);
    ASSERT_TRUE(std::holds_alternative<CliExit>(r)) << c.text;
    EXPECT_EQ(std::get<CliExit>(r).code, c.code) << c.text;
    EXPECT_EQ(std::get<CliExit>(r).text, c.text);
    EXPECT_FALSE(std::get<CliExit>(r).to_stdout) << c.text;
  }
}

TEST(LaunchOptions, VersionGoesToStandardOutput) {
  EXPECT_EQ(version_text(), std::string("veldrin ") + VELDRIN_VERSION);
  EXPECT_TRUE(std::regex_match(version_text(), std::regex(R"(veldrin [0-9]+\.[0-9]+\.[0-9]+)"))) << version_text();
  for (const auto& args : {std::vector<std::string>{"--version"}, {"--headless", "--version", "--bogus"}}) {
    auto r = parse(args);
    ASSERT_TRUE(std::holds_alternative<CliExit>(r));
    EXPECT_EQ(std::get<CliExit>(r).code, 0);
    EXPECT_EQ(std::get<CliExit>(r).text, version_text());
    EXPECT_TRUE(std::get<CliExit>(r).to_stdout);
  }
  auto unknown_first = parse({"--bogus", "--version"});
  ASSERT_TRUE(std::holds_alternative<CliExit>(unknown_first));
  EXPECT_EQ(std::get<CliExit>(unknown_first).code, 2);
}

TEST(DataDir, FirstMatchWins) {
  test::TempDir dir;
  auto exe = dir.path() / "bin" / "veldrin";
  std::filesystem::create_directories(exe.parent_path());
  auto none = env_of({});
  auto with_env = env_of({{"DATA_DIR", "/from/env"}});
  EXPECT_EQ(resolve_data_dir(std::filesystem::path("opt"), with_env, exe, "/home/u/.local/share"), "opt");
  EXPECT_EQ(resolve_data_dir(std::nullopt, with_env, exe, "/home/u/.local/share"), "/from/env");
  EXPECT_EQ(resolve_data_dir(std::nullopt, none, exe, "/home/u/.local/share"), "/home/u/.local/share/Veldrin");
  std::filesystem::create_directory(exe.parent_path() / "data");
  EXPECT_EQ(resolve_data_dir(std::nullopt, none, exe, "/home/u/.local/share"), exe.parent_path() / "data");
  EXPECT_EQ(resolve_data_dir(std::nullopt, with_env, exe, "/home/u/.local/share"), "/from/env");
  EXPECT_EQ(resolve_data_dir(std::nullopt, none, std::nullopt, std::nullopt), "data");
}

}  // namespace
}  // namespace veldrin

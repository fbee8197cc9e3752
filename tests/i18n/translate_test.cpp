#include "i18n/translate.h"

#include <gtest/gtest.h>
#include <map>

#include "i18n/dictionaries.h"
#include "i18n/language.h"

namespace veldrin {
namespace {

TEST(Placeholders, FillOnlyWellFormedKnownNames) {
  Json params = {{"x", "a"}, {"n", 3}, {"b", true}, {"o", Json::object({{"k", 1}})}, {"a b", "no"}};
  const std::pair<const char*, const char*> cases[] = {
      {"{x}-{n}-{b}", "a-3-true"},
      {"{{x}}", "{a}"},
      {"{}", "{}"},
      {"{a b}", "{a b}"},
      {"{missing}", "{missing}"},
      {"open { only", "open { only"},
      {"{x", "{x"},
      {"{o}", "{\"k\":1}"},
      {"ż{x}ż", "żaż"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(fill_placeholders(in, params), out) << in;
}

TEST(Translate, LooksUpWithFallbacks) {
  EXPECT_EQ(error_message("en", "too_many_attempts", {{"s", 30}}), "Too many attempts. Try again in 30 s.");
  EXPECT_EQ(translate_in("en", "cli.running"), "Veldrin is running: {url}");
  EXPECT_EQ(translate_in("pl", "apply.ok", {{"n", 1}, {"x", "FOH"}}), "Zapisano 1 zmiany na „FOH”.");
  EXPECT_EQ(translate_in("pl", "err.port_busy", {{"port", 8032}}),
            "Port 8032 jest zajęty (czy Veldrin albo inny program już działa?).");
  EXPECT_EQ(translate_in("xx", "err.bad_port"), "Invalid port.");
  EXPECT_EQ(translate_in("en", "err.some_code"), "err.some_code");
  EXPECT_EQ(translate_in("en", "lbl"), "lbl");
}

TEST(Language, ChoiceFromEnvironment) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    Env env;
    std::optional<std::string> system;
    const char* lang;
  };
  const Case cases[] = {
      {{{"LC_ALL", "C"}, {"LANG", "pl_PL.UTF-8"}}, std::nullopt, "pl"},
      {{{"VELDRIN_LANG", ""}, {"LC_ALL", "POSIX"}}, "pl-PL", "pl"},
      {{{"VELDRIN_LANG", "EN"}, {"LANG", "pl_PL"}}, std::nullopt, "en"},
      {{{"VELDRIN_LANG", "xx"}, {"LANG", "pl_PL"}}, std::nullopt, "en"},
      {{{"VELDRIN_LANG", "de"}, {"LANG", "pl_PL"}}, "pl", "en"},
      {{{"LC_MESSAGES", " PL "}}, std::nullopt, "pl"},
      {{{"LANG", "pl@euro"}}, std::nullopt, "pl"},
      {{{"LANG", "c"}}, "pl", "en"},
      {{}, std::nullopt, "en"},
      {{}, "Polish", "en"},
  };
  for (const auto& c : cases) {
    EnvReader env = [&c](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(choose_language(env, c.system), c.lang);
  }
  EXPECT_EQ(match_language(" "), std::nullopt);
  EXPECT_EQ(match_language("en_GB"), "en");
}

TEST(Dictionaries, ParseOnlyTheRegisteredObject) {
  EXPECT_EQ(parse_dictionary("/* c */\r\nI18N.register('en', {\"a\": \"b\"});\r\n").value(), Json({{"a", "b"}}));
  EXPECT_FALSE(parse_dictionary("I18N.register ('en', {\"a\": 1});"));
  EXPECT_FALSE(parse_dictionary("I18N.register('en', [1]);"));
  EXPECT_FALSE(parse_dictionary("I18N.register('en', {\"a\": 1,});"));
  EXPECT_FALSE(parse_dictionary("} I18N.register('en', {"));
}

}  // namespace
}  // namespace veldrin

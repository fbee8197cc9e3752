// Checks the shipped dictionary files as the server reads them: both languages
// carry the same keys, plural messages have their language's forms, Polish
// texts keep the English placeholders, and every key the C++ code asks for is
// present.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/json.h"
#include "i18n/dictionaries.h"

namespace veldrin {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string locale_file(const std::string& code) {
  return slurp(fs::path(VELDRIN_SOURCE_DIR) / "public" / "locales" / (code + ".js"));
}

const std::set<std::string> kPluralKeys = {
    "apply.failed",   "apply.ok", "mixer.missing",  "pending.bar",        "preset.imported",
    "preset.nMixers", "preset.nParams", "pv.multi", "restore.loaded",     "restore.loadedMany",
    "review.apply",   "slot.nPending",  "slot.sharedWarn", "panel.pendingRestored"};

const std::set<std::string> kMarkupKeys = {"cfg.msText", "cfg.ssText", "login.rc1Text", "user.hint",
                                           "errpage.hint", "errpage.hintDataDir"};

const std::set<std::string> kPlaceholders = {"x",   "n",   "k",    "e",   "m",  "name", "v",    "s",
                                             "label", "url", "ip",  "nb",   "mode", "dir", "list", "port",
                                             "ch",  "r",   "card", "t",   "src", "cur", "g",    "b",
                                             "blk", "path", "opt", "addr", "min", "max", "fp",
                                             "model", "p", "was", "now", "note"};

std::set<std::string> placeholders_in(const std::string& text) {
  static const std::regex placeholder(R"(\{([A-Za-z0-9_]+)\})");
  std::set<std::string> names;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder); it != std::sregex_iterator(); ++it)
    names.insert((*it)[1].str());
  return names;
}

// The placeholders of a message; for a plural message, of all its forms.
std::set<std::string> placeholders_of(const Json& message) {
  if (message.is_string()) return placeholders_in(message.get<std::string>());
  std::set<std::string> names;
  for (const auto& [form, text] : message.items()) names.merge(placeholders_in(text.get<std::string>()));
  return names;
}

std::vector<std::string> keys_of(const Json& dict) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : dict.items()) keys.push_back(key);
  return keys;
}

class DictionaryFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    en_text_ = new std::string(locale_file("en"));
    pl_text_ = new std::string(locale_file("pl"));
    auto en = parse_dictionary(*en_text_);
    auto pl = parse_dictionary(*pl_text_);
    en_ = new Json(en ? *en : Json());
    pl_ = new Json(pl ? *pl : Json());
  }
  static void TearDownTestSuite() {
    delete en_text_;
    delete pl_text_;
    delete en_;
    delete pl_;
  }
  static const Json& en() { return *en_; }
  static const Json& pl() { return *pl_; }

  static inline std::string* en_text_ = nullptr;
  static inline std::string* pl_text_ = nullptr;
  static inline Json* en_ = nullptr;
  static inline Json* pl_ = nullptr;
};

TEST_F(DictionaryFiles, ParseAsObjectsRegisteredUnderTheirOwnCode) {
  ASSERT_TRUE(en().is_object());
  ASSERT_TRUE(pl().is_object());
  // The first registration call is the real one (the leading comment must not
  // contain it), and it names the file's language.
  EXPECT_EQ(en_text_->substr(en_text_->find("I18N.register("), 21), "I18N.register('en', {");
  EXPECT_EQ(pl_text_->substr(pl_text_->find("I18N.register("), 21), "I18N.register('pl', {");
  EXPECT_TRUE(en_text_->starts_with("/*"));
  EXPECT_TRUE(pl_text_->starts_with("/*"));
}

TEST_F(DictionaryFiles, UseCrlfLineEndsOnly) {
  for (const std::string* text : {en_text_, pl_text_}) {
    size_t crlf = 0;
    for (size_t i = 0; i < text->size(); ++i) {
      if ((*text)[i] == '\n') {
        ASSERT_TRUE(i > 0 && (*text)[i - 1] == '\r') << "bare LF at byte " << i;
        ++crlf;
      } else if ((*text)[i] == '\r') {
        ASSERT_TRUE(i + 1 < text->size() && (*text)[i + 1] == '\n') << "bare CR at byte " << i;
      }
    }
    EXPECT_GT(crlf, 400u);  // one member per line
  }
}

TEST_F(DictionaryFiles, HaveTheSameKeysInTheSameOrder) {
  ASSERT_TRUE(en().is_object() && pl().is_object());
  EXPECT_EQ(en().size(), 561u);
  EXPECT_EQ(keys_of(en()), keys_of(pl()));

  // Browser keys alphabetically, then the server's own areas, the label map last.
  auto keys = keys_of(en());
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.back(), "lbl");
  auto first_server = std::find_if(keys.begin(), keys.end(), [](const std::string& k) { return k.starts_with("cli."); });
  EXPECT_TRUE(std::is_sorted(keys.begin(), first_server));
  const std::vector<std::string> server_areas = {"cli.", "err.", "errpage.", "tray."};
  size_t area = 0;
  for (auto it = first_server; it != keys.end() - 1; ++it) {
    while (area < server_areas.size() && !it->starts_with(server_areas[area])) ++area;
    ASSERT_LT(area, server_areas.size()) << *it << " is out of place";
  }
}

TEST_F(DictionaryFiles, LabelMapIsEnglishOnly) {
  ASSERT_TRUE(en().contains("lbl") && pl().contains("lbl"));
  EXPECT_EQ(en()["lbl"].size(), 14u);
  EXPECT_EQ(en()["lbl"].value("Wejścia (REC)", ""), "Inputs (REC)");
  EXPECT_EQ(en()["lbl"].value("Konfiguracja miksera", ""), "Mixer configuration");
  for (const auto& [label, text] : en()["lbl"].items()) EXPECT_TRUE(text.is_string()) << label;
  EXPECT_EQ(pl()["lbl"], Json::object());
}

TEST_F(DictionaryFiles, PluralMessagesHaveTheirLanguagesForms) {
  const std::vector<std::pair<const Json*, std::set<std::string>>> languages = {
      {&en(), {"one", "other"}}, {&pl(), {"few", "many", "one", "other"}}};
  for (const auto& [dict, forms] : languages) {
    for (const auto& [key, message] : dict->items()) {
      if (key == "lbl") continue;
      if (!kPluralKeys.contains(key)) {
        EXPECT_TRUE(message.is_string()) << key;
        continue;
      }
      ASSERT_TRUE(message.is_object()) << key;
      std::set<std::string> present;
      for (const auto& [form, text] : message.items()) {
        present.insert(form);
        EXPECT_TRUE(text.is_string()) << key << "." << form;
      }
      EXPECT_EQ(present, forms) << key;
    }
  }
}

TEST_F(DictionaryFiles, PolishTextsKeepTheEnglishPlaceholdersAndMarkup) {
  for (const auto& [key, english] : en().items()) {
    if (key == "lbl" || !pl().contains(key)) continue;
    const Json& polish = pl()[key];
    auto wanted = placeholders_of(english);
    for (const auto& name : wanted) EXPECT_TRUE(kPlaceholders.contains(name)) << key << " uses {" << name << "}";
    if (polish.is_object()) {
      for (const auto& [form, text] : polish.items())
        EXPECT_EQ(placeholders_in(text.get<std::string>()), wanted) << key << "." << form;
    } else {
      EXPECT_EQ(placeholders_of(polish), wanted) << key;
    }
    for (const Json* message : {&english, &polish}) {
      const std::string all = message->is_string() ? message->get<std::string>() : message->dump();
      const bool has_markup = all.find_first_of("<&") != std::string::npos;
      EXPECT_EQ(has_markup, kMarkupKeys.contains(key)) << key;
    }
  }
}

TEST_F(DictionaryFiles, ServerTextsAreExact) {
  EXPECT_EQ(en().value("app.title", ""), "Veldrin");
  const std::string help = en().value("cli.help", "");
  EXPECT_EQ(help.substr(0, help.find('\n')), "Veldrin – routing panel for Behringer X32 mixers");
  EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 15);
  EXPECT_NE(help.find("\n  --host ADDR      listening interface (default 0.0.0.0, variable HOST)\n"), std::string::npos);
  EXPECT_EQ(en().value("err.too_many_attempts", ""), "Too many attempts. Try again in {s} s.");
  EXPECT_EQ(pl().value("cli.noPassword", ""),
            "Brak hasła. Ustaw je poleceniem `veldrin --set-password`, zmienną APP_PASSWORD\n"
            "albo otwórz {url} w przeglądarce na tym komputerze.");
  EXPECT_EQ(pl().value("err.viewer_name_required", ""), "Podaj nazwę, np. „Realizator” albo „Scena”.");
}

// Dictionary keys named in the C++ sources: literals of the server's areas and
// the codes handed to api_error (whose texts live under "err.").
std::set<std::string> keys_used_by_sources() {
  // Literals that look like keys but are file names or the desktop identifier.
  static const std::set<std::string> not_keys_suffixes = {"h", "cpp", "js", "css", "html", "svg", "json"};
  static const std::set<std::string> not_keys = {"app.veldrin"};
  static const std::regex literal_key(R"re("((cli|pw|err|errpage|tray|app)\.([A-Za-z0-9_]+))")re");
  static const std::regex error_code(R"re(api_error\(\s*[^,()"]*,\s*"([a-z0-9_]+)")re");

  std::set<std::string> used;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(VELDRIN_SOURCE_DIR) / "src")) {
    const auto ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    const std::string text = slurp(entry.path());
    for (auto it = std::sregex_iterator(text.begin(), text.end(), literal_key); it != std::sregex_iterator(); ++it) {
      if (not_keys_suffixes.contains((*it)[3].str()) || not_keys.contains((*it)[1].str())) continue;
      used.insert((*it)[1].str());
    }
    for (auto it = std::sregex_iterator(text.begin(), text.end(), error_code); it != std::sregex_iterator(); ++it)
      used.insert("err." + (*it)[1].str());
  }
  return used;
}

TEST_F(DictionaryFiles, ContainEveryKeyTheServerUses) {
  const auto used = keys_used_by_sources();
  // The scan itself works: a command-line text and a router error are found.
  EXPECT_TRUE(used.contains("cli.help"));
  EXPECT_TRUE(used.contains("err.not_found"));
  for (const auto& key : used) {
    EXPECT_TRUE(en().contains(key)) << key << " is missing from en.js";
    EXPECT_TRUE(pl().contains(key)) << key << " is missing from pl.js";
  }
}

}  // namespace
}  // namespace veldrin

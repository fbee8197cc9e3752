#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "scene_file/scene_nodes.h"
#include "scene_file/scene_parse.h"
#include "scene_file/scene_render.h"
#include "schema/schema.h"

namespace veldrin {
namespace {

std::set<std::string> lines_of(const std::string& text, bool keep_header = false) {
  std::set<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && (keep_header || line[0] != '#')) lines.insert(line);
  }
  return lines;
}

// Object members compared without their order.
nlohmann::json unordered(const Json& value) { return nlohmann::json::parse(value.dump()); }

RenderedScene rendered(SceneForm form, const SceneSource& given, const SceneSource& console = {}) {
  auto scene = render_scene({"Show"}, form, given, console);
  EXPECT_TRUE(scene.has_value()) << (scene ? "" : scene.error().code + " " + scene.error().params.dump());
  return scene ? *scene : RenderedScene{};
}

// Every schema path a file carries, with the kind of line it is on.
std::vector<std::pair<const SceneNode*, const NodeSlot*>> carried_slots() {
  std::vector<std::pair<const SceneNode*, const NodeSlot*>> slots;
  for (const SceneNode& node : scene_nodes()) {
    for (const NodeSlot& slot : node.slots) {
      if (!slot.path.empty()) slots.emplace_back(&node, &slot);
    }
  }
  return slots;
}

// Values for every carried path, spread over each list; names that test the quoting.
Json spread_values() {
  const char* names[] = {"Kick", "Say \"hi\"", "back\\slash", "Tłum. PL", "line\nbreak\r/ch/01/config \"x\" 1 OFF 1",
                         "tab\there", "", "\x7f"};
  Json values = Json::object();
  std::size_t i = 0;
  for (auto [node, slot] : carried_slots()) {
    ++i;
    if (slot->kind == SlotKind::name) {
      values[slot->path] = names[i % std::size(names)];
    } else {
      values[slot->path] = (i * 7) % slot->options->size();
    }
  }
  return values;
}

TEST(SceneRender, RoundTripsEveryCarriedParameterOfTheSchema) {
  const Json values = spread_values();
  auto scn = rendered(SceneForm::scene_snippet, {values, Json::object()});
  auto back = parse_scene(scn.text);
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(back->skipped.empty());
  EXPECT_EQ(unordered(back->values), unordered(values)) << scn.text;
  EXPECT_EQ(back->name, "Show");
  EXPECT_TRUE(scn.left_out.empty());
  EXPECT_TRUE(scn.text.ends_with("\n"));

  auto rou = rendered(SceneForm::routing_preset, {values, Json::object()});
  auto rou_back = parse_scene(rou.text);
  ASSERT_TRUE(rou_back.has_value());
  std::size_t routing_paths = 0;
  for (auto [node, slot] : carried_slots()) {
    if (node->form != NodeForm::routing) {
      EXPECT_FALSE(rou_back->values.contains(slot->path)) << slot->path;
      continue;
    }
    ++routing_paths;
    EXPECT_EQ(rou_back->values.value(slot->path, Json()), values[slot->path]) << slot->path;
  }
  EXPECT_EQ(rou_back->values.size(), routing_paths);
  for (const auto& line : lines_of(rou.text)) {
    EXPECT_TRUE(line.starts_with("/config/routing") || line.starts_with("/config/userrout/") ||
                line.starts_with("/outputs/"))
        << line;
  }
}

TEST(SceneRender, ANameCannotBreakOrAddALine) {
  Json values = {{"/ch/01/config/source", 1}, {"/ch/01/config/name", "x\" 1 OFF 1\n/config/routing PLAY\n"}};
  auto scene = render_scene({"a\nb\"\r"}, SceneForm::scene_snippet, {values, Json::object()}, {});
  ASSERT_TRUE(scene.has_value());
  EXPECT_EQ(lines_of(scene->text, true),
            (std::set<std::string>{"#4.0# \"a\\x0ab\\\"\\x0d\" \"\" %000000000 1",
                                   "/ch/01/config \"x\\\" 1 OFF 1\\x0a/config/routing PLAY\\x0a\" 1 OFF 1"}));
  auto back = parse_scene(scene->text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->values["/ch/01/config/name"], values["/ch/01/config/name"]);
  EXPECT_EQ(back->name, "a\nb\"\r");
  EXPECT_FALSE(back->values.contains("/config/routing/routswitch"));
}

TEST(SceneRender, FillsFromTheConsoleAndReportsDefaultsAndGaps) {
  SceneSource given{{{"/outputs/main/01/src", 5}, {"/ch/02/config/source", 3}, {"/bus/01/config/name", "Mon"}},
                    {{"/outputs/main/01", {"ON"}}}};
  // Without a console: only the lines whose values are all given.
  auto alone = rendered(SceneForm::scene_snippet, given);
  EXPECT_EQ(lines_of(alone.text),
            (std::set<std::string>{"/ch/02/config \"\" 1 OFF 3", "/bus/01/config \"Mon\" 1 OFF"}));
  EXPECT_EQ(alone.defaults, (std::vector<std::string>{"/ch/02/config", "/bus/01/config"}));
  EXPECT_NE(std::find(alone.left_out.begin(), alone.left_out.end(), "/outputs/main/01"), alone.left_out.end());
  EXPECT_NE(std::find(alone.left_out.begin(), alone.left_out.end(), "/config/routing"), alone.left_out.end());
  // The main buses and unnamed buses are neither written nor missing.
  EXPECT_EQ(std::find(alone.left_out.begin(), alone.left_out.end(), "/bus/02/config"), alone.left_out.end());
  EXPECT_EQ(std::find(alone.left_out.begin(), alone.left_out.end(), "/main/st/config"), alone.left_out.end());

  SceneSource console{{{"/outputs/main/01/src", 9}, {"/outputs/main/01/pos", 2}, {"/outputs/main/02/src", 2},
                       {"/outputs/main/02/pos", 99}, {"/ch/02/config/name", "Snare"}},
                      {{"/ch/02/config", {"4", "YE"}}, {"/main/st/config", {"PA", "70", "WH"}}}};
  auto filled = rendered(SceneForm::scene_snippet, given, console);
  auto lines = lines_of(filled.text);
  EXPECT_TRUE(lines.contains("/outputs/main/01 5 <-EQ ON"));  // given wins over the console
  EXPECT_TRUE(lines.contains("/ch/02/config \"Snare\" 4 YE 3"));
  EXPECT_TRUE(lines.contains("/main/st/config \"PA\" 70 WH"));
  // A console value outside its list counts as missing.
  EXPECT_NE(std::find(filled.left_out.begin(), filled.left_out.end(), "/outputs/main/02"), filled.left_out.end());
  EXPECT_EQ(filled.defaults, (std::vector<std::string>{"/bus/01/config"}));
}

TEST(SceneRender, RefusesValuesAndKeptValuesThatDoNotFit) {
  struct Case {
    Json values;
    Json extra;
    const char* list;
  };
  const Case cases[] = {
      {{{"/nope", 1}}, Json::object(), "/nope"},
      {{{"/outputs/main/01/src", 77}}, Json::object(), "/outputs/main/01/src"},
      {{{"/outputs/main/01/src", "1"}}, Json::object(), "/outputs/main/01/src"},
      {{{"/config/routing/IN/1-8", -1}}, Json::object(), "/config/routing/IN/1-8"},
      {{{"/ch/01/config/name", 5}}, Json::object(), "/ch/01/config/name"},
      {Json::object(), {{"/outputs/main/01", {"MAYBE"}}}, "/outputs/main/01"},
      {Json::object(), {{"/outputs/main/01", {"OFF", "O N"}}}, "/outputs/main/01"},  // a value after ours with a blank
      {Json::object(), {{"/outputs/main/01", {"OFF", "\"open"}}}, "/outputs/main/01"},
      {Json::object(), {{"/ch/01/config", {"1"}}}, "/ch/01/config"},  // the colour is not optional
      {Json::object(), {{"/config/routing/IN", Json::array()}}, "/config/routing/IN"},
      {Json::object(), {{"/ch/01/config", {"1", "RD\n/config/routing PLAY"}}}, "/ch/01/config"},
      {Json::object(), {{"/ch/01/config", {"1", "R D"}}}, "/ch/01/config"},
      {Json::object(), {{"/ch/01/config", {"x", "RD"}}}, "/ch/01/config"},
      {Json::object(), {{"/config/routing", {"R\nEC"}}}, "/config/routing"},
      {Json::object(), {{"/ch/01/eq", {"1"}}}, "/ch/01/eq"},
      {Json::array(), Json::object(), "values"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    auto scene = render_scene({"x"}, SceneForm::scene_snippet, {c.values, c.extra}, {});
    ASSERT_FALSE(scene.has_value());
    EXPECT_EQ(scene.error().code, "bad_params");
    EXPECT_EQ(scene.error().params["list"], c.list);
  }
  // Schema parameters the files do not carry are passed over.
  EXPECT_TRUE(render_scene({"x"}, SceneForm::routing_preset, {{{"/-prefs/clockrate", 1}}, Json::object()}, {}));
}

std::string fixture(const std::string& name) {
  std::ifstream file(std::string(VELDRIN_SOURCE_DIR) + "/tests/scene_file/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(SceneRender, WritesTheConsolesHeadersAndShortOutputLines) {
  SceneSource given{{{"/outputs/main/01/src", 5}, {"/outputs/main/01/pos", 8}, {"/outputs/main/02/src", 6},
                     {"/outputs/main/02/pos", 6}},
                    {{"/outputs/main/01", Json::array()}}};
  auto scn = render_scene({"Festival", "FOH \"B\""}, SceneForm::scene_snippet, given, {});
  ASSERT_TRUE(scn.has_value());
  EXPECT_TRUE(scn->text.starts_with("#4.0# \"Festival\" \"FOH \\\"B\\\"\" %000000000 1\n")) << scn->text;
  // An output read without its polarity is written back without it; one
  // whose polarity is unknown gets the firmware-4 form with OFF.
  EXPECT_TRUE(lines_of(scn->text).contains("/outputs/main/01 5 POST"));
  EXPECT_TRUE(lines_of(scn->text).contains("/outputs/main/02 6 PRE OFF"));
  EXPECT_EQ(scn->defaults, (std::vector<std::string>{"/outputs/main/02"}));

  auto rou = render_scene({"Festival", "a note"}, SceneForm::routing_preset, given, {});
  ASSERT_TRUE(rou.has_value());
  EXPECT_TRUE(rou->text.starts_with("#4.0# 0 \"Festival\" 0 %0000000000000000 1\n")) << rou->text;
  auto back = parse_scene(rou->text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->name, "Festival");
  EXPECT_EQ(back->note, std::nullopt);
  EXPECT_EQ(back->extra["/outputs/main/01"], Json::array());

  auto too_long = render_scene({"x", std::string(kMaxSceneLineBytes, 'n')}, SceneForm::scene_snippet, given, {});
  ASSERT_FALSE(too_long.has_value());
  EXPECT_EQ(too_long.error().params["list"], "note");
}

// Console files of each firmware form: every routing line is read, and every
// line a render writes is the file's line, byte for byte.
TEST(SceneRender, ConsoleFilesReadWholeAndWrittenBackLineForLine) {
  struct Case {
    const char* file;
    SceneForm form;
    const char* name;
    std::optional<std::string> note;
  };
  const Case cases[] = {
      {"fixtures/fw21.scn", SceneForm::scene_snippet, "Sunday Service", ""},
      {"fixtures/fw27.scn", SceneForm::scene_snippet, "Club Night", "two stage boxes"},
      {"fixtures/fw40.scn", SceneForm::scene_snippet, "Festival 2026", "FOH desk, B stage"},
      {"fixtures/festival.rou", SceneForm::routing_preset, "Festival", std::nullopt},
      {"show.scn", SceneForm::scene_snippet, "Trasa 2026 \"Jesień\"", "FOH, Łódź"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string text = fixture(c.file);
    ASSERT_FALSE(text.empty());
    auto scene = parse_scene(text);
    ASSERT_TRUE(scene.has_value());
    EXPECT_EQ(scene->name, c.name);
    EXPECT_EQ(scene->note, c.note);
    for (const auto& skipped : scene->skipped) EXPECT_EQ(skipped.reason, "not_routing") << skipped.line;

    std::set<std::string> input = lines_of(text);
    std::size_t routing_lines = 0;
    for (const auto& line : input) routing_lines += scene_node(line.substr(0, line.find(' '))) != nullptr;
    auto written = rendered(c.form, {scene->values, scene->extra});
    for (const auto& line : lines_of(written.text)) EXPECT_TRUE(input.contains(line)) << line;
    EXPECT_EQ(lines_of(written.text).size(), routing_lines);
    EXPECT_TRUE(written.defaults.empty());
  }

  // What the firmware forms mean.
  auto fw21 = parse_scene(fixture("fixtures/fw21.scn"));
  ASSERT_TRUE(fw21.has_value());
  EXPECT_FALSE(fw21->values.contains("/config/routing/routswitch"));
  EXPECT_FALSE(fw21->values.contains("/config/userrout/in/01"));
  EXPECT_EQ(fw21->values["/config/routing/AES50A/17-24"], 22);  // P161-8
  EXPECT_EQ(fw21->values["/config/routing/AES50A/41-48"], 25);  // AuxIN1-6/TB
  EXPECT_EQ(fw21->values["/config/routing/OUT/13-16"], 25);     // AUX/TB
  EXPECT_EQ(fw21->values["/outputs/p16/16/src"], 41);
  EXPECT_EQ(fw21->extra["/outputs/p16/16"], Json::array());
  auto fw40 = parse_scene(fixture("fixtures/fw40.scn"));
  ASSERT_TRUE(fw40.has_value());
  EXPECT_EQ(fw40->values["/config/routing/OUT/1-4"], 26);  // UOUT1-4
  EXPECT_EQ(fw40->values["/config/userrout/out/09"], 185);
  EXPECT_EQ(fw40->extra["/outputs/main/02"], Json::array({"ON"}));
  auto show = parse_scene(fixture("show.scn"));
  ASSERT_TRUE(show.has_value());
  EXPECT_EQ(show->values["/config/userrout/out/48"], 184);
  EXPECT_EQ(show->values["/ch/31/config/name"], "Mic \"MC\"");
  EXPECT_EQ(show->extra["/main/m/config"], Json::array({"Sub", "71", "WHi"}));
}

}  // namespace
}  // namespace veldrin

#include <gtest/gtest.h>

#include <string>

#include "scene_file/scene_parse.h"

namespace veldrin {
namespace {

ParsedScene parsed(const std::string& text) {
  auto scene = parse_scene(text);
  EXPECT_TRUE(scene.has_value()) << text;
  return scene ? *scene : ParsedScene{};
}

TEST(SceneParse, ReadsEveryKindOfRoutingLine) {
  struct Case {
    const char* line;
    Json values;  // expected schema values taken from the line
    Json extra;   // expected kept values of the node, or null
  };
  const Case cases[] = {
      {"/config/routing PLAY", {{"/config/routing/routswitch", 1}}, nullptr},
      {"/config/routing/IN AN1-8 AN9-16 A1-8 UIN25-32 B1-6",
       {{"/config/routing/IN/1-8", 0}, {"/config/routing/IN/9-16", 1}, {"/config/routing/IN/17-24", 4},
        {"/config/routing/IN/25-32", 23}, {"/config/routing/IN/AUX", 9}},
       nullptr},
      {"/config/routing/PLAY CARD1-8 CARD9-16 CARD17-24 CARD25-32 AUX1-4",
       {{"/config/routing/PLAY/1-8", 16}, {"/config/routing/PLAY/AUX", 0}}, nullptr},
      // The console's tokens, as in every console's file.
      {"/config/routing/AES50A OUT1-8 OUT9-16 P161-8 P169-16 AuxIN1-6/TB UOUT41-48",
       {{"/config/routing/AES50A/1-8", 20}, {"/config/routing/AES50A/17-24", 22},
        {"/config/routing/AES50A/25-32", 23}, {"/config/routing/AES50A/33-40", 25},
        {"/config/routing/AES50A/41-48", 31}},
       nullptr},
      // Files of earlier versions carry labels, some with a space inside ("P16 1-8").
      {"/config/routing/AES50A OUT1-8 OUT9-16 P16 1-8 P16 9-16 AUX1-6/Mon UIN25-32",
       {{"/config/routing/AES50A/1-8", 20}, {"/config/routing/AES50A/17-24", 22},
        {"/config/routing/AES50A/25-32", 23}, {"/config/routing/AES50A/33-40", 24},
        {"/config/routing/AES50A/41-48", 35}},
       nullptr},
      {"/config/routing/AES50B AN1-8 AN9-16 A1-8 A9-16 B41-48 CARD25-32",
       {{"/config/routing/AES50B/33-40", 15}, {"/config/routing/AES50B/41-48", 19}}, nullptr},
      {"/config/routing/CARD AN1-8 AN9-16 UOUT41-48 AuxIn1-6/TB",
       {{"/config/routing/CARD/17-24", 31}, {"/config/routing/CARD/25-32", 25}}, nullptr},
      // The four XLR blocks use the two half-block lists in turn.
      {"/config/routing/OUT AN1-4 P1613-16 P169-12 AUX/TB",
       {{"/config/routing/OUT/1-4", 0}, {"/config/routing/OUT/5-8", 23}, {"/config/routing/OUT/9-12", 23},
        {"/config/routing/OUT/13-16", 25}},
       nullptr},
      {"/config/routing/OUT AUX/CR AUX/CR UIN25-28 UIN29-32",
       {{"/config/routing/OUT/1-4", 24}, {"/config/routing/OUT/5-8", 24}, {"/config/routing/OUT/9-12", 35},
        {"/config/routing/OUT/13-16", 35}},
       nullptr},
      {"/config/routing/OUT AN1-4 AN5-8 P16 9-12 AUX5-6/Mon",
       {{"/config/routing/OUT/1-4", 0}, {"/config/routing/OUT/5-8", 0}, {"/config/routing/OUT/9-12", 23},
        {"/config/routing/OUT/13-16", 24}},
       nullptr},
      {"/outputs/main/16 76 <-EQ+M ON", {{"/outputs/main/16/src", 76}, {"/outputs/main/16/pos", 3}},
       Json::array({"ON"})},
      // Firmware 2 writes outputs without their polarity.
      {"/outputs/main/01 0 POST", {{"/outputs/main/01/src", 0}, {"/outputs/main/01/pos", 8}}, Json::array()},
      // Values the console writes after the ones read are kept as written.
      {"/config/routing/IN AN1-8 AN9-16 A1-8 A9-16 AUX1-4 AN1-8 \"x y\"", {{"/config/routing/IN/AUX", 0}},
       Json::array({"AN1-8", "\"x y\""})},
      {"/ch/03/config \"Tom\" 5 YE 3 ON", {{"/ch/03/config/source", 3}}, Json::array({"5", "YE", "ON"})},
      {"/outputs/aux/06 0 IN/LC OFF", {{"/outputs/aux/06/src", 0}, {"/outputs/aux/06/pos", 0}}, Json::array({"OFF"})},
      {"/outputs/p16/01 26 POST OFF", {{"/outputs/p16/01/src", 26}, {"/outputs/p16/01/pos", 8}}, Json::array({"OFF"})},
      {"/outputs/aes/02 2 PRE+M OFF", {{"/outputs/aes/02/src", 2}, {"/outputs/aes/02/pos", 7}}, Json::array({"OFF"})},
      {"/ch/32/config \"Vox\" 12 RDi 64", {{"/ch/32/config/source", 64}, {"/ch/32/config/name", "Vox"}},
       Json::array({"12", "RDi"})},
      {"/auxin/08/config \"USB R\" 55 OFF 40",
       {{"/auxin/08/config/source", 40}, {"/auxin/08/config/name", "USB R"}}, Json::array({"55", "OFF"})},
      {"/bus/16/config \"IEM\" 60 GN", {{"/bus/16/config/name", "IEM"}}, Json::array({"60", "GN"})},
      {"/mtx/06/config \"\" 1 OFF", {{"/mtx/06/config/name", ""}}, Json::array({"1", "OFF"})},
      {"/main/st/config \"PA \\\"main\\\"\" 70 WH", Json::object(), Json::array({"PA \"main\"", "70", "WH"})},
      {"/main/m/config \"Sub\" 71 OFF", Json::object(), Json::array({"Sub", "71", "OFF"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    ParsedScene scene = parsed(c.line);
    EXPECT_TRUE(scene.skipped.empty());
    for (const auto& [path, value] : c.values.items()) EXPECT_EQ(scene.values.value(path, Json()), value) << path;
    std::string node = std::string(c.line).substr(0, std::string(c.line).find(' '));
    EXPECT_EQ(scene.extra.value(node, Json()), c.extra);
  }
  auto users = parsed("/config/userrout/in 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 "
                      "28 29 30 168");
  EXPECT_EQ(users.values["/config/userrout/in/01"], 0);
  EXPECT_EQ(users.values["/config/userrout/in/32"], 168);
  std::string outs = "/config/userrout/out";
  for (int n = 0; n < 48; ++n) outs += " " + std::to_string(208 - n);
  auto out_values = parsed(outs).values;
  EXPECT_EQ(out_values["/config/userrout/out/01"], 208);
  EXPECT_EQ(out_values["/config/userrout/out/48"], 161);
}

TEST(SceneParse, SkipsEachBadLineWithItsReasonAndTakesNothingOfIt) {
  struct Case {
    std::string line;
    const char* reason;
  };
  const Case cases[] = {
      {"/config/routing/IN AN1-8 AN9-16 A1-8 A9-16 XX1-4", "bad_value"},        // no label of the list
      {"/config/routing/IN AN1-8 AN9-16 A1-8 A9-16 AUX1-6/Mon", "bad_value"},   // label of another list
      {"/config/routing rec", "bad_value"},                                     // labels match case
      {"/config/routing/IN AN1-8 AN9-16 A1-8 A9-16", "value_count"},            // one short
      {"/config/routing REC \"open", "bad_quotes"},
      {"/config/routing REC a\tb", "bad_value"},
      {"/config/routing/IN AN1-8  AN9-16 A1-8 A9-16 AUX1-4", "bad_value"},      // two spaces
      {"/config/routing/IN AN1-8 AN9-16 A1-8 A9-16 AUX1-4 ", "value_count"},    // trailing space
      {"/config/routing", "value_count"},
      {"/outputs/main/01 77 POST OFF", "bad_value"},  // OUT_SIGNAL ends at 76
      {"/outputs/main/01 -1 POST OFF", "bad_value"},
      {"/outputs/main/01 1x POST OFF", "bad_value"},
      {"/outputs/main/01 1 POST MAYBE", "bad_value"},
      {"/outputs/main/01 1", "value_count"},
      {"/config/userrout/in 1 2 3", "value_count"},
      {"/ch/01/config \"Kick 1 RD 1", "bad_quotes"},   // unbalanced
      {"/ch/01/config Kick 1 RD 1", "bad_quotes"},     // not quoted
      {"/ch/01/config \"Ki\"ck\" 1 RD 1", "bad_quotes"},
      {"/ch/01/config \"K\\q\" 1 RD 1", "bad_quotes"},  // escape outside the rule
      {"/ch/01/config \"K\\x41\" 1 RD 1", "bad_quotes"},  // \x only for control characters
      {"/ch/01/config \"Kick\" one RD 1", "bad_value"},   // icon is an integer
      {"/ch/01/config \"Kick\" 1 RD 65", "bad_value"},    // CH_SOURCE ends at 64
      {"/ch/01/eq/1 PEQ 124.7 +0.00 2.0", "not_routing"},
      {"/config/routing/IN/1-8 AN1-8", "not_routing"},
      {"/ch/33/config \"\" 1 OFF 1", "not_routing"},
      {"config/routing PLAY", "not_routing"},
      {"-prefs/card/UFifc USB", "not_routing"},
      {"#4.0# \"again\"", "bad_line"},
      {"/config/routing " + std::string(kMaxSceneLineBytes, 'R'), "too_long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::string text = "#2.1# \"x\"\n" + c.line + "\n";
    ParsedScene scene = parsed(text);
    ASSERT_EQ(scene.skipped.size(), 1u);
    EXPECT_EQ(scene.skipped[0].line, 2u);
    EXPECT_EQ(scene.skipped[0].reason, c.reason);
    EXPECT_EQ(scene.values, Json::object());
    EXPECT_EQ(scene.extra, Json::object());
  }
}

TEST(SceneParse, ReadsTheHeaderLineEndsAndRepeatedNodes) {
  // Windows line ends, no final line end, blank lines, the last of two lines counts.
  auto scene = parsed("#2.1# \"Show \\\"A\\\" \xC5\x81\xC3\xB3\x64\xC5\xBA\" \"\" %000000000 1\r\n"
                      "/config/routing REC\r\n\r\n"
                      "/config/routing PLAY\r\n"
                      "/config/routing BAD\r\n"
                      "/outputs/aes/01 3 POST OFF");
  EXPECT_EQ(scene.name, "Show \"A\" \xC5\x81\xC3\xB3\x64\xC5\xBA");
  EXPECT_EQ(scene.values["/config/routing/routswitch"], 1);
  EXPECT_EQ(scene.values["/outputs/aes/01/src"], 3);
  ASSERT_EQ(scene.skipped.size(), 2u);
  EXPECT_EQ(scene.skipped[0].line, 2u);
  EXPECT_EQ(scene.skipped[0].reason, "duplicate");
  EXPECT_EQ(scene.skipped[1].line, 5u);
  EXPECT_EQ(scene.skipped[1].reason, "bad_value");

  EXPECT_EQ(parsed("/config/routing REC\n").name, std::nullopt);
  EXPECT_EQ(parsed("#2.1#\n/config/routing REC\n").name, std::nullopt);
  auto bad_header = parsed("#2.1# \"open\n/config/routing REC\n");
  EXPECT_EQ(bad_header.name, std::nullopt);
  ASSERT_EQ(bad_header.skipped.size(), 1u);
  EXPECT_EQ(bad_header.skipped[0].reason, "bad_header");
  auto late_header = parsed("/config/routing REC\n#2.1# \"x\"\n");
  ASSERT_EQ(late_header.skipped.size(), 1u);
  EXPECT_EQ(late_header.skipped[0].reason, "bad_line");
}

TEST(SceneParse, ReadsNameAndNoteFromSceneAndPresetHeaders) {
  struct Case {
    const char* header;
    std::optional<std::string> name;
    std::optional<std::string> note;
  };
  const Case cases[] = {
      {"#4.0# \"Festival\" \"FOH desk\" %000000000 1        ", "Festival", "FOH desk"},  // padded with blanks
      {"#2.1# \"Old\" \"\" %000000000 1", "Old", ""},
      {"#4.0# 0 \"Festival\" 0 %0000000000000000 1", "Festival", std::nullopt},
      {"#4.0# 12 \"Pos 12\" 3 %0000000000000001 1", "Pos 12", std::nullopt},
      {"#4.0# \"Only a name\"", "Only a name", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    auto scene = parsed(std::string(c.header) + "\n/config/routing REC\n");
    EXPECT_TRUE(scene.skipped.empty());
    EXPECT_EQ(scene.name, c.name);
    EXPECT_EQ(scene.note, c.note);
  }
  for (const char* bad : {"#4.0# 0 Festival 0", "#4.0# \"x\" \"open", "#4.0 \"x\""}) {
    auto scene = parsed(std::string(bad) + "\n");
    ASSERT_EQ(scene.skipped.size(), 1u) << bad;
    EXPECT_EQ(scene.skipped[0].reason, "bad_header") << bad;
  }
}

TEST(SceneParse, RefusesWhatIsNoTextOrEmpty) {
  struct Case {
    std::string text;
    const char* code;
  };
  const Case cases[] = {
      {"", "scene_empty"},
      {"\n\r\n  \n", "scene_empty"},
      {"/config/routing REC\n\xff\xfe", "scene_not_text"},
      {std::string("/config/routing REC\n\0\n", 22), "scene_not_text"},
      {"/config/routing REC\x1b\n", "scene_not_text"},
  };
  for (const auto& c : cases) {
    auto scene = parse_scene(c.text);
    ASSERT_FALSE(scene.has_value());
    EXPECT_EQ(scene.error().code, c.code);
    EXPECT_EQ(scene.error().kind, ErrorKind::invalid);
  }
}

TEST(SceneParse, JsonFormListsMembersInOrder) {
  Json json = parsed_scene_json(parsed("/outputs/aes/01 3 POST OFF\n/x 1\n"));
  EXPECT_EQ(json.dump(),
            R"({"name":null,"note":null,"values":{"/outputs/aes/01/src":3,"/outputs/aes/01/pos":8},)"
            R"("extra":{"/outputs/aes/01":["OFF"]},"skipped":[{"line":2,"reason":"not_routing"}]})");
}

}  // namespace
}  // namespace veldrin

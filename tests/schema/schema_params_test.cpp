/*
 * Pins down the parameter table of the routing schema: its order and size, the JSON form of chosen
 * records, the labels of bit fields, and the rules that hold across the whole table. The tests
 * read the shared table through schema_params() or routing_schema() and follow its references with
 * param_by_path() and value_list(). The last test builds its own small list instead and passes it
 * to append_tap_points(), so it does not depend on the real table. No test changes shared state,
 * so they can run in any order.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "schema/schema.h"
#include "schema/schema_document.h"
#include "schema/schema_params.h"

namespace veldrin {
namespace {

// Checks that the records of a section stand together. Folding the table into runs catches a
// record that strayed into another section, because it would split a run in two even though the
// totals per section stayed right.
TEST(SchemaParams, SectionsComeInSchemaOrderWithTheirCounts) {
  const auto& params = schema_params();
  // The total is the sum of the runs expected below: 11 + 20 + 84 + 40 + 80 + 62 + 25 + 1 = 323.
  ASSERT_EQ(params.size(), 323u);
  // Runs of consecutive sections in schema order, with their lengths.
  std::vector<std::pair<std::string, int>> runs;
  for (const SchemaParam& p : params) {
    // A run starts at 0 because the next line counts the current record, the first one of a run
    // included. The empty() test must come first, since back() on an empty vector is undefined.
    if (runs.empty() || runs.back().first != p.section) runs.emplace_back(p.section, 0);
    ++runs.back().second;
  }
  // These lengths fix the positions used in the next test: inputs 1-11, outblocks 12-31, outputs
  // 32-115, channels 116-155, user 156-235, names 236-297, config 298-322 and status 323. A
  // changed length moves the sections after it.
  const std::vector<std::pair<std::string, int>> expected = {
      {"inputs", 11}, {"outblocks", 20}, {"outputs", 84}, {"channels", 40},
      {"user", 80},   {"names", 62},     {"config", 25},  {"status", 1},
  };
  EXPECT_EQ(runs, expected);
}

// Compares the dumped text rather than parsed values, so the order of the keys and the absence of
// unset fields are checked as well. A record without a size, for example, must have no "size" key
// at all.
TEST(SchemaParams, RecordsAtTheirSchemaPositions) {
  // Position counted from 1, and the record's full JSON form.
  struct Case {
    std::size_t position;
    const char* json;
  };
  // Many cases sit on the border of a section or group, where an inserted or lost record shows
  // first. Taps follow the 42 output sources in the same order, so a tap stands 42 places after
  // its source: Out 1 is at 32 and its tap at 74, Rec R at 73 and its tap at 115. In the same way
  // channel 7 is at 115 + 7 = 122 and User Out 9 at 187 + 9 = 196.
  const Case cases[] = {
      {1, R"j({"path":"/config/routing/routswitch","section":"inputs","group":"Przełącznik","groupId":"inputs.switch","label":"Tryb wejść (REC / PLAY)","enum":"ROUTSWITCH"})j"},
      {2, R"j({"path":"/config/routing/IN/1-8","section":"inputs","group":"Wejścia (REC)","groupId":"inputs.rec","label":"Ch 1-8","enum":"IN_BLOCK","size":8})j"},
      {6, R"j({"path":"/config/routing/IN/AUX","section":"inputs","group":"Wejścia (REC)","groupId":"inputs.rec","label":"Aux In","enum":"IN_AUX","size":6})j"},
      {10, R"j({"path":"/config/routing/PLAY/25-32","section":"inputs","group":"Wejścia (PLAY)","groupId":"inputs.play","label":"Ch 25-32","enum":"IN_BLOCK","size":8})j"},
      {11, R"j({"path":"/config/routing/PLAY/AUX","section":"inputs","group":"Wejścia (PLAY)","groupId":"inputs.play","label":"Aux In","enum":"IN_AUX","size":6})j"},
      {12, R"j({"path":"/config/routing/OUT/1-4","section":"outblocks","group":"Wyjścia XLR (lokalne)","groupId":"outblocks.xlr","label":"XLR Out 1-4","enum":"OUT_BLOCK4A","size":4})j"},
      {14, R"j({"path":"/config/routing/OUT/9-12","section":"outblocks","group":"Wyjścia XLR (lokalne)","groupId":"outblocks.xlr","label":"XLR Out 9-12","enum":"OUT_BLOCK4A","size":4})j"},
      {15, R"j({"path":"/config/routing/OUT/13-16","section":"outblocks","group":"Wyjścia XLR (lokalne)","groupId":"outblocks.xlr","label":"XLR Out 13-16","enum":"OUT_BLOCK4B","size":4})j"},
      {21, R"j({"path":"/config/routing/AES50A/41-48","section":"outblocks","group":"AES50-A","groupId":"outblocks.aes50a","label":"AES50-A 41-48","enum":"OUT_BLOCK8","size":8})j"},
      {22, R"j({"path":"/config/routing/AES50B/1-8","section":"outblocks","group":"AES50-B","groupId":"outblocks.aes50b","label":"AES50-B 1-8","enum":"OUT_BLOCK8","size":8})j"},
      {31, R"j({"path":"/config/routing/CARD/25-32","section":"outblocks","group":"Karta (X-USB / X-LIVE)","groupId":"outblocks.card","label":"Card 25-32","enum":"OUT_BLOCK8","size":8})j"},
      {32, R"j({"path":"/outputs/main/01/src","section":"outputs","group":"Out 1-16","groupId":"outputs.main","label":"Out 1","enum":"OUT_SIGNAL"})j"},
      {38, R"j({"path":"/outputs/main/07/src","section":"outputs","group":"Out 1-16","groupId":"outputs.main","label":"Out 7","enum":"OUT_SIGNAL"})j"},
      {53, R"j({"path":"/outputs/aux/06/src","section":"outputs","group":"Aux Out 1-6","groupId":"outputs.aux","label":"Aux Out 6","enum":"OUT_SIGNAL"})j"},
      {69, R"j({"path":"/outputs/p16/16/src","section":"outputs","group":"P16 (Ultranet) 1-16","groupId":"outputs.p16","label":"P16 16","enum":"OUT_SIGNAL"})j"},
      {71, R"j({"path":"/outputs/aes/02/src","section":"outputs","group":"AES/EBU","groupId":"outputs.aes","label":"AES R","enum":"OUT_SIGNAL"})j"},
      {73, R"j({"path":"/outputs/rec/02/src","section":"outputs","group":"2-Track Rec","groupId":"outputs.rec","label":"Rec R","enum":"OUT_SIGNAL"})j"},
      {74, R"j({"path":"/outputs/main/01/pos","section":"outputs","group":"Out 1-16","groupId":"outputs.main","label":"Out 1 – tap","enum":"OUT_POS","tapOf":"/outputs/main/01/src"})j"},
      {113, R"j({"path":"/outputs/aes/02/pos","section":"outputs","group":"AES/EBU","groupId":"outputs.aes","label":"AES R – tap","enum":"OUT_POS","tapOf":"/outputs/aes/02/src"})j"},
      {115, R"j({"path":"/outputs/rec/02/pos","section":"outputs","group":"2-Track Rec","groupId":"outputs.rec","label":"Rec R – tap","enum":"OUT_POS","tapOf":"/outputs/rec/02/src"})j"},
      {116, R"j({"path":"/ch/01/config/source","section":"channels","group":"Kanały 1-32","groupId":"channels.ch","label":"Ch 01","enum":"CH_SOURCE","nameRef":"/ch/01/config/name"})j"},
      {122, R"j({"path":"/ch/07/config/source","section":"channels","group":"Kanały 1-32","groupId":"channels.ch","label":"Ch 07","enum":"CH_SOURCE","nameRef":"/ch/07/config/name"})j"},
      {154, R"j({"path":"/auxin/07/config/source","section":"channels","group":"Aux In 1-8","groupId":"channels.auxin","label":"AuxIn 7","enum":"CH_SOURCE","nameRef":"/auxin/07/config/name"})j"},
      {156, R"j({"path":"/config/userrout/in/01","section":"user","group":"User In 1-8","groupId":"user.in1-8","label":"User In 1","enum":"USER_IN"})j"},
      {187, R"j({"path":"/config/userrout/in/32","section":"user","group":"User In 25-32","groupId":"user.in25-32","label":"User In 32","enum":"USER_IN"})j"},
      {196, R"j({"path":"/config/userrout/out/09","section":"user","group":"User Out 9-16","groupId":"user.out9-16","label":"User Out 9","enum":"USER_OUT"})j"},
      {228, R"j({"path":"/config/userrout/out/41","section":"user","group":"User Out 41-48","groupId":"user.out41-48","label":"User Out 41","enum":"USER_OUT"})j"},
      {235, R"j({"path":"/config/userrout/out/48","section":"user","group":"User Out 41-48","groupId":"user.out41-48","label":"User Out 48","enum":"USER_OUT"})j"},
      {236, R"j({"path":"/ch/01/config/name","section":"names","type":"string"})j"},
      {268, R"j({"path":"/auxin/01/config/name","section":"names","type":"string"})j"},
      {291, R"j({"path":"/bus/16/config/name","section":"names","type":"string"})j"},
      {297, R"j({"path":"/mtx/06/config/name","section":"names","type":"string"})j"},
      {298, R"j({"path":"/-prefs/clockrate","section":"config","group":"Sample Rate","groupId":"config.clockrate","label":"Sample Rate","enum":"CLOCKRATE","radio":true,"risky":true})j"},
      {299, R"j({"path":"/-prefs/clocksource","section":"config","group":"Synchronization","groupId":"config.clocksource","label":"Synchronization","enum":"CLOCKSRC","radio":true,"risky":true})j"},
      {300, R"j({"path":"/-prefs/show_control","section":"config","group":"Show Control","groupId":"config.showcontrol","label":"Show Control","enum":"SHOWCTL","radio":true})j"},
      {301, R"j({"path":"/config/mono/mode","section":"config","group":"Panning Mode","groupId":"config.panmode","label":"Panning Mode","enum":"PANMODE","radio":true})j"},
      {304, R"j({"path":"/-prefs/clockmode","section":"config","group":"General Prefs","groupId":"config.prefs","label":"12h Clock Mode","enum":"ONOFF"})j"},
      {307, R"j({"path":"/-prefs/invertmutes","section":"config","group":"Mute System","groupId":"config.mute","label":"Channel ON buttons","enum":"ONOFF"})j"},
      {312, R"j({"path":"/config/mono/link","section":"config","group":"Link Preferences","groupId":"config.link","label":"M/C depends on Main LR","enum":"ONOFF"})j"},
      {313, R"j({"path":"/-show/showfile/show/inputs","section":"config","group":"Mixer Safes","groupId":"config.safes","label":"Input Channels","bits":["HA Config","Scribble Strip","Eq","Gate & Comp","Insert","Groups","Fader, Pan","Mute"]})j"},
      {316, R"j({"path":"/-show/showfile/show/console","section":"config","group":"Mixer Safes","groupId":"config.safes","label":"Mixer","bits":["Configuration","Monitor","Routing","Out Patch","User In","User Out","Surface state"]})j"},
      {322, R"j({"path":"/-show/showfile/show/effects","section":"config","group":"Mixer Safes","groupId":"config.safes","label":"Effects","bits":["FX 1","FX 2","FX 3","FX 4","FX 5","FX 6","FX 7","FX 8"]})j"},
      {323, R"j({"path":"/-stat/xcardtype","section":"status","label":"Typ karty"})j"},
  };
  const auto& params = schema_params();
  for (const Case& c : cases) {
    // Must be an ASSERT: with a table that is too short, the subscript in the next line would read
    // past its end.
    ASSERT_LE(c.position, params.size());
    // Positions count from 1 and the vector from 0, so position 323 reads element 322.
    EXPECT_EQ(schema_param_json(params[c.position - 1]).dump(), c.json) << "position " << c.position;
  }
}

// Checks the labels at the places where a bit list changes from one kind of target to the next. In
// lrmtxdca the matrices take bits 0 to 5, Left/Right bit 6, Center/Mono bit 7 and the DCA groups
// bits 8 to 15, which makes 16.
TEST(SchemaParams, MixerSafeBitLabels) {
  struct Case {
    const char* path;
    std::size_t bit;
    const char* label;
    // The full length of the list, so that a label added or lost is noticed even when the label at
    // the tested bit stays where it was.
    std::size_t count;
  };
  // The two channel fields split 32 channels between them: chan16 ends with Ch 16 at bit 15, and
  // chan32 starts again at bit 0 with Ch 17, so there the channel number is the bit plus 17.
  const Case cases[] = {
      {"/-show/showfile/show/mxsends", 0, "Bus 01 Send", 16},
      {"/-show/showfile/show/mxsends", 15, "Bus 16 Send", 16},
      {"/-show/showfile/show/mxbuses", 0, "Matrix Sends", 8},
      {"/-show/showfile/show/chan16", 15, "Ch 16", 16},
      {"/-show/showfile/show/chan32", 0, "Ch 17", 16},
      {"/-show/showfile/show/return", 7, "Aux 08", 16},
      {"/-show/showfile/show/return", 8, "FX 1L", 16},
      {"/-show/showfile/show/buses", 15, "Bus 16", 16},
      {"/-show/showfile/show/lrmtxdca", 5, "Matrix 6", 16},
      {"/-show/showfile/show/lrmtxdca", 6, "Left/Right", 16},
      {"/-show/showfile/show/lrmtxdca", 7, "Center/Mono", 16},
      {"/-show/showfile/show/lrmtxdca", 15, "DCA 8 Group", 16},
  };
  for (const Case& c : cases) {
    // The lookup gives a null pointer for an unknown path. The three ASSERTs run in this order
    // because each makes the next access valid: the pointer, then the optional list, then the
    // subscript. The first failure ends the test and skips the remaining cases.
    const SchemaParam* p = param_by_path(c.path);
    ASSERT_NE(p, nullptr) << c.path;
    ASSERT_TRUE(p->bits) << c.path;
    ASSERT_EQ(p->bits->size(), c.count) << c.path;
    EXPECT_EQ((*p->bits)[c.bit], c.label) << c.path;
  }
  // The pointer needs no check here: the loop has already looked up this path and would have left
  // the test had it been null.
  EXPECT_EQ(param_by_path("/-show/showfile/show/buses")->label, "Buses (kanały)");
}

// Walks the whole table and checks the rules that tie a record's fields to its section, then the
// two lookup indexes against the vectors they point into. A new kind of record will probably need
// a change to these conditions.
TEST(SchemaParams, InvariantsHold) {
  const RoutingSchema& schema = routing_schema();
  std::set<std::string> paths;
  for (std::size_t i = 0; i < schema.params.size(); ++i) {
    const SchemaParam& p = schema.params[i];
    // The second member of insert()'s result is false when the path is already in the set, which
    // is how a duplicate shows.
    EXPECT_TRUE(paths.insert(p.path).second) << "duplicate " << p.path;
    // A record holds just the name of its value list, so a misspelt name would come to light only
    // when someone looks it up.
    if (p.enum_name) {
      EXPECT_NE(value_list(*p.enum_name), nullptr) << p.path;
    }
    // A value is described in one of three ways: by an enum, by bit labels or by a type. The card
    // type record is the one exception and has none of them, hence the 0.
    int kinds = (p.enum_name ? 1 : 0) + (p.bits ? 1 : 0) + (p.type ? 1 : 0);
    EXPECT_EQ(kinds, p.path == "/-stat/xcardtype" ? 0 : 1) << p.path;
    EXPECT_EQ(p.is_string(), p.section == "names") << p.path;
    EXPECT_EQ(p.group.has_value(), p.section != "names" && p.section != "status") << p.path;
    EXPECT_EQ(p.label.has_value(), p.section != "names") << p.path;
    // A size belongs to records that route a block of signals. The routswitch record lies in the
    // inputs section but selects a mode, so it is taken out; that leaves 10 inputs and 20
    // outblocks with a size.
    bool routing_block = (p.section == "inputs" || p.section == "outblocks") && p.path != "/config/routing/routswitch";
    EXPECT_EQ(p.size.has_value(), routing_block) << p.path;
    auto indexed = schema.path_index.find(p.path);
    // Must stop the test on a miss, since the next line dereferences the iterator.
    ASSERT_NE(indexed, schema.path_index.end());
    // The index holds positions counted from 0, unlike the positions in the test above.
    EXPECT_EQ(indexed->second, i);
  }
  // The loop found each record in the index, so with unique paths equal sizes mean that the index
  // has no stale extra entries. For the value lists the sizes alone are compared here.
  EXPECT_EQ(schema.path_index.size(), schema.params.size());
  EXPECT_EQ(schema.list_index.size(), schema.value_lists.size());
}

// The panel keys its views on group ids, so each group has exactly one id,
// no two groups share one, and an id names its section.
TEST(SchemaParams, EachGroupHasOneStableIdOfItsSection) {
  // Two maps, one for each direction: the first catches a group with two ids, the second an id
  // used by two groups. The section is part of the key, so equal labels in two sections count as
  // different groups.
  std::map<std::string, std::string> id_of_label;  // "section|label" -> id
  std::map<std::string, std::string> label_of_id;  // id -> "section|label"
  for (const SchemaParam& p : schema_params()) {
    // Group and id come together or not at all. This also makes it valid to dereference group_id
    // after the check of group below.
    ASSERT_EQ(p.group_id.has_value(), p.group.has_value()) << p.path;
    if (!p.group) continue;
    const std::string group = p.section + "|" + *p.group;
    EXPECT_TRUE(p.group_id->starts_with(p.section + ".")) << p.path;
    // emplace() leaves an existing entry alone and returns it, so the first record of a group sets
    // the id and later ones are compared with it. The first record is compared with itself and
    // passes.
    EXPECT_EQ(id_of_label.emplace(group, *p.group_id).first->second, *p.group_id) << p.path;
    EXPECT_EQ(label_of_id.emplace(*p.group_id, group).first->second, group) << p.path;
  }
  // By section: 3 for inputs, 4 for outblocks, 5 for outputs, 2 for channels, 10 for user (4 in, 6
  // out) and 8 for config, together 32. Names and status have no groups.
  EXPECT_EQ(label_of_id.size(), 32u);
}

// Collects the sources and the paths the taps refer to in one pass, each in table order, and
// compares the two lists at the end. Inside the loop each tap is compared with the source it
// names.
TEST(SchemaParams, EveryOutputSourceHasItsTapPointInSourceOrder) {
  const auto& params = schema_params();
  std::vector<std::string> sources;
  std::vector<std::string> taps_of;
  for (const SchemaParam& p : params) {
    if (p.section == "outputs" && p.path.ends_with("/src")) sources.push_back(p.path);
    if (p.tap_of) {
      taps_of.push_back(*p.tap_of);
      const SchemaParam* source = param_by_path(*p.tap_of);
      ASSERT_NE(source, nullptr);
      // Cuts the four characters of "/src" and puts "/pos" in their place: "/outputs/main/01/src"
      // gives "/outputs/main/01/pos".
      EXPECT_EQ(p.path, p.tap_of->substr(0, p.tap_of->size() - 4) + "/pos");
      EXPECT_EQ(p.group, source->group);
      // The separator is an en dash (U+2013) with a space on both sides, not a hyphen.
      EXPECT_EQ(*p.label, *source->label + " \u2013 tap");
    }
  }
  // 16 main, 6 aux, 16 P16, 2 AES and 2 record outputs make 42. With one tap for each source that
  // gives the 84 records of the section.
  EXPECT_EQ(sources.size(), 42u);
  // Comparing whole vectors catches a missing tap, a doubled one and a swapped pair alike.
  EXPECT_EQ(taps_of, sources);
}

// Runs append_tap_points() on a made-up list, which can hold near misses that the real table does
// not offer.
TEST(SchemaParams, TapPointsFollowOnlyOutputSources) {
  // Everything but path, section and label is the same in all records, so a difference in
  // treatment can come only from these.
  auto record = [](const char* path, const char* section, const char* label) {
    SchemaParam p;
    p.path = path;
    p.section = section;
    p.group = "G";
    p.group_id = "outputs.g";
    p.label = label;
    p.enum_name = "OUT_SIGNAL";
    return p;
  };
  // The first and last records qualify. The second ends in "/src" but lies in another section, and
  // the third is in the right section but its path goes on after "src".
  std::vector<SchemaParam> params = {
      record("/outputs/x/01/src", "outputs", "X 1"),
      record("/ch/01/src", "channels", "not an output"),
      record("/outputs/x/01/srcx", "outputs", "not a source"),
      record("/outputs/y/src", "outputs", "Y"),
  };
  append_tap_points(params);
  // Taps are added to the same vector after the existing records: 4 records and 2 taps make 6,
  // with the taps at 4 and 5.
  ASSERT_EQ(params.size(), 6u);
  // The tap takes over section, group and group id from its source, while the enum changes from
  // OUT_SIGNAL to OUT_POS.
  EXPECT_EQ(schema_param_json(params[4]).dump(),
            R"j({"path":"/outputs/x/01/pos","section":"outputs","group":"G","groupId":"outputs.g","label":"X 1 – tap","enum":"OUT_POS","tapOf":"/outputs/x/01/src"})j");
  // This path has no number before "/src", so the suffix decides and not the shape of the path in
  // front of it.
  EXPECT_EQ(params[5].path, "/outputs/y/pos");
  EXPECT_EQ(params[5].tap_of, "/outputs/y/src");
}

}  // namespace
}  // namespace veldrin

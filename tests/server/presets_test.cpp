// Presets: normalisation, the file, the endpoints, and applying a preset
// part as a viewer.
#include <gtest/gtest.h>

#include <fstream>

#include "mixer/fake_console.h"
#include "services/presets.h"
#include "server/reply.h"
#include "service_support.h"
#include "store/json_file.h"

namespace veldrin {
namespace {

using namespace std::chrono_literals;
using test::FakeConsole;

// The normalised preset in its JSON form.
Result<Json> normalized(const Json& preset, bool keep_id) {
  // The error is passed on unchanged, so tests can check its kind and code; a success goes through
  // preset_json() so that they can compare plain JSON.
  auto r = normalize_preset(preset, keep_id);
  if (!r) return std::unexpected(r.error());
  return preset_json(*r);
}

Json part_with(Json values) { return {{"source", nullptr}, {"sections", Json::array()}, {"values", std::move(values)}}; }

// Builds n parts with nothing but an empty values object, which is enough for a part to be
// accepted, so only the count decides the outcome.
Json parts(std::size_t n) {
  Json out = Json::array();
  for (std::size_t i = 0; i < n; ++i) out.push_back({{"values", Json::object()}});
  return out;
}

TEST(PresetNormalization, RefusesWhatIsNoPreset) {
  // The counts 0 and 33 lie just outside the accepted range of 1 to 32 parts; the upper end itself
  // is checked after the loop.
  const Json refused[] = {
      Json::array(),
      "preset",
      {{"parts", Json::array()}},
      {{"parts", parts(33)}},
      {{"parts", Json::array({{{"values", Json::array()}}})}},
      {{"parts", Json::array({1})}},
      {{"name", "old form without values"}},
  };
  for (const auto& preset : refused) {
    auto r = normalized(preset, false);
    ASSERT_FALSE(r) << preset;
    EXPECT_EQ(http_status(r.error().kind), 400);
    EXPECT_EQ(r.error().code, "bad_preset");
  }
  EXPECT_TRUE(normalized({{"parts", parts(32)}}, false));
}

// Unusable entries inside a part are dropped or replaced, not refused. Of the five values given,
// the unknown path, the name path and the source 65 go, and 2.0 becomes 2. Of the sections,
// "names", the repeated "inputs" and the number 7 go.
TEST(PresetNormalization, ShapesEveryField) {
  Json given = Json::parse(R"({
    "parts": [{
      "values": {"/config/routing/IN/1-8": 3, "/nope": 1, "/ch/01/config/source": 2.0, "/ch/01/config/name": 0,
                 "/ch/02/config/source": 65},
      "sections": ["inputs", "names", "inputs", 7, "channels"],
      "source": {"label": 5, "ip": true, "port": "8000", "name": null, "extra": 1}
    }],
    "id": "kept-id", "name": "", "note": 12, "extra": true
  })");
  // 600 characters replace the number given above, so the cut to 500 can be seen.
  given["note"] = std::string(600, 'n');
  auto r = normalized(given, true);
  ASSERT_TRUE(r);
  Json p = *r;
  EXPECT_EQ(p["id"], "kept-id");
  EXPECT_EQ(p["name"], "Preset");
  EXPECT_EQ(p["note"], std::string(500, 'n'));
  EXPECT_TRUE(p["createdAt"].is_string());
  // Source fields are converted one by one: the label 5 and the ip true become text, the port
  // "8000" becomes a number, the null name becomes empty, and the extra member goes.
  Json expected_part = Json::parse(R"({
    "source": {"label": "5", "ip": "true", "port": 8000, "name": ""},
    "sections": ["inputs", "channels"],
    "values": {"/config/routing/IN/1-8": 3, "/ch/01/config/source": 2}
  })");
  EXPECT_EQ(p["parts"], Json::array({expected_part}));
  // The id stood after the parts in the input, so this shows that the output has its own member
  // order, with the id first.
  EXPECT_EQ(p.dump().substr(0, 7), R"({"id":")");

  // Without keep_id the given id is replaced by a new one of 36 characters.
  auto fresh = normalized(given, false);
  EXPECT_NE((*fresh)["id"], "kept-id");
  EXPECT_EQ((*fresh)["id"].get<std::string>().size(), 36u);

  // The older single-part form, with a name cut to 100 characters and a
  // creation time kept as given.
  Json old = {{"name", std::string(150, 'a')},
              {"createdAt", 1700000000000},
              {"values", {{"/config/routing/IN/1-8", 1}}},
              {"source", {{"label", "Desk"}, {"ip", "10.0.0.5"}, {"port", 70000}}}};
  // The values and source at the top level become the only part. The port 70000 is above 65535 and
  // turns into null, while the rest of the source is kept.
  auto converted = normalized(old, false);
  ASSERT_TRUE(converted);
  EXPECT_EQ((*converted)["name"], std::string(100, 'a'));
  EXPECT_EQ((*converted)["createdAt"], 1700000000000);
  EXPECT_EQ((*converted)["parts"][0]["source"],
            Json::parse(R"({"label":"Desk","ip":"10.0.0.5","port":null,"name":""})"));
  EXPECT_EQ((*converted)["parts"][0]["values"], Json::parse(R"({"/config/routing/IN/1-8":1})"));
}

// One store loads three files in turn, so each load must replace the list from the one before. A
// file whose elements all have parts stays untouched, while one with an older element is converted
// and written back.
TEST(PresetStoreLoad, ConvertsOlderElementsOnceAndLeavesCurrentFilesAlone) {
  test::TempDir dir;
  const std::string current = R"([{"id":"a","parts":[],"anything":1}])";
  { std::ofstream(dir.path() / "presets.json") << current; }
  PresetStore store;
  store.load(dir.path());
  EXPECT_EQ(store.list(), Json::parse(current));  // taken as it is, not rewritten
  // The raw text is compared because a rewrite could change the spacing and still parse to equal
  // JSON.
  std::ifstream in(dir.path() / "presets.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), current);

  // One element for each outcome: with parts it stays as it is, with values it is converted and
  // keeps its id, and with neither, or as a bare number, it is dropped. Four elements become two.
  const std::string mixed = R"([{"id":"a","parts":[]},{"id":"old","name":"Old","values":{"/config/routing/IN/1-8":2}},
                                {"id":"broken"},5])";
  { std::ofstream(dir.path() / "presets.json") << mixed; }
  store.load(dir.path());
  Json loaded = store.list();
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0], Json::parse(R"({"id":"a","parts":[]})"));
  EXPECT_EQ(loaded[1]["id"], "old");
  EXPECT_EQ(loaded[1]["name"], "Old");
  EXPECT_EQ(loaded[1]["parts"][0]["values"], Json::parse(R"({"/config/routing/IN/1-8":2})"));
  // The converted list is on disk as well, so a later load finds only elements with parts.
  EXPECT_EQ(read_json_file(dir.path(), "presets.json"), loaded);

  { std::ofstream(dir.path() / "presets.json") << R"({"not":"an array"})"; }
  // A file that parses but holds no array gives an empty list, not the list of the load before.
  store.load(dir.path());
  EXPECT_EQ(store.list(), Json::array());
}

// Stored elements do not pass through the normalisation that imports get, so unknown members,
// unknown paths and number forms must survive loading and later changes.
TEST(PresetStoreLoad, KeepsElementsOfOtherVersionsThroughChanges) {
  test::TempDir dir;
  Json own = Json::parse(R"({"id":"a","name":"A","note":"","createdAt":"2024-01-01T00:00:00.000Z","parts":[
    {"source":{"label":"Desk","ip":"10.0.0.5","port":10023,"name":"X32"},"sections":["inputs"],
     "values":{"/config/routing/IN/1-8":2}},
    {"source":null,"sections":[],"values":{}}]})");
  Json foreign = Json::parse(R"({"id":"b","parts":[{"values":{"/config/routing/IN/1-8":2.0,"/later/path":"x"}}],
    "later":{"k":1}})");
  { std::ofstream(dir.path() / "presets.json") << format_json_file(Json::array({own, foreign})); }
  PresetStore store;
  store.load(dir.path());
  // Comparing the text also checks the member order and the difference between 2 and 2.0, which a
  // JSON comparison treats as equal numbers.
  EXPECT_EQ(store.list().dump(), Json::array({own, foreign}).dump());
  EXPECT_EQ(store.part_values("a", 0), Json::parse(R"({"/config/routing/IN/1-8":2})"));
  EXPECT_EQ(store.part_values("a", 1), Json::object());
  // An index past the last part gives no value at all, unlike the empty object of a part that
  // exists but holds nothing.
  EXPECT_EQ(store.part_values("a", 2), std::nullopt);
  EXPECT_EQ(store.part_values("b", 0)->dump(), R"({"/config/routing/IN/1-8":2.0,"/later/path":"x"})");

  // A nullopt member leaves that field alone: here the name changes and the note is not added. The
  // check looks first for an error and then for an empty result.
  auto renamed = store.update("b", PresetChange{"B", std::nullopt});
  ASSERT_TRUE(renamed && *renamed);
  foreign["name"] = "B";
  EXPECT_EQ((*renamed)->dump(), foreign.dump());  // members it does not know stay, in place
  ASSERT_TRUE(store.update("a", PresetChange{std::nullopt, "n"}));
  own["note"] = "n";
  std::ifstream in(dir.path() / "presets.json");
  // Both changes are in the file, and changing one preset has not altered the other.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), format_json_file(Json::array({own, foreign})));
}

class PresetsApi : public testing::Test {
 protected:
  test::TempDir dir;
  // Must stay below dir: members are initialised in the order of declaration, and the server needs
  // the path.
  test::ServiceServer server{dir.path()};
  FakeConsole console;
  std::string mixer_id;

  void SetUp() override {
    // Set before the console is added, because adding it scans it; presets made by create()
    // therefore hold 4 for this path.
    console.set_value("/config/routing/IN/1-8", std::int32_t{4});
    auto added = server.call("POST", "/api/mixers", Json{{"ip", "127.0.0.1"}, {"port", console.port()}});
    ASSERT_EQ(added.status, 201);
    mixer_id = added.body["id"];
  }

  Json create(const std::string& name = "Show") {
    auto r = server.call("POST", "/api/presets",
                         Json{{"name", name}, {"note", "FOH"}, {"mixerIds", {mixer_id}}, {"sections", {"inputs"}}});
    // An EXPECT because the ASSERT macros work only in functions that return void; after a failure
    // the caller gets the error body.
    EXPECT_EQ(r.status, 201) << r.body;
    return r.body;
  }
};

TEST_F(PresetsApi, CreateFromAScannedConsole) {
  // Opened before the preset is created, so that the event cannot be missed.
  test::EventStream events(server.port(), server.admin);
  Json preset = create();
  EXPECT_TRUE(events.next_event("presets"));
  // Collected in iteration order, so the comparison checks the order of the members as well as
  // their names.
  std::vector<std::string> keys;
  for (const auto& [key, value] : preset.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "note", "createdAt", "parts"}));
  EXPECT_EQ(preset["name"], "Show");
  EXPECT_EQ(preset["note"], "FOH");
  ASSERT_EQ(preset["parts"].size(), 1u);
  Json part = preset["parts"][0];
  EXPECT_EQ(part["source"], Json({{"label", "FAKE"}, {"ip", "127.0.0.1"}, {"port", console.port()}, {"name", "FAKE"}}));
  EXPECT_EQ(part["sections"], Json::array({"inputs"}));
  EXPECT_EQ(part["values"].size(), 11u);
  EXPECT_EQ(part["values"].begin().key(), "/config/routing/routswitch");  // schema order
  EXPECT_EQ(part["values"]["/config/routing/IN/1-8"], 4);

  // The newest preset comes first, both in the listing and in the file.
  Json second = create("Second");
  auto listed = server.call("GET", "/api/presets").body;
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0], second);
  EXPECT_EQ(listed[1], preset);
  EXPECT_EQ(read_json_file(dir.path(), "presets.json"), listed);
}

TEST_F(PresetsApi, CreateChecksInOrder) {
  // This console does not answer, so it can be added only with force and has no scanned values.
  // That makes it the mixer for the "no_routing" case.
  FakeConsole silent;
  silent.silence();
  auto forced = server.call("POST", "/api/mixers", Json{{"ip", "127.0.0.1"}, {"port", silent.port()}, {"force", true}});
  ASSERT_EQ(forced.status, 201);
  std::string unscanned = forced.body["id"];
  // The label is emptied so that the error has to name the console by its ip.
  ASSERT_EQ(server.call("PATCH", "/api/mixers/" + unscanned, Json{{"label", ""}}).status, 200);

  struct Case {
    Json body;
    int status;
    std::string code;
  };
  // The second row has two faults, an unknown mixer and no sections, and shows that mixers are
  // checked first. In the last row one unscanned mixer is enough to refuse the request, although
  // the other has values. Both "mixerIds" and a single "mixerId" are accepted.
  const Case cases[] = {
      {{{"name", "x"}, {"mixerIds", Json::array()}, {"sections", {"inputs"}}}, 404, "mixer_not_found"},
      {{{"name", "x"}, {"mixerIds", {mixer_id, "nope"}}, {"sections", Json::array()}}, 404, "mixer_not_found"},
      {{{"name", "x"}, {"sections", {"inputs"}}}, 404, "mixer_not_found"},
      {{{"name", "x"}, {"mixerId", mixer_id}, {"sections", {"names", "status", "bogus"}}}, 400, "no_sections"},
      {{{"name", "x"}, {"mixerId", mixer_id}, {"sections", "inputs"}}, 400, "no_sections"},
      {{{"name", "   "}, {"mixerId", mixer_id}, {"sections", {"inputs"}}}, 400, "preset_name_required"},
      {{{"mixerId", mixer_id}, {"sections", {"inputs"}}}, 400, "preset_name_required"},
      {{{"name", "x"}, {"mixerIds", {mixer_id, unscanned}}, {"sections", {"inputs"}}}, 409, "no_routing"},
  };
  for (const auto& c : cases) {
    auto r = server.call("POST", "/api/presets", c.body);
    EXPECT_EQ(r.status, c.status) << c.body;
    EXPECT_EQ(r.code(), c.code) << c.body;
  }
  // Index 7 is the "no_routing" row, so it has to follow if rows are added before it or moved.
  auto no_routing = server.call("POST", "/api/presets", cases[7].body);
  EXPECT_EQ(no_routing.body["params"], Json({{"list", "127.0.0.1"}}));  // the ip stands in for an empty label
  EXPECT_EQ(server.call("POST", "/api/presets", "{").code(), "bad_json");
  // None of the refused requests has stored a preset.
  EXPECT_EQ(server.call("GET", "/api/presets").body, Json::array());

  Json many_ids = Json::array();
  // A repeated id is not merged: 33 times the same scanned mixer would make 33 parts, one over the
  // limit of 32.
  for (int i = 0; i < 33; ++i) many_ids.push_back(mixer_id);
  auto too_many = server.call("POST", "/api/presets", Json{{"name", "x"}, {"mixerIds", many_ids}, {"sections", {"inputs"}}});
  EXPECT_EQ(too_many.code(), "bad_preset");
}

TEST_F(PresetsApi, ExportImportRenameDelete) {
  Json original = create();
  // The export is the plain listing, which the import accepts as it is.
  Json exported = server.call("GET", "/api/presets").body;

  auto imported = server.call("POST", "/api/presets/import", exported);
  ASSERT_EQ(imported.status, 201);
  ASSERT_EQ(imported.body.size(), 1u);
  // Imported presets get new ids, so importing a preset that is still stored makes a copy and does
  // not replace it. Parts and creation time are kept.
  EXPECT_NE(imported.body[0]["id"], original["id"]);
  EXPECT_EQ(imported.body[0]["parts"], original["parts"]);
  EXPECT_EQ(imported.body[0]["createdAt"], original["createdAt"]);

  // All or nothing.
  Json three = Json::array({original, {{"parts", Json::array()}}, original});
  // The empty part list in the middle refuses its valid neighbours too. The count stays at 2: the
  // original and its first copy.
  EXPECT_EQ(server.call("POST", "/api/presets/import", three).code(), "bad_preset");
  EXPECT_EQ(server.call("GET", "/api/presets").body.size(), 2u);

  // A single object is accepted like an array of one, and the answer is an array either way. The
  // unknown path is dropped without an error.
  auto single = server.call("POST", "/api/presets/import", Json{{"parts", {part_with({{"/bogus", 1}})}}});
  ASSERT_EQ(single.status, 201);
  ASSERT_TRUE(single.body.is_array());
  EXPECT_EQ(single.body[0]["name"], "Preset");
  EXPECT_EQ(single.body[0]["parts"][0]["values"], Json::object());
  auto list = server.call("GET", "/api/presets").body;
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["id"], single.body[0]["id"]);
  EXPECT_EQ(list[1]["id"], imported.body[0]["id"]);

  std::string path = "/api/presets/" + original["id"].get<std::string>();
  // A blank name leaves the old one in place, while an empty note is allowed.
  EXPECT_EQ(server.call("PATCH", path, Json{{"name", "   "}, {"note", ""}}).body["name"], "Show");
  auto renamed = server.call("PATCH", path, Json{{"name", " " + std::string(150, 'r')}, {"note", 5}});
  // The leading space is kept and counts: of 151 characters the first 100 remain, the space and 99
  // letters.
  EXPECT_EQ(renamed.body["name"], " " + std::string(99, 'r'));
  EXPECT_EQ(renamed.body["note"], "");

  struct Case {
    std::string method, path, code;
  };
  // PATCH takes "import" for an id and finds no such preset. The rows with "not_found" are methods
  // or paths without an endpoint, even where the id in the path exists.
  const Case cases[] = {
      {"PATCH", "/api/presets/nope", "preset_not_found"},
      {"DELETE", "/api/presets/nope", "preset_not_found"},
      {"PATCH", "/api/presets/import", "preset_not_found"},
      {"GET", path, "not_found"},
      {"GET", "/api/presets/import", "not_found"},
      {"POST", path, "not_found"},
      {"PUT", "/api/presets", "not_found"},
      {"DELETE", path + "/x", "not_found"},
  };
  for (const auto& c : cases) EXPECT_EQ(server.call(c.method, c.path).code(), c.code) << c.method << " " << c.path;

  EXPECT_EQ(server.call("DELETE", path).body, Json({{"ok", true}}));
  // What remains is the imported copy and the single preset.
  EXPECT_EQ(server.call("GET", "/api/presets").body.size(), 2u);
  EXPECT_EQ(read_json_file(dir.path(), "presets.json")->size(), 2u);
}

TEST_F(PresetsApi, ViewersMayLookRescanAndApplyOnlyStoredPresetParts) {
  Json preset = create();
  std::string preset_id = preset["id"];
  // The flag is what tells the two viewers apart: only the first may rescan and apply preset
  // parts.
  std::string trusted = server.viewer_session("Stage", true);
  std::string plain = server.viewer_session("Guest", false);
  std::string mixer = "/api/mixers/" + mixer_id;
  console.set_value("/config/routing/IN/1-8", std::int32_t{9});  // the desk moved on
  // The rescan makes the server see 9 while the preset still holds 4, so applying the preset is a
  // real change. It also shows that this viewer may scan.
  ASSERT_EQ(server.call("POST", mixer + "/scan", "", trusted).status, 200);

  // The id and part are taken as Json so that the cases can send wrong types, such as null or "0".
  auto apply_body = [&](Json changes, Json id, Json part) {
    return Json{{"changes", std::move(changes)}, {"presetId", std::move(id)}, {"part", std::move(part)}};
  };
  Json back = {{"/config/routing/IN/1-8", 4}};
  struct Case {
    std::string method, path, body, token;
    int status;
    std::string code;
  };
  // The first row has a valid body and fails only for the viewer's rights. The next ones each
  // break one condition: a value other than the stored 4, a change that does not match the part, a
  // part that is missing, text or negative, and an unknown or null id. The body "{" gives 400 to
  // one viewer and 403 to the other, so rights are checked before the body is parsed.
  const Case refused[] = {
      {"POST", mixer + "/apply", apply_body(back, preset_id, 0).dump(), plain, 403, "read_only"},
      {"POST", mixer + "/apply", apply_body({{"/config/routing/IN/1-8", 5}}, preset_id, 0).dump(), trusted, 403, "read_only"},
      {"POST", mixer + "/apply", apply_body({{"/config/routing/IN/9-16", 1}}, preset_id, 0).dump(), trusted, 403, "read_only"},
      {"POST", mixer + "/apply", apply_body(back, preset_id, 1).dump(), trusted, 403, "read_only"},
      {"POST", mixer + "/apply", apply_body(back, preset_id, "0").dump(), trusted, 403, "read_only"},
      {"POST", mixer + "/apply", apply_body(back, preset_id, -1).dump(), trusted, 403, "read_only"},
      {"POST", mixer + "/apply", apply_body(back, "nope", 0).dump(), trusted, 403, "read_only"},
      {"POST", mixer + "/apply", apply_body(back, nullptr, 0).dump(), trusted, 403, "read_only"},
      {"POST", mixer + "/apply", "{", trusted, 400, "bad_json"},
      {"POST", mixer + "/apply", "{", plain, 403, "read_only"},
      {"POST", mixer + "/scan/x", "", trusted, 403, "read_only"},
      {"PATCH", mixer, R"({"label":"x"})", trusted, 403, "read_only"},
      {"DELETE", mixer, "", trusted, 403, "read_only"},
      {"POST", "/api/mixers", "{", trusted, 403, "read_only"},
      {"POST", "/api/demo", "", trusted, 403, "read_only"},
      {"POST", "/api/presets", "", trusted, 403, "read_only"},
      {"POST", "/api/presets/import", "[]", trusted, 403, "read_only"},
      {"DELETE", "/api/presets/" + preset_id, "", trusted, 403, "read_only"},
      {"PATCH", "/api/auth/viewers/x", "{}", trusted, 403, "admin_only"},
  };
  for (const auto& c : refused) {
    auto r = server.call(c.method, c.path, c.body, c.token);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path << " " << c.body;
    EXPECT_EQ(r.code(), c.code) << c.method << " " << c.path << " " << c.body;
  }
  // One read comes from adding the console in SetUp() and one from the rescan. A third message
  // would mean that a refused request had reached the console.
  EXPECT_EQ(console.count("/config/routing/IN/1-8"), 2u);  // the two scans' reads, no write

  EXPECT_EQ(server.call("GET", "/api/presets", "", plain).status, 200);
  EXPECT_EQ(server.call("GET", "/api/schema", "", plain).status, 200);
  // Reading is open to both viewers, so an unknown mixer is reported as such and not as a lack of
  // rights.
  EXPECT_EQ(server.call("GET", "/api/mixers/nope", "", plain).code(), "mixer_not_found");
  // No changes at all also count as matching the part, and the answer is a success with nothing
  // applied.
  auto empty = server.call("POST", mixer + "/apply", apply_body(Json::object(), preset_id, 0), trusted);
  EXPECT_EQ(empty.body, Json::parse(R"({"applied":0,"failed":[]})"));
  // 4.0 matches the stored 4, because the values are compared as numbers and not as text.
  auto applied = server.call("POST", mixer + "/apply", apply_body({{"/config/routing/IN/1-8", 4.0}}, preset_id, 0), trusted);
  EXPECT_EQ(applied.status, 200) << applied.body;
  EXPECT_EQ(applied.body, Json::parse(R"({"applied":1,"failed":[]})"));
  // The server's own copy went from 9 to 4 without another scan.
  EXPECT_EQ(server.call("GET", "/api/mixers", "", plain).body[0]["values"]["/config/routing/IN/1-8"], 4);
}

TEST(ServiceRestart, ASecondServerOnTheSameDirectoryKeepsMixersAndPresets) {
  test::TempDir dir;
  FakeConsole console;
  Json before_mixers, before_presets;
  {
    test::ServiceServer first(dir.path());
    // The demo is added before the console, so it is element 0 and the console element 1 in all
    // the checks below.
    ASSERT_EQ(first.call("POST", "/api/demo").status, 201);
    auto added = first.call("POST", "/api/mixers", Json{{"ip", "127.0.0.1"}, {"port", console.port()}, {"label", "Desk"}});
    ASSERT_EQ(added.status, 201);
    ASSERT_EQ(first.call("POST", "/api/presets", Json{{"name", "Show"}, {"mixerId", added.body["id"]},
                                                     {"sections", {"inputs", "config"}}}).status, 201);
    // Kept outside the block, since the first server's handle is gone when they are compared.
    before_mixers = first.call("GET", "/api/mixers").body;
    before_presets = first.call("GET", "/api/presets").body;
  }  // the first server keeps running; only its handle goes

  test::ServiceServer second(dir.path());
  EXPECT_EQ(second.call("GET", "/api/presets").body, before_presets);
  Json after = second.call("GET", "/api/mixers").body;
  ASSERT_EQ(after.size(), 2u);
  // Only id and label are compared here; the whole elements differ, as the demo comes back on
  // another port.
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(after[i]["id"], before_mixers[i]["id"]);
    EXPECT_EQ(after[i]["label"], before_mixers[i]["label"]);
  }
  EXPECT_EQ(after[0]["demo"], true);
  EXPECT_NE(after[0]["port"], before_mixers[0]["port"]);  // a fresh simulator
  EXPECT_EQ(after[1]["port"], console.port());
  EXPECT_FALSE(after[1].contains("demo"));

  // The start-up thread identifies and scans both consoles.
  ASSERT_TRUE(FakeConsole::eventually([&] {
    // The scans run in the background after the server already answers, so both times are awaited
    // before scanned values are read. The limit is 10 seconds.
    Json now = second.call("GET", "/api/mixers").body;
    return now[0]["lastScan"].is_string() && now[1]["lastScan"].is_string();
  }, 10000ms));
  Json scanned = second.call("GET", "/api/mixers").body;
  EXPECT_EQ(scanned[0]["info"]["name"], "X32-DEMO");
  EXPECT_EQ(scanned[1]["values"].size(), 323u);

  std::string demo_id = after[0]["id"];
  // An empty change is accepted, and afterwards the file holds the port of the new simulator, not
  // the one stored by the first server.
  ASSERT_EQ(second.call("PATCH", "/api/mixers/" + demo_id, Json::object()).status, 200);
  EXPECT_EQ((*read_json_file(dir.path(), "mixers.json"))[0]["port"], after[0]["port"]);
}

TEST(ServiceStartup, ReadsStoredConsolesTolerantly) {
  test::TempDir dir;
  {
    std::ofstream(dir.path() / "mixers.json") << R"([
      {"id":"a","ip":"127.0.0.1","port":0,"label":5},
      {"id":"b","ip":"127.0.0.1","port":70000,"label":false},
      {"id":"c","ip":"127.0.0.1","port":"10024","label":[1]},
      {"id":"d","ip":"127.0.0.1","port":1e3},
      {"id":"e","ip":"127.0.0.1","port":10025,"label":"Desk","demo":"true"},
      {"id":1,"ip":"127.0.0.1"}, {"id":"f"}, "junk"])";
  }
  test::ServiceServer server(dir.path());
  Json list = server.call("GET", "/api/mixers").body;
  // Of the eight elements five are kept; the one with a number as id, the one without an ip and
  // the bare string are dropped.
  ASSERT_EQ(list.size(), 5u);
  // Only a whole number in range is kept as port: 0, 70000, the text "10024" and the
  // floating-point 1e3 all fall back to 10023. Labels become text: 5 gives "5", false or a missing
  // label gives an empty one, and an array gives "[object Object]".
  const std::tuple<std::string, int, std::string> expected[] = {
      {"a", 10023, "5"}, {"b", 10023, ""}, {"c", 10023, "[object Object]"}, {"d", 10023, ""}, {"e", 10025, "Desk"}};
  // Element "e" has the text "true" as its demo member, which does not make it a demo console.
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(list[i]["id"], std::get<0>(expected[i]));
    EXPECT_EQ(list[i]["port"], std::get<1>(expected[i]));
    EXPECT_EQ(list[i]["label"], std::get<2>(expected[i]));
    // Whether one comes online depends on what answers on this machine's
    // console port, so "online" is not looked at.
    EXPECT_FALSE(list[i].contains("demo"));
  }

  test::TempDir other;
  { std::ofstream(other.path() / "mixers.json") << R"({"id":"a","ip":"127.0.0.1"})"; }
  // The object would be a valid element inside an array; on its own it gives an empty list, and
  // the server still starts.
  test::ServiceServer empty(other.path());
  EXPECT_EQ(empty.call("GET", "/api/mixers").body, Json::array());
}

}  // namespace
}  // namespace veldrin

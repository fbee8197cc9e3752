/*
 * Covers the list of viewers and the file behind it. Loading keeps the usable records, and adding,
 * updating and removing each save the whole list, so the tests compare what the store returns with
 * what the file holds. The caller passes in finished hashes, which lets most steps use short
 * placeholder texts without running scrypt. A change that cannot be saved must leave the list in
 * memory as it was.
 */
#include "auth/viewers.h"

#include <gtest/gtest.h>

#include <fstream>

#include "server/reply.h"
#include "store/json_file.h"
#include "support/temp_dir.h"

namespace veldrin {
namespace {

// A stored record whose hash no password derives, without the cost of scrypt.
Json unmatchable_viewer(int i) {
  return Json{{"id", "id-" + std::to_string(i)}, {"name", "V" + std::to_string(i)}, {"salt", "s"},
              {"hash", "not-hex"}, {"allowPresets", false}};
}

// ASSERT_TRUE needs a function returning void. A failure leaves only this helper, and the calling
// test goes on.
void write_viewers(const std::filesystem::path& dir, const Json& value) {
  ASSERT_TRUE(write_json_file(dir, kViewersFile, value));
}

TEST(Viewers, LoadingToleratesBadRecords) {
  test::TempDir dir;
  ViewerStore store;
  // A missing file is an empty list, not an error.
  store.load(dir.path());
  EXPECT_TRUE(store.list().empty());

  // Valid JSON, but an object where an array is expected: nothing is loaded.
  std::ofstream(dir.path() / kViewersFile) << R"({"id": "x"})";
  store.load(dir.path());
  EXPECT_TRUE(store.list().empty());

  // A record is kept only if id, salt and hash are all strings, which drops the last four. Name
  // and allowPresets are repaired instead: a missing or non-text name becomes empty, and anything
  // but a boolean true becomes false.
  write_viewers(dir.path(), Json::parse(R"([
    {"id": "a", "name": "Stage", "salt": "s", "hash": "h", "allowPresets": true},
    {"id": "b", "salt": "s", "hash": "h", "allowPresets": "yes"},
    {"id": "c", "name": 7, "salt": "s", "hash": "h"},
    {"id": "d", "name": "no hash", "salt": "s"},
    {"id": 5, "salt": "s", "hash": "h"},
    {"name": "no id", "salt": "s", "hash": "h"},
    "text"
  ])"));
  store.load(dir.path());
  auto list = store.list();
  ASSERT_EQ(list.size(), 3u);
  // The JSON form leaves out salt and hash.
  EXPECT_EQ(viewer_json(list[0]).dump(), R"({"id":"a","name":"Stage","allowPresets":true})");
  EXPECT_EQ(viewer_json(list[1]).dump(), R"({"id":"b","name":"","allowPresets":false})");
  EXPECT_EQ(viewer_json(list[2]).dump(), R"({"id":"c","name":"","allowPresets":false})");
  EXPECT_EQ(store.viewer_by_id("c")->name, "");
  EXPECT_FALSE(store.viewer_by_id("d"));
}

TEST(Viewers, AddUpdateRemoveAreSavedInOrder) {
  test::TempDir dir;
  ViewerStore store;
  store.load(dir.path());
  // Names are cut to 60 characters and not refused, so 70 letters come back as 60.
  auto added = store.add(std::string(70, 'n'), SaltedHash{"salt1", "hash1"}, true);
  ASSERT_TRUE(added);
  EXPECT_EQ(added->name, std::string(60, 'n'));
  EXPECT_EQ(added->id.size(), 36u);
  ASSERT_TRUE(store.add("Second", SaltedHash{"salt2", "hash2"}, false));

  auto file = read_json_file(dir.path(), kViewersFile);
  ASSERT_TRUE(file && file->is_array() && file->size() == 2);
  // Collects the keys as they stand in the file, because their order is part of what is checked.
  std::vector<std::string> keys;
  for (const auto& item : (*file)[0].items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "salt", "hash", "allowPresets"}));
  EXPECT_EQ((*file)[1]["name"], "Second");

  ViewerChange change;
  // 5 characters and 60 x make 65, so 5 x are cut. The limit counts characters: the first part
  // takes 9 bytes in UTF-8, and a limit in bytes would leave 51 x instead of 55.
  change.name = "Żółć " + std::string(60, 'x');
  change.password = SaltedHash{"salt3", "hash3"};
  auto updated = store.update(added->id, change);
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->name, "Żółć " + std::string(55, 'x'));
  // The change did not set this field, so the value from add stays.
  EXPECT_TRUE(updated->allow_presets);
  file = read_json_file(dir.path(), kViewersFile);
  EXPECT_EQ((*file)[0]["salt"], "salt3");

  ViewerChange empty_name;
  empty_name.name = "";
  EXPECT_EQ(store.update(added->id, empty_name).error().code, "viewer_name_empty");
  EXPECT_EQ(store.update("nope", empty_name).error().code, "viewer_not_found");  // lookup comes first
  EXPECT_EQ(http_status(store.update("nope", empty_name).error().kind), 404);
  // Removing an unknown id is an error as well, not a silent success.
  EXPECT_EQ(http_status(store.remove("nope").error().kind), 404);

  ASSERT_TRUE(store.remove(added->id));
  file = read_json_file(dir.path(), kViewersFile);
  ASSERT_EQ(file->size(), 1u);
  // Removing the first record leaves the other one in place.
  EXPECT_EQ((*file)[0]["name"], "Second");
}

TEST(Viewers, FiftyAtMost) {
  test::TempDir dir;
  Json fifty = Json::array();
  // Fills the store to its limit through the file, with ids id-0 to id-49.
  for (int i = 0; i < 50; ++i) fifty.push_back(unmatchable_viewer(i));
  write_viewers(dir.path(), fifty);
  ViewerStore store;
  store.load(dir.path());
  auto refused = store.add("One more", SaltedHash{"s", "h"}, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "viewer_limit");
  EXPECT_EQ(http_status(refused.error().kind), 400);
  EXPECT_EQ(refused.error().params, Json({{"max", 50}}));
  // Brings the count down to 49, so the same add succeeds. The limit is on the present number, not
  // on how many were ever added.
  ASSERT_TRUE(store.remove("id-0"));
  EXPECT_TRUE(store.add("One more", SaltedHash{"s", "h"}, false));
}

TEST(Viewers, FailedSaveChangesNothing) {
  test::TempDir dir;
  // Saved while the directory still exists, so the store starts with one known viewer to update
  // and remove.
  write_viewers(dir.path(), Json::array({unmatchable_viewer(1)}));
  ViewerStore store;
  store.load(dir.path());
  // The data directory disappears: every save fails.
  std::filesystem::remove_all(dir.path());

  auto added = store.add("New", SaltedHash{"s", "h"}, false);
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().code, "save_failed");
  EXPECT_EQ(http_status(added.error().kind), 500);
  ViewerChange rename;
  rename.name = "Renamed";
  auto updated = store.update("id-1", rename);
  ASSERT_FALSE(updated);
  EXPECT_EQ(http_status(updated.error().kind), 500);
  auto removed = store.remove("id-1");
  ASSERT_FALSE(removed);
  EXPECT_EQ(http_status(removed.error().kind), 500);
  EXPECT_EQ(removed.error().code, "save_failed");

  // The list still equals the last successful save: the new viewer is absent, the name is the old
  // one and the removed viewer is still there.
  auto list = store.list();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "V1");
}

}  // namespace
}  // namespace veldrin

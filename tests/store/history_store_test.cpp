#include "store/history_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "support/temp_dir.h"

namespace veldrin {
namespace {

const std::string kMixer = "0b7d6c1e-2f3a-4b5c-8d9e-0a1b2c3d4e5f";
const Json kAdmin = {{"role", "admin"}};
const std::string kOtherLine =
    R"({"id":"e3","at":"2023-11-14T22:13:20.000Z","by":{"role":"admin"},"preset":null,)"
    R"("changes":[{"path":"/ch/05/config/source","before":0,"after":1,"ok":true}]})";

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

HistoryChange change(const std::string& path, Json before, Json after, bool ok = true) {
  return {path, std::move(before), std::move(after), ok};
}

// Paths of an entry's changes with their before and after, as "path:before>after".
std::vector<std::string> changes_of(const Json& entry) {
  std::vector<std::string> out;
  for (const auto& c : entry["changes"]) {
    out.push_back(c["path"].get<std::string>() + ":" + c["before"].dump() + ">" + c["after"].dump());
  }
  return out;
}

class HistoryStoreTest : public testing::Test {
 protected:
  test::TempDir dir;
  std::uint64_t now = 1'700'000'000'000;

  std::unique_ptr<HistoryStore> open(HistoryLimits limits = {}) {
    auto store = std::make_unique<HistoryStore>(dir.path(), limits);
    store->clock = [this] { return now; };
    return store;
  }
  std::filesystem::path file() const { return dir.path() / history_file_name(kMixer); }
};

TEST_F(HistoryStoreTest, EntriesAreLinesNewestLastAndPagesNewestFirst) {
  auto store = open();
  std::vector<std::string> ids;
  for (int i = 0; i < 5; ++i) {
    auto entry = store->add(kMixer, kAdmin, i == 0 ? Json("Show A") : Json(nullptr),
                            {change("/ch/01/config/source", i, i + 1), change("/ch/02/config/source", 0, 3, false)});
    ASSERT_TRUE(entry.has_value()) << entry.error();
    ids.push_back((**entry)["id"]);
    now += 1000;
  }
  auto lines = lines_of(file_text(file()));
  ASSERT_EQ(lines.size(), 5u);
  Json first = Json::parse(lines[0]);
  std::vector<std::string> keys;
  for (const auto& [key, value] : first.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "at", "by", "preset", "changes"}));
  EXPECT_EQ(first["at"], "2023-11-14T22:13:20.000Z");
  EXPECT_EQ(first["preset"], "Show A");
  EXPECT_EQ(first["changes"][1], Json::parse(R"({"path":"/ch/02/config/source","before":0,"after":3,"ok":false})"));

  auto page = store->page(kMixer, std::nullopt, 2);
  ASSERT_TRUE(page);
  ASSERT_EQ(page->size(), 2u);
  EXPECT_EQ((*page)[0]["id"], ids[4]);
  EXPECT_EQ((*page)[1]["id"], ids[3]);
  auto older = store->page(kMixer, ids[3], 50);
  ASSERT_TRUE(older);
  ASSERT_EQ(older->size(), 3u);
  EXPECT_EQ((*older)[0]["id"], ids[2]);
  EXPECT_EQ((*older)[2]["id"], ids[0]);
  EXPECT_EQ(store->page(kMixer, ids[0], 50)->size(), 0u);
  EXPECT_FALSE(store->page(kMixer, "not-an-entry", 50));

  // A fresh store (a restart) reads the same history.
  auto again = open();
  auto reread = again->page(kMixer, std::nullopt, 50);
  ASSERT_TRUE(reread);
  ASSERT_EQ(reread->size(), 5u);
  EXPECT_EQ((*reread)[0]["id"], ids[4]);
  EXPECT_EQ((*reread)[4], Json::parse(lines[0]));
}

TEST_F(HistoryStoreTest, ConsoleBatchesMergeWithinTenSecondsOfTheLastConsoleEntry) {
  auto store = open();
  auto first = store->add_console_batch(kMixer, {change("/ch/01/config/source", 1, 5)});
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ((**first)["by"], Json({{"role", "console"}}));
  EXPECT_TRUE((**first)["preset"].is_null());

  now += 9000;
  auto merged = store->add_console_batch(
      kMixer, {change("/ch/01/config/source", 5, 7), change("/ch/02/config/source", 2, 4)});
  ASSERT_TRUE(merged.has_value());
  EXPECT_EQ((**merged)["id"], (**first)["id"]);
  EXPECT_EQ(changes_of(**merged), (std::vector<std::string>{"/ch/01/config/source:1>7", "/ch/02/config/source:2>4"}));

  // Measured from the last batch, not from the first: 9 s later it still joins.
  now += 9000;
  auto back = store->add_console_batch(kMixer, {change("/ch/02/config/source", 4, 2)});
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(changes_of(**back), (std::vector<std::string>{"/ch/01/config/source:1>7"}));

  now += 10001;
  auto later = store->add_console_batch(kMixer, {change("/ch/03/config/source", 0, 1)});
  ASSERT_TRUE(later.has_value());
  EXPECT_NE((**later)["id"], (**first)["id"]);

  // An entry of ours in between ends the merging.
  now += 1000;
  ASSERT_TRUE(store->add(kMixer, kAdmin, nullptr, {change("/ch/04/config/source", 0, 1)}).has_value());
  now += 1000;
  auto after_ours = store->add_console_batch(kMixer, {change("/ch/05/config/source", 0, 1)});
  ASSERT_TRUE(after_ours.has_value());
  EXPECT_NE((**after_ours)["id"], (**later)["id"]);

  auto page = store->page(kMixer, std::nullopt, 50);
  ASSERT_TRUE(page);
  ASSERT_EQ(page->size(), 4u);
  EXPECT_EQ((*page)[3]["id"], (**first)["id"]);
  EXPECT_EQ(changes_of((*page)[3]), (std::vector<std::string>{"/ch/01/config/source:1>7"}));
  // Read back after a restart, the merged entry is there once, as last written.
  auto reread = open()->page(kMixer, std::nullopt, 50);
  ASSERT_TRUE(reread);
  EXPECT_EQ(*reread, *page);
}

TEST_F(HistoryStoreTest, ConsoleBatchesLeaveOutOwnWritesAndFirstReadings) {
  HistoryLimits limits;
  limits.own_write_ms = 2000;
  auto store = open(limits);
  store->expect_own_writes(kMixer, {{"/ch/01/config/source", 7}});
  // A first reading (nothing known before) and our own write: nothing to record.
  auto nothing = store->add_console_batch(
      kMixer, {change("/ch/09/config/source", nullptr, 4), change("/ch/01/config/source", 3, 7)});
  ASSERT_TRUE(nothing.has_value());
  EXPECT_FALSE(nothing->has_value());
  EXPECT_FALSE(std::filesystem::exists(file()));

  store->end_own_writes(kMixer);
  now += 1500;
  // Another value on the same path is the console's; the echo of ours is not.
  auto desk = store->add_console_batch(
      kMixer, {change("/ch/01/config/source", 7, 2), change("/ch/01/config/source", 3, 7)});
  ASSERT_TRUE(desk.has_value());
  EXPECT_EQ(changes_of(**desk), (std::vector<std::string>{"/ch/01/config/source:7>2"}));

  now += 1000;  // the marks have expired: the same value is now the console's
  auto expired = store->add_console_batch(kMixer, {change("/ch/01/config/source", 2, 7)});
  ASSERT_TRUE(expired.has_value());
  EXPECT_TRUE(expired->has_value());
}

TEST_F(HistoryStoreTest, TheBoundsDropTheOldestByRewritingTheFile) {
  struct Case {
    const char* name;
    HistoryLimits limits;
    int adds;
    std::size_t kept;
  };
  HistoryLimits by_count;
  by_count.entries = 10;
  HistoryLimits by_bytes;
  by_bytes.bytes = 2000;
  for (const auto& c : {Case{"count", by_count, 11, 9}, Case{"bytes", by_bytes, 40, 0}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(file());
    auto store = open(c.limits);
    std::vector<std::string> ids;
    for (int i = 0; i < c.adds; ++i) {
      auto entry = store->add(kMixer, kAdmin, nullptr, {change("/ch/01/config/source", i, i + 1)});
      ASSERT_TRUE(entry.has_value());
      ids.push_back((**entry)["id"]);
    }
    auto text = file_text(file());
    auto lines = lines_of(text);
    EXPECT_LE(lines.size(), c.limits.entries);
    EXPECT_LE(text.size(), c.limits.bytes);
    if (c.kept != 0) {
      EXPECT_EQ(lines.size(), c.kept);
    }
    // The newest are kept, in order, and the oldest are gone.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(Json::parse(lines.back())["id"], ids.back());
    EXPECT_EQ(Json::parse(lines.front())["id"], ids[ids.size() - lines.size()]);
    EXPECT_FALSE(store->page(kMixer, ids.front(), 1));
    EXPECT_FALSE(std::filesystem::exists(file().string() + ".tmp"));
  }
}

// The entries kept in memory (in blocks shared by many lines) must stay
// what the file says through appends, merges and rewrites, over many blocks
// and with a line longer than a block's share.
TEST_F(HistoryStoreTest, KeptEntriesMatchTheFileThroughMergesAndRewrites) {
  HistoryLimits limits;
  limits.entries = 300;
  auto store = open(limits);
  const std::string padding(500, 'p');
  for (int i = 0; i < 400; ++i) {
    std::string name = padding + std::to_string(i);
    if (i == 350) name = std::string(40000, 'l');
    ASSERT_TRUE(store->add(kMixer, kAdmin, nullptr, {change("/ch/01/config/name", "a", name)}).has_value());
    if (i % 7 == 0) {  // a console batch, then one joining it
      now += 20000;
      for (int j = 0; j < 2; ++j) {
        auto batch = store->add_console_batch(kMixer, {change("/ch/02/config/name", "b", name + std::to_string(j))});
        ASSERT_TRUE(batch.has_value() && batch->has_value());
      }
    }
  }
  // The file's entries newest first, a later line of an id replacing it.
  std::vector<std::string> order;
  std::map<std::string, Json> by_id;
  for (const auto& line : lines_of(file_text(file()))) {
    Json entry = Json::parse(line);
    if (!by_id.contains(entry["id"])) order.insert(order.begin(), entry["id"].get<std::string>());
    by_id[entry["id"]] = entry;
  }
  ASSERT_GT(order.size(), 250u);
  std::vector<Json> expected;
  for (const auto& id : order) expected.push_back(by_id[id]);

  auto live = store->page(kMixer, std::nullopt, 1000);
  auto reloaded = open(limits)->page(kMixer, std::nullopt, 1000);
  ASSERT_TRUE(live && reloaded);
  EXPECT_EQ(*live, expected);
  EXPECT_EQ(*reloaded, expected);
}

TEST_F(HistoryStoreTest, UnreadableLinesAreSkippedLoggedOnceAndKeptAside) {
  struct Case {
    const char* name;
    std::string tail;  // after two good lines
    std::size_t good;
  };
  auto store = open();
  std::string good;
  for (int i = 0; i < 2; ++i) {
    auto entry = store->add(kMixer, kAdmin, nullptr, {change("/ch/01/config/source", i, i + 1)});
    ASSERT_TRUE(entry.has_value());
    good += (*entry)->dump() + "\n";
  }
  for (const auto& c : {Case{"torn last line", R"({"id":"x","at":"2023-)", 2},
                        Case{"damaged middle line", "not json\n" + kOtherLine + "\n", 3}}) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove(entry.path());
    std::ofstream(file(), std::ios::binary) << good << c.tail;

    testing::internal::CaptureStderr();
    auto reopened = open();
    auto page = reopened->page(kMixer, std::nullopt, 50);
    std::string logged = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->size(), c.good);
    EXPECT_NE(logged.find("Nie można odczytać " + history_file_name(kMixer) + ": 1 of "), std::string::npos)
        << logged;
    EXPECT_NE(logged.find("Zachowano nieczytelny plik"), std::string::npos) << logged;

    // The damaged file is kept aside, the file holds the good lines and new
    // entries follow them on lines of their own.
    std::size_t kept_aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      if (entry.path().filename().string().starts_with(history_file_name(kMixer) + ".unreadable-")) {
        ++kept_aside;
        EXPECT_EQ(file_text(entry.path()), good + c.tail);
      }
    }
    EXPECT_EQ(kept_aside, 1u);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(reopened->add(kMixer, kAdmin, nullptr, {change("/ch/03/config/source", 0, 1)}).has_value());
    auto third = open()->page(kMixer, std::nullopt, 50);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(third);
    EXPECT_EQ(third->size(), c.good + 1);
  }
}

TEST_F(HistoryStoreTest, RemovingAConsoleDeletesItsFileAndStopsRecording) {
  auto store = open();
  ASSERT_TRUE(store->add(kMixer, kAdmin, nullptr, {change("/ch/01/config/source", 0, 1)}).has_value());
  ASSERT_TRUE(std::filesystem::exists(file()));
  store->remove(kMixer);
  EXPECT_FALSE(std::filesystem::exists(file()));
  auto late = store->add_console_batch(kMixer, {change("/ch/01/config/source", 1, 2)});
  ASSERT_TRUE(late.has_value());
  EXPECT_FALSE(late->has_value());
  EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(HistoryStoreTest, AFailedWriteIsReportedAndTheEntryNotKept) {
  auto store = open();
  ASSERT_TRUE(store->add(kMixer, kAdmin, nullptr, {change("/ch/01/config/source", 0, 1)}).has_value());
  std::filesystem::remove(file());
  std::filesystem::create_directory(file());  // every append now fails
  auto failed = store->add(kMixer, kAdmin, nullptr, {change("/ch/02/config/source", 0, 1)});
  EXPECT_FALSE(failed.has_value());
  auto page = store->page(kMixer, std::nullopt, 50);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->size(), 1u);
}

TEST(HistoryFileName, AnIdThatIsNoPlainNameNeverNamesAPath) {
  EXPECT_EQ(history_file_name("0b7d6c1e-2f3a-4b5c-8d9e-0a1b2c3d4e5f"),
            "history-0b7d6c1e-2f3a-4b5c-8d9e-0a1b2c3d4e5f.jsonl");
  for (const std::string& id : std::vector<std::string>{"../mixers", "a/b", "", std::string(100, 'a'), std::string("x\0y", 3)}) {
    std::string name = history_file_name(id);
    EXPECT_EQ(name.find('/'), std::string::npos) << name;
    EXPECT_EQ(name.find(".."), std::string::npos) << name;
    EXPECT_LT(name.size(), 255u);
    EXPECT_TRUE(name.starts_with("history-x") && name.ends_with(".jsonl")) << name;
  }
}

}  // namespace
}  // namespace veldrin

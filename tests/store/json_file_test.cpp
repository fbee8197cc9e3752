#include "store/json_file.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>
#include <vector>

#include "core/hex.h"
#include "store/clock.h"
#include "store/random.h"
#include "support/temp_dir.h"

namespace veldrin {
namespace {

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void put(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

struct ReadCase {
  const char* name;
  std::string content;
  bool readable;
};

TEST(ReadJsonFile, AcceptsOnlyOneStrictValue) {
  const std::vector<ReadCase> cases = {
      {"empty array and newline", "[]\n", true},
      {"trailing blanks", "{\"a\":1}  \r\n\t", true},
      {"garbage after array", "[]x", false},
      {"two values", "[] []", false},
      {"comment", "// c\n[]", false},
      {"trailing comma", "[1,]", false},
      {"bad utf-8", "[\"\xff\"]", false},
      {"128 levels", std::string(128, '[') + std::string(128, ']'), true},
      {"129 levels", std::string(129, '[') + std::string(129, ']'), false},
      {"brackets inside strings do not count", "[\"" + std::string(200, '[') + "\"]", true},
      {"empty file", "", false},
      {"number beyond double", "[1e400]", false},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    put(dir.path() / "f.json", c.content);
    testing::internal::CaptureStderr();
    auto value = read_json_file(dir.path(), "f.json");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(value.has_value(), c.readable) << c.name;
    if (c.readable) {
      EXPECT_EQ(err, "") << c.name;
    } else {
      EXPECT_TRUE(err.starts_with("Nie można odczytać f.json: ")) << c.name << ": " << err;
      // Syntax errors name their place; a number beyond range is reported by value.
      EXPECT_NE(err.find(c.content == "[1e400]" ? "1e400" : "line"), std::string::npos) << c.name << ": " << err;
    }
  }
}

TEST(ReadJsonFile, MissingFileIsSilent) {
  test::TempDir dir;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(read_json_file(dir.path(), "mixers.json").has_value());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(WriteJsonFile, WritesTheFileFormAndReplacesAtomically) {
  test::TempDir dir;
  Json v = Json::object();
  v["name"] = "Zażółć “x”";
  v["list"] = Json::array({1, 2.5, 0.1});
  v["empty"] = Json::array();
  v["obj"] = Json::object();
  v["b"] = true;
  put(dir.path() / "presets.json", "old");
  ASSERT_TRUE(write_json_file(dir.path(), "presets.json", v).has_value());
  EXPECT_EQ(slurp(dir.path() / "presets.json"),
            "{\n  \"name\": \"Zażółć “x”\",\n  \"list\": [\n    1,\n    2.5,\n    0.1\n  ],\n"
            "  \"empty\": [],\n  \"obj\": {},\n  \"b\": true\n}");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "presets.json.tmp"));
  auto back = read_json_file(dir.path(), "presets.json");
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, v);
  EXPECT_EQ(back->begin().key(), "name");
}

TEST(WriteJsonFile, FailureLeavesTheOldFile) {
  test::TempDir dir;
  put(dir.path() / "auth.json", "{}");
  // A directory in the temporary file's place makes the write fail.
  std::filesystem::create_directory(dir.path() / "auth.json.tmp");
  auto r = write_json_file(dir.path(), "auth.json", Json::array({1}));
  ASSERT_FALSE(r.has_value());
  EXPECT_FALSE(r.error().empty());
  EXPECT_EQ(slurp(dir.path() / "auth.json"), "{}");
}

TEST(WriteJsonFile, ConcurrentWritersNeverLeaveAPartialFile) {
  test::TempDir dir;
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        Json v = Json::array();
        for (int k = 0; k < 200; ++k) v.push_back(t * 1000 + i);
        ASSERT_TRUE(write_json_file(dir.path(), "mixers.json", v).has_value());
      }
    });
  }
  for (auto& w : writers) w.join();
  auto v = read_json_file(dir.path(), "mixers.json");
  ASSERT_TRUE(v);
  ASSERT_EQ(v->size(), 200u);
  for (const auto& x : *v) EXPECT_EQ(x, (*v)[0]);
}

TEST(Ids, NewIdIsVersionFourUuid) {
  std::string a = new_id(), b = new_id();
  EXPECT_NE(a, b);
  for (const auto& id : {a, b}) {
    ASSERT_EQ(id.size(), 36u);
    EXPECT_EQ(id[14], '4');
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    for (std::size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ(id[i], '-');
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos);
  }
  EXPECT_EQ(random_bytes(32).size(), 32u);
  EXPECT_EQ(hex(std::string("\x00\xff\x1a", 3)), "00ff1a");
}

TEST(Clock, IsoTime) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {1005, "1970-01-01T00:00:01.005Z"},
      {951782400000ull, "2000-02-29T00:00:00.000Z"},
      {1781234567890ull, "2026-06-12T03:22:47.890Z"},
  };
  for (auto [ms, text] : cases) EXPECT_EQ(iso_time(ms), text) << ms;
  EXPECT_GT(now_ms(), 1700000000000ull);
}

}  // namespace
}  // namespace veldrin

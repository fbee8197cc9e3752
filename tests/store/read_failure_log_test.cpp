#include "store/json_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace veldrin {
namespace {

TEST(ReadJsonFile, ParseErrorsAreLoggedWithoutTheFilesContent) {
  test::TempDir dir;
  const std::string hash = "c0ffee00c0ffee00c0ffee00";
  std::ofstream(dir.path() / "auth.json") << R"({"salt": "0123456789abcdef", "hash": ")" << hash << R"(" x})";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(read_json_file(dir.path(), "auth.json"));
  std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(logged.starts_with("Nie można odczytać auth.json: ")) << logged;
  EXPECT_NE(logged.find("line 1, column"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("c0ffee"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("0123456789"), std::string::npos) << logged;
  EXPECT_TRUE(logged.ends_with("\n"));

  testing::internal::CaptureStderr();
  EXPECT_FALSE(read_json_file(dir.path(), "missing.json"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  std::ofstream(dir.path() / "good.json") << "{\"salt\": \"s\"}\n";
  EXPECT_EQ(read_json_file(dir.path(), "good.json"), Json({{"salt", "s"}}));
}

}  // namespace
}  // namespace veldrin

// The executable's --set-password flow with standard input piped, and the
// headless start-up's no-password hint.
#include <gtest/gtest.h>

#include <fstream>

#include "auth/secret_hash.h"
#include "auth/terminal_password.h"
#include "core/json.h"
#include "support/temp_dir.h"
#include "support/veldrin_process.h"

namespace veldrin {
namespace {

using test::ProcessResult;
using test::run_veldrin;

// The line end after each prompt is the program's own output, since the input is piped and not
// echoed.
const std::string kPrompts = "New password (min. 8 characters): \nRepeat the password: \n";

TEST(TerminalPassword, ConsoleLinesLoseOnlyTrailingLineEnds) {
  // Only the run of CR and LF at the very end is removed: spaces, tabs and a CR inside the line
  // belong to the password. Input that is not valid UTF-8 becomes an empty line and is not
  // repaired.
  const std::pair<std::string, std::string> cases[] = {
      {"secret\n", "secret"},       {"secret\r\n", "secret"},   {"secret\n\r\r\n", "secret"},
      {"secret \t\r\n", "secret \t"}, {" a\rb\n", " a\rb"},       {"", ""},
      {"\xff\xfesecret\n", ""},     {"żółw\n", "żółw"},
  };
  for (const auto& [raw, line] : cases) EXPECT_EQ(clean_console_line(raw), line) << raw;
}

TEST(TerminalPassword, RefusedEntriesWriteNothing) {
  struct Case {
    std::string input;
    std::vector<std::string> env;
    std::string err;
  };
  // "short77" has 7 characters, one too few. With no input both entries are empty and equal, so
  // the length is what gets reported; the two invalid UTF-8 lines also turn empty and end the same
  // way. In the last case only the second entry is empty, which makes it a mismatch.
  const Case cases[] = {
      {"password1\npassword2\n", {"VELDRIN_LANG=en"}, "The passwords do not match.\n"},
      {"password1\npassword2\n", {"VELDRIN_LANG=pl"}, "Hasła się różnią.\n"},
      {"short77\nshort77\n", {"VELDRIN_LANG=en"}, "The password must be at least 8 characters long.\n"},
      {"", {"VELDRIN_LANG=en"}, "The password must be at least 8 characters long.\n"},
      {"\xff\xfepassword1\n\xff\xfepassword1\n", {"VELDRIN_LANG=en"},
       "The password must be at least 8 characters long.\n"},
      {"password1\n", {"VELDRIN_LANG=en"}, "The passwords do not match.\n"},  // second line at end of input
  };
  for (const auto& c : cases) {
    // A new directory for each case, so a file written by one cannot hide behind another.
    test::TempDir dir;
    ProcessResult run = run_veldrin({"--set-password", "--data-dir", dir.path().string()}, c.input, c.env);
    EXPECT_EQ(run.code, 1) << c.input;
    EXPECT_EQ(run.err, c.err) << c.input;
    // kPrompts holds the English text, so the Polish run is judged by its error message alone.
    if (c.env[0] == "VELDRIN_LANG=en") {
      EXPECT_EQ(run.out, kPrompts);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "auth.json"));
  }
}

TEST(TerminalPassword, SavesTheLineWithoutItsLineEnd) {
  test::TempDir dir;
  // Takes precedence over --headless, and works while APP_PASSWORD is set.
  ProcessResult run = run_veldrin({"--headless", "--set-password", "--data-dir", dir.path().string()},
                        "secret pass \r\nsecret pass \n", {"VELDRIN_LANG=en", "APP_PASSWORD=from-env"});
  // Stops here on failure, since the file read below would not exist. The two lines end
  // differently, CR LF and LF, and must still count as the same password.
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::string path = (dir.path() / "auth.json").string();
  EXPECT_EQ(run.out, kPrompts + "Password saved in " + path + "\n");

  std::ifstream in(path);
  Json file = Json::parse(in);
  std::string salt = file["salt"], hash = file["hash"];
  // The trailing space is part of the password: with it the hash matches, without it not.
  EXPECT_TRUE(secret_matches("secret pass ", salt, hash));
  EXPECT_FALSE(secret_matches("secret pass", salt, hash));
  EXPECT_EQ(file.begin().key(), "salt");
}

TEST(TerminalPassword, ANewDataDirectoryAndThePasswordFileAreTheUsersAlone) {
  test::TempDir dir;
  // Two levels that do not exist yet, so the program has to create the directory itself.
  auto data = dir.path() / "fresh" / "data";
  ProcessResult run = run_veldrin({"--set-password", "--data-dir", data.string()}, "secret pass\nsecret pass\n",
                                  {"VELDRIN_LANG=en"});
  ASSERT_EQ(run.code, 0) << run.err;
  // Keeps only the read, write and execute bits of owner, group and others, so a special bit such
  // as set-group-ID cannot upset the comparison.
  auto mode = [](const std::filesystem::path& p) {
    return std::filesystem::status(p).permissions() & std::filesystem::perms::all;
  };
  // Owner only, 0700 for the directory and 0600 for the file, because the file holds the
  // password's salt and hash.
  EXPECT_EQ(mode(data), std::filesystem::perms::owner_all);
  EXPECT_EQ(mode(data / "auth.json"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(TerminalPassword, ADamagedPasswordFileIsKeptAside) {
  test::TempDir dir;
  { std::ofstream(dir.path() / "auth.json") << R"({"salt":"abc","hash":"not hex"})"; }
  // The stored hash is not hex, so the record is unusable. Setting a new password must still
  // succeed, and must move the old file away before writing.
  ProcessResult run = run_veldrin({"--set-password", "--data-dir", dir.path().string()}, "secret pass\nsecret pass\n",
                                  {"VELDRIN_LANG=en"});
  ASSERT_EQ(run.code, 0) << run.err;
  // These messages appear in Polish although VELDRIN_LANG is en; the setting governs the prompts
  // and the refusals checked in the tests above.
  EXPECT_NE(run.err.find("Nie można odczytać auth.json: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Zachowano nieczytelny plik auth.json jako auth.json.unreadable-"), std::string::npos)
      << run.err;
  int kept = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    // Adds 1 for each matching name. Only the prefix is compared, since the rest of the name is
    // not fixed.
    kept += entry.path().filename().string().starts_with("auth.json.unreadable-");
  }
  EXPECT_EQ(kept, 1);
}

TEST(TerminalPassword, ViewerPasswordsAreRefused) {
  test::TempDir dir;
  auto viewer = hash_secret("stage-pass");
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the program starts.
  std::ofstream(dir.path() / "viewers.json")
      << Json::array({{{"id", "v1"}, {"name", "Stage"}, {"salt", viewer->salt}, {"hash", viewer->hash},
                       {"allowPresets", false}}})
             .dump();
  // Both entries agree and are long enough, which leaves the viewer's stored hash as the only
  // reason to refuse.
  ProcessResult run = run_veldrin({"--set-password", "--data-dir", dir.path().string()}, "stage-pass\nstage-pass\n",
                        {"VELDRIN_LANG=en"});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.err, "This password is already used as a read-only password.\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "auth.json"));
}

TEST(TerminalPassword, HeadlessHintsOnlyWithoutAPassword) {
  const std::string hint = "No password. Set it with `veldrin --set-password`";
  test::TempDir dir;
  // Port 0 lets the system choose a free port, so the test cannot collide with a running server.
  std::vector<std::string> args = {"--headless", "--host", "127.0.0.1", "--port", "0", "--data-dir",
                                   dir.path().string()};
  ProcessResult bare = run_veldrin(args, "", {"VELDRIN_LANG=en"}, "on this computer.\n", 0);
  // The two line ends in front require a blank line before the hint.
  EXPECT_NE(bare.out.find("\n\n" + hint), std::string::npos) << bare.out;

  ProcessResult with_env = run_veldrin(args, "", {"VELDRIN_LANG=en", "APP_PASSWORD=from-env"}, "Data: ");
  // Checked first so that the missing hint means something: with no output at all, the next check
  // would pass as well.
  EXPECT_NE(with_env.out.find("Data: "), std::string::npos) << with_env.out;
  EXPECT_EQ(with_env.out.find(hint), std::string::npos) << with_env.out;

  // No password can match this record, yet having the file is enough to silence the hint. This run
  // has no APP_PASSWORD, so the file alone decides.
  std::ofstream(dir.path() / "auth.json") << R"({"salt": "x", "hash": "y"})";
  ProcessResult with_file = run_veldrin(args, "", {"VELDRIN_LANG=en"}, "Data: ");
  EXPECT_NE(with_file.out.find("Data: "), std::string::npos) << with_file.out;
  EXPECT_EQ(with_file.out.find(hint), std::string::npos) << with_file.out;
}

}  // namespace
}  // namespace veldrin

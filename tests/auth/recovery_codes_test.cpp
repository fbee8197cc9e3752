/*
 * Follows a recovery code from random bytes to the check of what a user types. Drawing gives 20
 * plain characters, issuing stores a salted hash of them and returns the dashed form, and checking
 * first normalises the entry back to the plain form. The file in the data directory is the only
 * link between issuing and checking, so a missing or damaged file has to reject an entry.
 */
#include "auth/recovery_codes.h"

#include <gtest/gtest.h>

#include <cctype>

#include <fstream>

#include "auth/secret_hash.h"
#include "server/reply.h"
#include "store/json_file.h"
#include "support/temp_dir.h"

namespace veldrin {
namespace {

TEST(RecoveryCodes, DrawingSkipsHighBytesAndTakesFreshBlocks) {
  // First block: 19 usable bytes among skipped ones; the 20th character comes
  // from a second block, whose remaining bytes are ignored.
  std::vector<std::string> blocks;
  std::string first;
  // Bytes 0 to 18 select the first 19 characters of the alphabet in order. The filler after them
  // runs through 248 to 255, the values that must be skipped.
  for (int i = 0; i < 19; ++i) first.push_back(static_cast<char>(i));  // '2'.. by index
  while (first.size() < 32) first.push_back(static_cast<char>(248 + first.size() % 8));
  blocks.push_back(first);
  std::string second(32, static_cast<char>(255));
  second[3] = static_cast<char>(31 + 30);  // 61 mod 31 = 30 -> 'Z'
  // Would add a '2' if drawing did not stop at the 20th character.
  second[4] = 0;
  blocks.push_back(second);
  std::size_t calls = 0;
  // The supplier checks the requested block size, and at() throws if a third block is asked for.
  std::string code = draw_recovery_code([&](std::size_t n) {
    EXPECT_EQ(n, 32u);
    return blocks.at(calls++);
  });
  EXPECT_EQ(calls, 2u);
  EXPECT_EQ(code, std::string(kRecoveryAlphabet.substr(0, 19)) + "Z");
  // 8 times 31 is 248, so bytes 0 to 247 hit each character equally often. Taking 248 to 255 too
  // would favour the first eight.
  EXPECT_EQ(kRecoveryAlphabet.size(), 31u);
  // 247 is the last byte taken: 247 mod 31 = 30.
  EXPECT_EQ(draw_recovery_code([](std::size_t n) { return std::string(n, static_cast<char>(247)); }),
            std::string(20, 'Z'));
}

TEST(RecoveryCodes, DisplayFormAndNormalising) {
  EXPECT_EQ(recovery_display_form("ABCDEFGHJKMNPQRSTUVW"), "ABCD-EFGH-JKMN-PQRS-TUVW");
  EXPECT_EQ(normalize_recovery_code("abcd efgh-jkmn_pqrs\tTUVW"), "ABCDEFGHJKMNPQRSTUVW");
  // Letters outside ASCII are dropped and not converted, so only b and 9 are left.
  EXPECT_EQ(normalize_recovery_code("ąb-ć9"), "B9");
}

TEST(RecoveryCodes, IssuedCodeIsCheckedInAnyTypedForm) {
  test::TempDir dir;
  EXPECT_FALSE(check_recovery_code(dir.path(), "ABCD-EFGH-JKMN-PQRS-TUVW"));  // none issued yet
  auto display = issue_recovery_code(dir.path());
  ASSERT_TRUE(display);
  ASSERT_EQ(display->size(), 24u);
  for (std::size_t i = 0; i < display->size(); ++i) {
    // Dashes stand at indexes 4, 9, 14 and 19.
    if (i % 5 == 4) EXPECT_EQ((*display)[i], '-');
    else EXPECT_NE(kRecoveryAlphabet.find((*display)[i]), std::string_view::npos);
  }
  std::string plain = normalize_recovery_code(*display);

  auto file = read_json_file(dir.path(), kRecoveryFile);
  ASSERT_TRUE(file);
  ASSERT_EQ(file->size(), 2u);
  EXPECT_EQ(file->begin().key(), "salt");
  std::string salt = (*file)["salt"], hash = (*file)["hash"];
  EXPECT_EQ(salt.size(), 32u);
  EXPECT_TRUE(secret_matches(plain, salt, hash));  // the code without separators is hashed

  std::string lower = *display;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string spaced = *display;
  for (char& c : spaced) c = c == '-' ? ' ' : c;
  std::string changed = plain;
  // Swaps in another character of the alphabet, so the entry stays well formed and differs in one
  // place.
  changed[7] = changed[7] == '2' ? '3' : '2';
  const std::pair<std::string, bool> cases[] = {
      {*display, true}, {lower, true}, {spaced, true}, {plain, true},
      {changed, false}, {plain.substr(1), false}, {plain + "2", false}, {"", false},
  };
  for (const auto& [entered, ok] : cases) EXPECT_EQ(check_recovery_code(dir.path(), entered), ok) << entered;

  // A damaged file rejects every code.
  std::ofstream(dir.path() / kRecoveryFile) << R"({"salt": ")" << salt << R"(", "hash": "xyz"})";
  EXPECT_FALSE(check_recovery_code(dir.path(), plain));
}

TEST(RecoveryCodes, UnwritableFileIsSaveFailed) {
  test::TempDir dir;
  // The directory is not created on demand, so saving fails and the caller gets an error instead
  // of a code that was never stored.
  auto result = issue_recovery_code(dir.path() / "missing");
  ASSERT_FALSE(result);
  EXPECT_EQ(http_status(result.error().kind), 500);
  EXPECT_EQ(result.error().code, "save_failed");
  // The text comes from the system and varies, so only its type is checked.
  EXPECT_TRUE(result.error().params["e"].is_string());
}

}  // namespace
}  // namespace veldrin

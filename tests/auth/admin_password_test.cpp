#include "auth/admin_password.h"

#include <gtest/gtest.h>

#include <fstream>

#include "auth/secret_hash.h"
#include "auth/viewer_password.h"
#include "core/hex.h"
#include "server/reply.h"
#include "store/json_file.h"
#include "support/temp_dir.h"

namespace veldrin {
namespace {

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class AdminPassword : public testing::Test {
 protected:
  test::TempDir dir;
  AuthState auth;
  void SetUp() override { load_auth_state(auth, dir.path(), std::nullopt); }
  void write_auth(const std::string& text) { std::ofstream(dir.path() / kAuthFile) << text; }
};

TEST_F(AdminPassword, LengthIsCountedInCharacters) {
  const std::pair<std::string, bool> cases[] = {
      {"1234567", false}, {"12345678", true}, {"żżżżżżżż", true},  // 8 characters, 16 bytes
      {"😀😀😀😀😀😀😀", false},                                    // 7 characters, 28 bytes
      {"", false},
  };
  for (const auto& [password, ok] : cases) {
    auto result = check_password_length(password);
    EXPECT_EQ(result.has_value(), ok) << password;
    if (!ok) {
      EXPECT_EQ(result.error().code, "pw_too_short");
      EXPECT_EQ(result.error().params, Json({{"min", 8}}));
      EXPECT_EQ(http_status(result.error().kind), 400);
    }
  }
}

TEST_F(AdminPassword, SetWritesSaltAndHashThatCheckAgainst) {
  EXPECT_FALSE(admin_configured(auth));
  EXPECT_FALSE(check_admin_password(auth, "anything"));
  ASSERT_TRUE(set_admin_password(auth, "żółw pass "));
  EXPECT_TRUE(admin_configured(auth));

  auto file = read_json_file(dir.path(), kAuthFile);
  ASSERT_TRUE(file);
  std::string salt = (*file)["salt"], hash = (*file)["hash"];
  EXPECT_EQ(read_text(dir.path() / kAuthFile),
            "{\n  \"salt\": \"" + salt + "\",\n  \"hash\": \"" + hash + "\"\n}");
  EXPECT_EQ(salt.size(), 32u);
  EXPECT_EQ(hash.size(), 128u);
  EXPECT_EQ(hex(*scrypt_derive("żółw pass ", salt)), hash);

  EXPECT_TRUE(check_admin_password(auth, "żółw pass "));
  EXPECT_FALSE(check_admin_password(auth, "żółw pass"));
  EXPECT_FALSE(check_admin_password(auth, ""));
}

TEST_F(AdminPassword, DamagedFilesNeverMatch) {
  ASSERT_TRUE(set_admin_password(auth, "password1"));
  auto good = *read_json_file(dir.path(), kAuthFile);
  std::string salt = good["salt"], hash = good["hash"];
  const std::pair<std::string, bool> files[] = {
      // text of auth.json, configured?
      {R"({"salt": ")" + salt + R"(", "hash": ")" + hash.substr(1) + R"("})", true},  // odd digits
      {R"({"salt": ")" + salt + R"(", "hash": ")" + hash.substr(0, 126) + R"(zz"})", true},
      {R"({"salt": 5, "hash": ")" + hash + R"("})", true},
      {R"({"salt": ")" + salt + R"("})", true},
      {"[]", true},
      {"{not json", false},
  };
  for (const auto& [text, configured] : files) {
    write_auth(text);
    EXPECT_FALSE(check_admin_password(auth, "password1")) << text;
    EXPECT_EQ(admin_configured(auth), configured) << text;
  }
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(AdminPassword, ADamagedFileIsLoggedOnceUntilItChanges) {
  const std::string logged = "Nie można odczytać auth.json";
  testing::internal::CaptureStderr();
  write_auth(R"({"salt": "00"})");
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(check_admin_password(auth, "password1"));
    EXPECT_TRUE(admin_configured(auth));
  }
  EXPECT_EQ(count_of(testing::internal::GetCapturedStderr(), logged), 1u);

  // Another damage, and the same damage again after a good file, are news.
  testing::internal::CaptureStderr();
  write_auth("{not json");
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(admin_configured(auth));
  ASSERT_TRUE(set_admin_password(auth, "password1"));
  EXPECT_TRUE(check_admin_password(auth, "password1"));
  write_auth(R"({"salt": "00"})");
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(check_admin_password(auth, "password1"));
  EXPECT_EQ(count_of(testing::internal::GetCapturedStderr(), logged), 2u);
}

TEST_F(AdminPassword, EnvironmentPasswordWinsOverTheFile) {
  ASSERT_TRUE(set_admin_password(auth, "file-password"));
  AuthState env_auth;
  load_auth_state(env_auth, dir.path(), "env-password");
  EXPECT_TRUE(check_admin_password(env_auth, "env-password"));
  EXPECT_FALSE(check_admin_password(env_auth, "file-password"));
  EXPECT_FALSE(check_admin_password(env_auth, "env-passwor"));

  AuthState empty_env;
  load_auth_state(empty_env, dir.path(), "");  // an empty value counts as not set
  EXPECT_FALSE(empty_env.env_password);
  EXPECT_TRUE(check_admin_password(empty_env, "file-password"));

  test::TempDir other;
  AuthState env_only;
  load_auth_state(env_only, other.path(), "env-password");
  EXPECT_TRUE(admin_configured(env_only));
}

TEST_F(AdminPassword, ViewerPasswordsAreOffLimits) {
  ASSERT_TRUE(set_admin_password(auth, "admin-pass"));
  auto hashed = hash_secret("viewer-pass");
  ASSERT_TRUE(auth.viewers.add("Stage", *hashed, false));
  std::string before = read_text(dir.path() / kAuthFile);

  auto refused = set_admin_password(auth, "viewer-pass");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "pw_used_by_viewer");
  EXPECT_EQ(http_status(refused.error().kind), 400);
  EXPECT_EQ(read_text(dir.path() / kAuthFile), before);

  // The viewer rules, in their order.
  const std::pair<const char*, const char*> cases[] = {
      {"short", "pw_too_short"}, {"admin-pass", "viewer_same_as_admin"}, {"viewer-pass", "viewer_pw_taken"}};
  for (const auto& [password, code] : cases) {
    auto result = check_viewer_password(auth, password, std::nullopt);
    ASSERT_FALSE(result) << password;
    EXPECT_EQ(result.error().code, code);
    EXPECT_EQ(http_status(result.error().kind), 400);
  }
  std::string own_id = auth.viewers.list().front().id;
  EXPECT_TRUE(check_viewer_password(auth, "viewer-pass", own_id));
  EXPECT_TRUE(check_viewer_password(auth, "fresh-pass", std::nullopt));
}

TEST_F(AdminPassword, UnwritableFileIsSaveFailed) {
  AuthState broken;
  load_auth_state(broken, dir.path() / "missing", std::nullopt);
  auto result = set_admin_password(broken, "password1");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, "save_failed");
  EXPECT_EQ(http_status(result.error().kind), 500);
  EXPECT_FALSE(result.error().params["e"].get<std::string>().empty());
}

}  // namespace
}  // namespace veldrin

#include "auth/admin_password.h"

#include "auth/secret_hash.h"
#include "core/hex.h"
#include "core/try.h"
#include "platform/utf8.h"
#include "store/json_file.h"

namespace veldrin {
namespace {

const std::string* string_member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

struct StoredPassword {
  std::string salt, hash;
};

// "auth.json" as far as it can be used; a file that cannot is reported as
// damaged, so that it is kept aside before a new one is written.
std::optional<StoredPassword> read_auth_file(const AuthState& auth) {
  auto file = read_json_file(auth.data_dir, kAuthFile);
  if (!file) return std::nullopt;
  const std::string* salt = string_member(*file, "salt");
  const std::string* hash = string_member(*file, "hash");
  if (!salt || !hash || !decode_hex(*hash)) {
    report_damaged_file(auth.data_dir, kAuthFile, "no string \"salt\" and hexadecimal \"hash\"");
    return std::nullopt;
  }
  return StoredPassword{*salt, *hash};
}

}  // namespace

Result<void> check_password_length(std::string_view password) {
  if (platform::utf8_length(password) < kMinPasswordChars) {
    return std::unexpected(api_error(ErrorKind::invalid, "pw_too_short", {{"min", kMinPasswordChars}}));
  }
  return {};
}

bool check_admin_password(const AuthState& auth, std::string_view candidate) {
  if (auth.env_password) return constant_time_equal(sha256(candidate), sha256(*auth.env_password));
  auto stored = read_auth_file(auth);
  return stored && secret_matches(candidate, stored->salt, stored->hash);
}

Result<void> set_admin_password(AuthState& auth, std::string_view password) {
  RETURN_IF_ERROR(check_password_length(password));
  if (auth.viewers.find_viewer_by_password(std::string(password), std::nullopt)) {
    return std::unexpected(api_error(ErrorKind::invalid, "pw_used_by_viewer"));
  }
  auto hashed = hash_secret(password);
  if (!hashed) return std::unexpected(api_error(ErrorKind::internal, "internal"));
  (void)read_auth_file(auth);  // only to notice a damaged file before it is replaced
  Json file = Json::object();
  file["salt"] = hashed->salt;
  file["hash"] = hashed->hash;
  auto written = write_json_file(auth.data_dir, kAuthFile, file, FileAccess::owner_only);
  if (!written) return std::unexpected(api_error(ErrorKind::internal, "save_failed", {{"e", written.error()}}));
  return {};
}

bool admin_configured(const AuthState& auth) {
  return auth.env_password.has_value() || read_json_file(auth.data_dir, kAuthFile).has_value();
}

}  // namespace veldrin

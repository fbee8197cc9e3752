#include "auth/recovery_codes.h"

#include "auth/secret_hash.h"
#include "core/hex.h"
#include "store/json_file.h"
#include "store/random.h"

namespace veldrin {
namespace {
constexpr std::size_t kRandomBlockBytes = 32;
constexpr unsigned kFirstSkippedByte = 248;  // 8 * 31: bytes below it map evenly
constexpr std::size_t kGroupChars = 4;
}  // namespace

std::string draw_recovery_code(const RandomSource& random) {
  std::string code;
  while (code.size() < kRecoveryCodeChars) {
    for (unsigned char byte : random(kRandomBlockBytes)) {
      if (byte >= kFirstSkippedByte) continue;
      code.push_back(kRecoveryAlphabet[byte % kRecoveryAlphabet.size()]);
      if (code.size() == kRecoveryCodeChars) break;
    }
  }
  return code;
}

std::string recovery_display_form(std::string_view code) {
  std::string out;
  for (std::size_t i = 0; i < code.size(); ++i) {
    if (i > 0 && i % kGroupChars == 0) out.push_back('-');
    out.push_back(code[i]);
  }
  return out;
}

std::string normalize_recovery_code(std::string_view entered) {
  std::string out;
  for (char c : entered) {
    if (c >= 'a' && c <= 'z') out.push_back(static_cast<char>(c - 'a' + 'A'));
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out.push_back(c);
  }
  return out;
}

Result<std::string> issue_recovery_code(const std::filesystem::path& data_dir) {
  std::string code = draw_recovery_code(random_bytes);
  auto hashed = hash_secret(code);
  if (!hashed) return std::unexpected(api_error(ErrorKind::internal, "internal"));
  Json file = Json::object();
  file["salt"] = hashed->salt;
  file["hash"] = hashed->hash;
  auto written = write_json_file(data_dir, kRecoveryFile, file, FileAccess::owner_only);
  if (!written) return std::unexpected(api_error(ErrorKind::internal, "save_failed", {{"e", written.error()}}));
  return recovery_display_form(code);
}

bool check_recovery_code(const std::filesystem::path& data_dir, std::string_view entered) {
  std::string code = normalize_recovery_code(entered);
  if (code.size() != kRecoveryCodeChars) return false;
  auto file = read_json_file(data_dir, kRecoveryFile);
  if (!file) return false;
  const Json& fields = file->is_object() ? *file : Json::object();
  auto salt = fields.find("salt");
  auto hash = fields.find("hash");
  if (salt == fields.end() || !salt->is_string() || hash == fields.end() || !hash->is_string() ||
      !decode_hex(hash->get_ref<const std::string&>())) {
    report_damaged_file(data_dir, kRecoveryFile, "no string \"salt\" and hexadecimal \"hash\"");
    return false;
  }
  return secret_matches(code, salt->get<std::string>(), hash->get<std::string>());
}

}  // namespace veldrin

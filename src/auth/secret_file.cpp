#include "auth/secret_file.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "store/json_parse.h"

namespace veldrin {
namespace {

void log_read_failure(std::string_view name, std::string_view error) {
  std::string line = "Nie można odczytać " + std::string(name) + ": " + std::string(error) + "\n";
  std::fputs(line.c_str(), stderr);
}

std::string_view without_excerpt(std::string_view message) {
  auto cut = message.find("; last read:");
  return cut == std::string_view::npos ? message : message.substr(0, cut);
}

}  // namespace

std::optional<Json> read_secret_file(const std::filesystem::path& dir, std::string_view name) {
  std::filesystem::path path = dir / std::string(name);
  std::error_code ec;
  if (!std::filesystem::exists(path, ec) && !ec) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    log_read_failure(name, std::error_code(errno, std::generic_category()).message());
    return std::nullopt;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) {
    log_read_failure(name, "read error");
    return std::nullopt;
  }
  JsonParse parsed = parse_json_text(bytes.str());
  if (!parsed.value) {
    log_read_failure(name, without_excerpt(parsed.error));
    return std::nullopt;
  }
  return std::move(*parsed.value);
}

}  // namespace veldrin

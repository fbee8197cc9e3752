#include "store/json_file.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "platform/durable_file.h"

namespace veldrin {
namespace {

std::mutex& file_lock(const std::filesystem::path& path) {
  static std::mutex table_mutex;
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  std::lock_guard guard(table_mutex);
  auto& slot = locks[path.lexically_normal().string()];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

// The parser's message ends with an excerpt of the file ("; last read: ..."),
// which in the password files would be part of a salt or hash.
std::string_view without_excerpt(std::string_view message) {
  auto cut = message.find("; last read:");
  return cut == std::string_view::npos ? message : message.substr(0, cut);
}

void log_read_failure(std::string_view name, std::string_view error) {
  std::string line = "Nie można odczytać " + std::string(name) + ": " + std::string(error) + "\n";
  std::fputs(line.c_str(), stderr);
}

}  // namespace

std::optional<Json> read_json_file(const std::filesystem::path& dir, std::string_view name) {
  std::filesystem::path path = dir / std::string(name);
  std::error_code ec;
  if (!std::filesystem::exists(path, ec) && !ec) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    log_read_failure(name, std::error_code(errno, std::generic_category()).message());
    return std::nullopt;
  }
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) {
    log_read_failure(name, "read error");
    return std::nullopt;
  }
  auto parsed = parse_json_strict(buf.str());
  if (!parsed) {
    log_read_failure(name, without_excerpt(parsed.error()));
    return std::nullopt;
  }
  return std::move(*parsed);
}

std::string format_json_file(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::expected<void, std::string> write_json_file(const std::filesystem::path& dir, std::string_view name,
                                                 const Json& value) {
  std::filesystem::path target = dir / std::string(name);
  std::filesystem::path tmp = target;
  tmp.replace_extension("json.tmp");
  std::string bytes = format_json_file(value);
  std::lock_guard guard(file_lock(target));
  return platform::replace_file_durably(tmp, target, bytes);
}

}  // namespace veldrin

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

// The parser itself has no depth limit, so nesting is counted first; the
// message has the same shape as the parser's own.
std::optional<std::string> depth_error(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  std::size_t line = 1, column = 0;
  for (char c : text) {
    ++column;
    if (c == '\n') {
      ++line;
      column = 0;
    }
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kJsonMaxDepth) {
        return "parse error at line " + std::to_string(line) + ", column " + std::to_string(column) +
               ": nesting deeper than " + std::to_string(kJsonMaxDepth) + " levels";
      }
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return std::nullopt;
}

std::mutex& file_lock(const std::filesystem::path& path) {
  static std::mutex table_mutex;
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  std::lock_guard guard(table_mutex);
  auto& slot = locks[path.lexically_normal().string()];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

void log_read_failure(std::string_view name, std::string_view error) {
  std::string line = "Nie można odczytać " + std::string(name) + ": " + std::string(error) + "\n";
  std::fputs(line.c_str(), stderr);
}

}  // namespace

std::expected<Json, std::string> parse_json_strict(std::string_view text) {
  if (auto err = depth_error(text)) return std::unexpected(*err);
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& e) {
    return std::unexpected(std::string(e.what()));
  }
}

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
    log_read_failure(name, parsed.error());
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

#include "store/json_file.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>

#include "platform/durable_file.h"
#include "platform/log.h"
#include "store/clock.h"

namespace veldrin {
namespace {

std::string path_key(const std::filesystem::path& path) { return path.lexically_normal().string(); }

std::mutex& file_lock(const std::filesystem::path& path) {
  static std::mutex table_mutex;
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  std::lock_guard guard(table_mutex);
  auto& slot = locks[path_key(path)];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

// Files that could not be read (or not understood) since their last good
// read; they are kept aside before anything is written over them.
class DamagedFiles {
 public:
  void mark(const std::filesystem::path& path) {
    std::lock_guard lock(mutex_);
    paths_.insert(path_key(path));
  }
  void unmark(const std::filesystem::path& path) {
    std::lock_guard lock(mutex_);
    paths_.erase(path_key(path));
  }
  bool marked(const std::filesystem::path& path) const {
    std::lock_guard lock(mutex_);
    return paths_.contains(path_key(path));
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::string> paths_;
};

DamagedFiles& damaged_files() {
  static DamagedFiles files;
  return files;
}

// The damage last logged per file, with the file's size and time of last
// write: a file read again and again in the same state is logged once.
class LoggedDamage {
 public:
  // True when this damage of the file as it is now was not logged yet.
  bool first_time(const std::filesystem::path& path, std::string_view why) {
    std::error_code time_error, size_error;
    auto written = std::filesystem::last_write_time(path, time_error);
    auto size = std::filesystem::file_size(path, size_error);
    std::string seen(why);
    if (!time_error) seen += "\n" + std::to_string(written.time_since_epoch().count());
    if (!size_error) seen += "\n" + std::to_string(size);
    std::lock_guard lock(mutex_);
    auto& last = logged_[path_key(path)];
    if (last == seen) return false;
    last = std::move(seen);
    return true;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> logged_;
};

LoggedDamage& logged_damage() {
  static LoggedDamage logged;
  return logged;
}

using platform::log_line;

// "{name}.unreadable-2026-01-31T12-00-00.000Z": the time with "-" for ":",
// which not every file system allows; a number is added if that name is taken.
std::filesystem::path kept_aside_name(const std::filesystem::path& target) {
  std::string stamp = iso_time(now_ms());
  std::replace(stamp.begin(), stamp.end(), ':', '-');
  std::filesystem::path base = target;
  base += ".unreadable-" + stamp;
  std::filesystem::path candidate = base;
  std::error_code ec;
  for (int n = 2; std::filesystem::exists(candidate, ec); ++n) {
    candidate = base;
    candidate += "-" + std::to_string(n);
  }
  return candidate;
}

// Renames a damaged target out of the way before it is replaced.
SystemResult<void> keep_damaged_file(const std::filesystem::path& target, std::string_view name) {
  std::error_code ec;
  if (!std::filesystem::exists(target, ec)) {
    damaged_files().unmark(target);
    return {};
  }
  std::filesystem::path kept = kept_aside_name(target);
  std::filesystem::rename(target, kept, ec);
  if (ec) return std::unexpected(ec.message());
  damaged_files().unmark(target);
  log_line("Zachowano nieczytelny plik " + std::string(name) + " jako " + kept.filename().string());
  return {};
}

// The parser's message ends with an excerpt of the file ("; last read: ..."),
// which in the password files would be part of a salt or hash.
std::string_view without_excerpt(std::string_view message) {
  auto cut = message.find("; last read:");
  return cut == std::string_view::npos ? message : message.substr(0, cut);
}

void log_read_failure(std::string_view name, std::string_view error) {
  log_line("Nie można odczytać " + std::string(name) + ": " + std::string(error));
}

}  // namespace

std::string skipped_records_text(std::size_t skipped, std::size_t total) {
  return std::to_string(skipped) + " of " + std::to_string(total) + " records unusable";
}

void report_damaged_file(const std::filesystem::path& dir, std::string_view name, std::string_view why) {
  std::filesystem::path path = dir / std::string(name);
  if (logged_damage().first_time(path, why)) log_read_failure(name, why);
  damaged_files().mark(path);
}

std::optional<Json> read_json_file(const std::filesystem::path& dir, std::string_view name) {
  std::filesystem::path path = dir / std::string(name);
  std::error_code ec;
  if (!std::filesystem::exists(path, ec) && !ec) {
    damaged_files().unmark(path);
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    report_damaged_file(dir, name, std::error_code(errno, std::generic_category()).message());
    return std::nullopt;
  }
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) {
    report_damaged_file(dir, name, "read error");
    return std::nullopt;
  }
  auto parsed = parse_json_strict(buf.str());
  if (!parsed) {
    report_damaged_file(dir, name, without_excerpt(parsed.error()));
    return std::nullopt;
  }
  damaged_files().unmark(path);
  return std::move(*parsed);
}

std::string format_json_file(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

namespace {

SystemResult<void> replace_locked_file(const std::filesystem::path& target, const std::filesystem::path& tmp,
                                       std::string_view name, std::string_view bytes, bool owner_only) {
  std::lock_guard guard(file_lock(target));
  if (damaged_files().marked(target)) {
    if (auto kept = keep_damaged_file(target, name); !kept) return kept;
  }
  return platform::replace_file_durably(tmp, target, bytes, owner_only);
}

}  // namespace

SystemResult<void> write_json_file(const std::filesystem::path& dir, std::string_view name,
                                                 const Json& value, FileAccess access) {
  std::filesystem::path target = dir / std::string(name);
  std::filesystem::path tmp = target;
  tmp.replace_extension("json.tmp");
  return replace_locked_file(target, tmp, name, format_json_file(value), access == FileAccess::owner_only);
}

SystemResult<void> replace_data_file(const std::filesystem::path& dir, std::string_view name,
                                     std::string_view tmp_name, std::string_view bytes) {
  return replace_locked_file(dir / std::string(name), dir / std::string(tmp_name), name, bytes, false);
}

SystemResult<void> append_data_file(const std::filesystem::path& dir, std::string_view name, std::string_view bytes) {
  std::filesystem::path target = dir / std::string(name);
  std::lock_guard guard(file_lock(target));
  return platform::append_file_durably(target, bytes);
}

}  // namespace veldrin

/*
 * Keeps a list of change entries per console in memory, mirrored by a file of JSON lines, and
 * pages through it from the newest back. Calls look up the console's record, take its lock and,
 * where they need the entries, load the file first. Additions go through write_locked, which
 * appends a line or hands a trimmed list to rewrite_locked; in both the disk comes before memory.
 * Marks of the program's own writes filter console batches: expect_own_writes has to run before
 * the writes are sent, end_own_writes after them.
 */
#include "store/history_store.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/hex.h"
#include "store/clock.h"
#include "store/json_file.h"
#include "store/random.h"

namespace veldrin {
namespace {

const char* const kConsoleRole = "console";

Json change_json(const HistoryChange& change) {
  Json out = Json::object();
  out["path"] = change.path;
  out["before"] = change.before;
  out["after"] = change.after;
  out["ok"] = change.ok;
  return out;
}

Json entry_json(const std::string& id, std::uint64_t at_ms, Json by, Json preset,
                const std::vector<HistoryChange>& changes) {
  Json out = Json::object();
  out["id"] = id;
  out["at"] = iso_time(at_ms);
  out["by"] = std::move(by);
  out["preset"] = std::move(preset);
  Json list = Json::array();
  for (const auto& change : changes) list.push_back(change_json(change));
  out["changes"] = std::move(list);
  return out;
}

// With indent -1 the dump has no line breaks, and those inside strings are escaped, so one entry
// is one line of the file. Text that is not valid UTF-8 gets replacement characters instead of
// making dump throw.
std::string line_of(const Json& entry) { return entry.dump(-1, ' ', false, Json::error_handler_t::replace); }

bool is_console_entry(const Json& entry) {
  const Json* by = entry.contains("by") ? &entry["by"] : nullptr;
  return by != nullptr && by->is_object() && by->value("role", "") == kConsoleRole;
}

// A line as written by add: an object with a string "id" and an array
// "changes".
std::optional<Json> parse_entry(std::string_view line) {
  auto parsed = parse_json_strict(line);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  auto id = parsed->find("id");
  auto changes = parsed->find("changes");
  if (id == parsed->end() || !id->is_string() || changes == parsed->end() || !changes->is_array()) return std::nullopt;
  return std::move(*parsed);
}

}  // namespace

// A line of the file as kept in memory, or nothing for an unreadable line.
// The lines this program writes start with the id and are only checked to be
// JSON here, which is several times faster than building each entry; others
// are read in full.
std::optional<HistoryStore::Stored> HistoryStore::stored_line(std::string_view line, std::string& decoded) {
  constexpr std::string_view kStart = "{\"id\":\"";
  if (line.starts_with(kStart) && Json::accept(line)) {
    auto end = line.find('"', kStart.size());
    std::string_view id = line.substr(kStart.size(), end - kStart.size());
    if (id.find('\\') == std::string_view::npos) {
      // Quotes within JSON strings are written escaped, so a path or preset name containing this
      // text does not match.
      bool console = line.find(R"("by":{"role":"console"})") != std::string_view::npos;
      return Stored{id, 0, console, line};
    }
  }
  auto entry = parse_entry(line);
  if (!entry) return std::nullopt;
  // entry is gone after the return, so the id is copied to the caller's string, which has to live
  // until kept has run.
  decoded = (*entry)["id"].get<std::string>();
  return Stored{decoded, 0, is_console_entry(*entry), line};
}

HistoryStore::Stored HistoryStore::kept(KeptText& text, const Stored& entry) {
  return Stored{text.keep(entry.id), entry.at_ms, entry.console, text.keep(entry.line)};
}

namespace {

std::string tmp_name_of(const std::string& name) { return name + ".tmp"; }

std::string own_write_key(const std::string& path, const Json& value) { return path + "=" + value.dump(); }

}  // namespace

// Ids made by this program are UUIDs; any other id (from a hand-edited
// mixers.json) goes into the name as hexadecimal, so that it never names a
// path of its own.
std::string history_file_name(std::string_view mixer_id) {
  constexpr std::size_t kMaxPlainId = 64;
  bool plain = !mixer_id.empty() && mixer_id.size() <= kMaxPlainId &&
               std::all_of(mixer_id.begin(), mixer_id.end(), [](char c) {
                 return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_';
               });
  if (plain) return "history-" + std::string(mixer_id) + ".jsonl";
  return "history-x" + hex(mixer_id.substr(0, kMaxPlainId)) + ".jsonl";
}

HistoryStore::HistoryStore(std::filesystem::path data_dir, HistoryLimits limits)
    : clock(now_ms), data_dir_(std::move(data_dir)), limits_(limits) {}

// Finds or creates the console's record; null means the id was removed, and callers must check for
// it. The shared pointer keeps the record alive for a caller even if remove erases it from the
// table meanwhile.
std::shared_ptr<HistoryStore::Console> HistoryStore::console(const std::string& mixer_id) {
  std::lock_guard lock(table_lock_);
  if (removed_.contains(mixer_id)) return nullptr;
  auto& slot = consoles_[mixer_id];
  if (!slot) slot = std::make_shared<Console>();
  return slot;
}

void HistoryStore::load_locked(Console& history, const std::string& mixer_id) {
  if (history.loaded) return;
  history.loaded = true;
  std::string name = history_file_name(mixer_id);
  std::filesystem::path path = data_dir_ / name;
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buf;
  buf << in.rdbuf();
  std::string text = buf.str();
  history.file_bytes = text.size();

  std::size_t lines = 0;
  std::size_t skipped = 0;
  std::map<std::string, std::size_t, std::less<>> index;  // id -> position in entries
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    ++lines;
    if (end == std::string::npos) {  // torn: the line end was never written
      ++skipped;
      break;
    }
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    std::string decoded;
    auto read = stored_line(line, decoded);
    if (!read) {
      ++skipped;
      continue;
    }
    Stored stored = kept(history.text, *read);
    // A repeated id overwrites the entry at its first position: lines A, B, B' load as A, B'.
    // file_bytes still counts both B lines, as both are in the file.
    if (auto it = index.find(stored.id); it != index.end()) {
      history.entries[it->second] = stored;
    } else {
      index.emplace(stored.id, history.entries.size());
      history.entries.push_back(stored);
    }
  }
  if (skipped == 0) return;
  // Reporting marks the file as damaged, which makes the rewrite below rename it aside before
  // writing the new one; in the other order the skipped lines would be lost.
  report_damaged_file(data_dir_, name, skipped_records_text(skipped, lines));
  // Kept aside and written again without the unreadable lines, so that new
  // lines never follow a torn one.
  (void)rewrite_locked(history, mixer_id, history.entries);
}

// Nothing in history changes until the file has been replaced, so on an error the old entries and
// blocks are intact. Superseded lines disappear here, since only the passed entries are written.
SystemResult<void> HistoryStore::rewrite_locked(Console& history, const std::string& mixer_id,
                                                std::vector<Stored> entries) {
  std::string bytes;
  for (const auto& entry : entries) {
    bytes += entry.line;
    bytes += '\n';
  }
  std::string name = history_file_name(mixer_id);
  if (auto written = replace_data_file(data_dir_, name, tmp_name_of(name), bytes); !written) return written;
  // The entries may point into the old blocks: copied before those go.
  KeptText text;
  for (auto& entry : entries) entry = kept(text, entry);
  history.text = std::move(text);
  history.entries = std::move(entries);
  history.file_bytes = bytes.size();
  return {};
}

SystemResult<void> HistoryStore::write_locked(Console& history, const std::string& mixer_id, const Stored& entry,
                                              bool replace_last) {
  std::size_t line_bytes = entry.line.size() + 1;
  // A replaced entry adds nothing to the count, but its new line still adds to the file, since the
  // old line stays there until the next rewrite.
  std::size_t count = history.entries.size() + (replace_last ? 0 : 1);
  if (count <= limits_.entries && history.file_bytes + line_bytes <= limits_.bytes) {
    auto appended = append_data_file(data_dir_, history_file_name(mixer_id), std::string(entry.line) + "\n");
    if (!appended) return appended;
    history.file_bytes += line_bytes;
    if (replace_last) {
      history.entries.back() = kept(history.text, entry);
    } else {
      history.entries.push_back(kept(history.text, entry));
    }
    return {};
  }
  // Over a limit: drop the oldest down to nine tenths of both limits, so
  // that the file is not rewritten at every entry once it is full.
  std::vector<Stored> next = history.entries;
  if (replace_last) {
    next.back() = entry;
  } else {
    next.push_back(entry);
  }
  // With 5000 entries allowed, the 5001st brings the list down to 4500 by dropping 501, and 500
  // more can be appended before the count forces the next rewrite.
  std::size_t keep_entries = limits_.entries - limits_.entries / 10;
  std::size_t keep_bytes = limits_.bytes - limits_.bytes / 10;
  std::size_t bytes = 0;
  // Only current lines are summed, without the superseded ones in the file, so a rewrite may make
  // enough room with no entry dropped.
  for (const auto& stored : next) bytes += stored.line.size() + 1;
  std::size_t first = 0;
  // The newest entry is kept even if it alone exceeds keep_bytes; otherwise the entry just being
  // added could be dropped.
  while (next.size() - first > 1 && (next.size() - first > keep_entries || bytes > keep_bytes)) {
    bytes -= next[first].line.size() + 1;
    ++first;
  }
  next.erase(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(first));
  return rewrite_locked(history, mixer_id, std::move(next));
}

SystemResult<std::optional<Json>> HistoryStore::add(const std::string& mixer_id, Json by, Json preset,
                                     std::vector<HistoryChange> changes) {
  if (changes.empty()) return std::nullopt;
  auto history = console(mixer_id);
  if (!history) return std::nullopt;
  std::lock_guard lock(history->lock);
  if (history->removed) return std::nullopt;
  load_locked(*history, mixer_id);
  std::uint64_t now = clock();
  bool console_entry = by.is_object() && by.value("role", "") == kConsoleRole;
  std::string id = new_id();
  Json entry = entry_json(id, now, std::move(by), std::move(preset), changes);
  std::string line = line_of(entry);
  if (auto written = write_locked(*history, mixer_id, Stored{id, now, console_entry, line}, false); !written) {
    return std::unexpected(written.error());
  }
  return entry;
}

// Expired marks go first; a mark whose time equals now still holds. A match does not use up its
// mark, so the same echo arriving twice within the time is dropped twice.
void HistoryStore::drop_own_writes(Console& history, std::vector<HistoryChange>& changes) const {
  std::uint64_t now = clock();
  std::erase_if(history.own_writes, [&](const auto& item) { return item.second < now; });
  std::erase_if(changes, [&](const HistoryChange& change) {
    return change.before.is_null() || history.own_writes.contains(own_write_key(change.path, change.after));
  });
}

std::vector<HistoryChange> HistoryStore::console_made(const std::string& mixer_id, std::vector<HistoryChange> changes) {
  auto history = console(mixer_id);
  if (!history) return {};
  std::lock_guard lock(history->lock);
  drop_own_writes(*history, changes);
  return changes;
}

SystemResult<std::optional<Json>> HistoryStore::add_console_batch(const std::string& mixer_id, std::vector<HistoryChange> changes) {
  auto history = console(mixer_id);
  if (!history) return std::nullopt;
  std::lock_guard lock(history->lock);
  if (history->removed) return std::nullopt;
  std::uint64_t now = clock();
  drop_own_writes(*history, changes);
  if (changes.empty()) return std::nullopt;
  load_locked(*history, mixer_id);

  // Entries read from the file have at_ms 0, so the first batch after a start opens a new entry.
  // The subtraction is unsigned: if the clock was set back, it wraps to a huge number and the
  // batch does not join. Each join stores now as the entry's time, so with merge_ms 10000 batches
  // at 20, 28 and 36 seconds share one entry.
  bool joins = !history->entries.empty() && history->entries.back().console && history->entries.back().at_ms != 0 &&
               now - history->entries.back().at_ms <= limits_.merge_ms;
  if (!joins) {
    std::string id = new_id();
    Json entry = entry_json(id, now, Json{{"role", kConsoleRole}}, nullptr, changes);
    std::string line = line_of(entry);
    if (auto written = write_locked(*history, mixer_id, Stored{id, now, true, line}, false); !written) {
      return std::unexpected(written.error());
    }
    return entry;
  }
  Json entry = Json::parse(history->entries.back().line);
  Json& list = entry["changes"];
  for (const auto& change : changes) {
    // A path going from 1 to 2 and then from 2 to 3 ends as before 1, after 3; a further change
    // back to 1 removes it.
    auto same = std::find_if(list.begin(), list.end(), [&](const Json& item) { return item["path"] == change.path; });
    if (same == list.end()) {
      list.push_back(change_json(change));
    } else if ((*same)["before"] == change.after) {
      list.erase(same);
    } else {
      (*same)["after"] = change.after;
    }
  }
  entry["at"] = iso_time(now);
  std::string id = entry["id"].get<std::string>();
  std::string line = line_of(entry);
  // Written even if the list is now empty: the file still holds the earlier line of this id, and
  // this later one overrides it on loading. page passes over such entries.
  if (auto written = write_locked(*history, mixer_id, Stored{id, now, true, line}, true); !written) {
    return std::unexpected(written.error());
  }
  return entry;
}

void HistoryStore::expect_own_writes(const std::string& mixer_id,
                                     const std::vector<std::pair<std::string, Json>>& writes) {
  auto history = console(mixer_id);
  if (!history) return;
  std::lock_guard lock(history->lock);
  // No expiry until end_own_writes, however long the sending takes; marking the same path and
  // value again renews a mark that was running out.
  for (const auto& [path, value] : writes) history->own_writes[own_write_key(path, value)] = UINT64_MAX;
}

void HistoryStore::end_own_writes(const std::string& mixer_id) {
  auto history = console(mixer_id);
  if (!history) return;
  std::lock_guard lock(history->lock);
  std::uint64_t until = clock() + limits_.own_write_ms;
  // min only shortens: at clock 50000 with own_write_ms 2000, an open mark gets 52000, while one
  // already set to 51000 keeps it.
  for (auto& [key, own_until] : history->own_writes) own_until = std::min(own_until, until);
}

std::optional<std::vector<Json>> HistoryStore::page(const std::string& mixer_id,
                                                    std::optional<std::string_view> before_id, std::size_t limit) {
  std::vector<Json> out;
  auto history = console(mixer_id);
  if (!history) return before_id ? std::nullopt : std::optional(out);
  std::lock_guard lock(history->lock);
  load_locked(*history, mixer_id);
  auto& entries = history->entries;
  std::size_t end = entries.size();
  if (before_id) {
    auto it = std::find_if(entries.rbegin(), entries.rend(), [&](const Stored& s) { return s.id == *before_id; });
    if (it == entries.rend()) return std::nullopt;
    // Turns the reverse position into the index of the found entry: with 10 entries and a match at
    // index 7, rend() - it is 8, so end is 7 and the page starts at index 6.
    end = static_cast<std::size_t>(entries.rend() - it) - 1;
  }
  for (std::size_t i = end; i-- > 0 && out.size() < limit;) {
    auto entry = parse_json_strict(entries[i].line);
    if (!entry || !entry->is_object()) continue;
    auto changes = entry->find("changes");
    // Entries whose changes cancelled out through merging are skipped and do not count towards
    // limit; before_id may still name one.
    if (changes == entry->end() || !changes->is_array() || changes->empty()) continue;
    out.push_back(std::move(*entry));
  }
  return out;
}

void HistoryStore::preload(const std::vector<std::string>& mixer_ids) {
  for (const auto& id : mixer_ids) {
    auto history = console(id);
    if (!history) continue;
    std::lock_guard lock(history->lock);
    load_locked(*history, id);
  }
}

// Under the table lock the id is barred and its record taken out, so console hands out no new one.
// The record's own lock then waits for a call in progress, and the flag stops callers that already
// hold the pointer from adding entries. The file is deleted under that lock, so a late append
// cannot bring it back.
void HistoryStore::remove(const std::string& mixer_id) {
  std::shared_ptr<Console> history;
  {
    std::lock_guard lock(table_lock_);
    removed_.insert(mixer_id);
    if (auto it = consoles_.find(mixer_id); it != consoles_.end()) {
      history = std::move(it->second);
      consoles_.erase(it);
    }
  }
  std::unique_lock lock = history ? std::unique_lock(history->lock) : std::unique_lock<std::mutex>();
  if (history) history->removed = true;
  std::error_code ec;
  std::filesystem::remove(data_dir_ / history_file_name(mixer_id), ec);
}

}  // namespace veldrin

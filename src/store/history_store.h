#pragma once
// The routing history of each console: "history-{mixerId}.jsonl" in the
// data directory, one entry per line, newest last.
//
// An entry is {"id", "at", "by", "preset", "changes": [{"path", "before",
// "after", "ok"}]}. A new entry is appended and flushed to the device, so a
// crash loses at most the line being written. A console entry that absorbs a
// later batch is appended again under the same id; on reading, the later line
// wins. Past the limits the oldest entries are dropped by replacing the file
// atomically. A console's file is read at its first use.
//
// Locks: the table lock guards the list of histories; each console's
// history has a lock of its own for its entries and its file. The table lock
// is never held while a console's lock is taken.
//
// A console's lines are kept in memory in large blocks (KeptText) that
// mirror its file: a line replaced stays there until the file is next
// rewritten, so the blocks never hold much more than the file.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/json.h"
#include "core/system_error.h"
#include "store/kept_text.h"

namespace veldrin {

inline constexpr std::size_t kHistoryPageSize = 50;
inline constexpr std::size_t kMaxHistoryPageSize = 500;

struct HistoryLimits {
  std::size_t entries = 5000;
  std::size_t bytes = 5 * 1024 * 1024;
  // A console batch this soon after the last entry, itself the console's,
  // joins it.
  std::uint64_t merge_ms = 10000;
  // Own writes of an apply are told apart from the console's for this long
  // after the apply.
  std::uint64_t own_write_ms = 2000;
};

struct HistoryChange {
  std::string path;
  Json before;
  Json after;
  bool ok = true;
};

// "history-{mixerId}.jsonl"
std::string history_file_name(std::string_view mixer_id);

class HistoryStore {
 public:
  explicit HistoryStore(std::filesystem::path data_dir, HistoryLimits limits = {});

  // Appends an entry made now by `by` ({"role": ...}), with the preset's name
  // or null. Returns the entry, nothing when there is nothing to record (no
  // change, or a removed console), or the system's error text when the entry
  // could not be written; it is then not kept.
  SystemResult<std::optional<Json>> add(const std::string& mixer_id, Json by, Json preset, std::vector<HistoryChange> changes);

  // A batch of changes the console reported. Paths this program wrote itself
  // in the last moments (see expect_own_writes) and paths without a known
  // value before are left out. Joins the last entry when that is the
  // console's too and at most merge_ms old: a path keeps its first "before",
  // and a path back at that value is dropped from the entry. Returns as add.
  SystemResult<std::optional<Json>> add_console_batch(const std::string& mixer_id, std::vector<HistoryChange> changes);

  // The changes of a console batch that the console made itself: those
  // without the echoes of this program's own writes (see expect_own_writes)
  // and without a known value before.
  std::vector<HistoryChange> console_made(const std::string& mixer_id, std::vector<HistoryChange> changes);

  // Marks writes that are about to be sent, so that their echo in the
  // console's batches is not recorded a second time. The marks hold until
  // own_write_ms after end_own_writes.
  void expect_own_writes(const std::string& mixer_id, const std::vector<std::pair<std::string, Json>>& writes);
  void end_own_writes(const std::string& mixer_id);

  // Up to limit entries, newest first, older than the entry before_id when
  // given. Nothing when before_id is not an entry of this console.
  std::optional<std::vector<Json>> page(const std::string& mixer_id, std::optional<std::string_view> before_id,
                                        std::size_t limit);

  // Reads the files of these consoles now (at start-up, so that the first
  // look at a long history need not wait for its file).
  void preload(const std::vector<std::string>& mixer_ids);

  // Forgets the console and deletes its file; it is recorded no more.
  void remove(const std::string& mixer_id);

  // For tests: the clock of the entries' times and of the merge rule.
  std::function<std::uint64_t()> clock;

 private:
  // Views into the console's text, or for an entry not yet kept into the
  // strings it was made from.
  struct Stored {
    std::string_view id;
    std::uint64_t at_ms = 0;  // 0 for entries read from the file
    bool console = false;
    std::string_view line;  // without the line end
  };
  struct Console {
    std::mutex lock;
    bool loaded = false;
    bool removed = false;
    KeptText text;
    std::vector<Stored> entries;
    std::size_t file_bytes = 0;
    // "path=value" of writes of ours → until when they are ours.
    std::unordered_map<std::string, std::uint64_t> own_writes;
  };

  // A line of the file; its id may be a view into `decoded`.
  static std::optional<Stored> stored_line(std::string_view line, std::string& decoded);
  static Stored kept(KeptText& text, const Stored& entry);
  std::shared_ptr<Console> console(const std::string& mixer_id);
  // Under the console's lock: leaves out the echoes of own writes and the
  // changes without a known value before.
  void drop_own_writes(Console& history, std::vector<HistoryChange>& changes) const;
  void load_locked(Console& history, const std::string& mixer_id);
  // Appends the entry (or replaces the last one, when replace_last), or
  // rewrites the file without the oldest entries when the limits need it.
  SystemResult<void> write_locked(Console& history, const std::string& mixer_id, const Stored& entry,
                                  bool replace_last);
  // Writes these entries as the whole file and keeps them in fresh blocks.
  SystemResult<void> rewrite_locked(Console& history, const std::string& mixer_id, std::vector<Stored> entries);

  const std::filesystem::path data_dir_;
  const HistoryLimits limits_;
  std::mutex table_lock_;
  std::map<std::string, std::shared_ptr<Console>> consoles_;
  std::set<std::string> removed_;
};

}  // namespace veldrin

#pragma once
// The registered consoles: their identity (id, address, port, label), the
// link to each, and the demo consoles' simulators.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/api_error.h"
#include "core/json.h"
#include "mixer/apply.h"
#include "mixer/connection.h"
#include "services/mixer_snapshot.h"
#include "sim/simulator.h"
#include "store/clock.h"

namespace veldrin {

inline constexpr std::size_t kMaxMixerLabelChars = 60;

// One registered console. Identity never changes (a console at a new
// address gets a new entry with the same id); the label lives in the
// connection, under its own lock.
struct MixerEntry {
  std::string id;
  std::string ip;
  std::uint16_t port = kDefaultConsolePort;
  std::shared_ptr<MixerConnection> connection;
  // Held while a "status" event is built and sent, so that the panel gets
  // them in the order their contents were read: an older snapshot (a scan's
  // end, a rename) never arrives after a newer one.
  std::shared_ptr<std::mutex> status_order = std::make_shared<std::mutex>();
  // The console's object as GET /api/mixers sends it, kept between requests.
  std::shared_ptr<MixerSnapshot> snapshot = std::make_shared<MixerSnapshot>();
  std::uint64_t registered_ms = now_ms();

  std::string label() const { return connection->label(); }
};

using MixerHandle = std::shared_ptr<MixerEntry>;

// The ordered list of consoles: file order at start-up, new ones appended.
class MixerRegistry {
 public:
  std::vector<MixerHandle> list() const;
  MixerHandle find(std::string_view id) const;
  bool has_address(std::string_view ip, std::uint16_t port) const;
  void append(MixerHandle entry);
  // Puts an entry back where it was (at index, or last when the list is
  // shorter now).
  void insert_at(std::size_t index, MixerHandle entry);
  // Puts with in the place of the entry with its id; the entry replaced, or
  // nothing when there was none.
  MixerHandle replace(std::string_view id, MixerHandle with);
  // Removes every entry with this id; the position of the first, if any.
  std::optional<std::size_t> remove(std::string_view id);

  // The list for a save of "mixers.json", numbered in the order taken.
  struct Snapshot {
    std::uint64_t number = 0;
    std::vector<MixerHandle> entries;
  };
  Snapshot snapshot();
  // Runs write unless a later snapshot has been written already, so that two
  // saves finishing out of order never leave the older list in the file.
  // Returns what write returned, or true when it was not needed.
  bool write_if_newest(std::uint64_t number, const std::function<bool()>& write);

 private:
  mutable std::mutex mutex_;
  std::vector<MixerHandle> entries_;
  std::uint64_t snapshots_taken_ = 0;

  std::mutex file_mutex_;  // "mixers.json"
  std::uint64_t snapshot_written_ = 0;
};

// The simulators serving demo consoles, by mixer id. A console is a demo
// console exactly when its id is here.
class DemoTable {
 public:
  DemoTable() = default;
  // Stops every simulator left.
  ~DemoTable();
  DemoTable(const DemoTable&) = delete;
  DemoTable& operator=(const DemoTable&) = delete;

  std::size_t size() const;
  bool contains(std::string_view id) const;
  // The model the simulator under this id answers with; nothing when the id
  // is not here.
  std::optional<std::string> model(std::string_view id) const;
  // Enters the simulator; one already there under that id is stopped.
  void put(const std::string& id, SimulatorHandle simulator);
  // Removes the id and stops its simulator, if there was one.
  void stop_and_remove(std::string_view id);
  // Empties the table and stops every simulator it held.
  void stop_all();

 private:
  mutable std::mutex mutex_;
  std::map<std::string, SimulatorHandle, std::less<>> simulators_;
};

}  // namespace veldrin

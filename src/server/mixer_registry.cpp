#include "server/mixer_registry.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

#include "mixer/scan.h"
#include "platform/log.h"
#include "schema/console_models.h"
#include "server/app_state.h"
#include "server/history.h"
#include "server/json_coercion.h"
#include "server/protection.h"
#include "store/json_file.h"

namespace veldrin {
namespace {

using namespace std::chrono_literals;

// How long the start-up probe waits for each of its two attempts.
constexpr auto kStartupProbeTimeout = 2000ms;

using platform::log_line;

// "port" of a stored console: an integer from 1 to 65535, else the default.
std::uint16_t stored_port(const Json* port) {
  if (port == nullptr || !port->is_number_integer()) return kDefaultConsolePort;
  auto n = port->get<std::int64_t>();
  return n >= 1 && n <= 65535 ? static_cast<std::uint16_t>(n) : kDefaultConsolePort;
}

// The console's values need reading (it is back, or answered for the first
// time after its probe failed): a scan on a thread of its own.
void start_rescan(MixerConnection& connection) {
  try {
    std::thread([weak = connection.weak_from_this()] {
      if (auto self = weak.lock()) scan_console(*self);
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the values stay as they were until the next scan.
  }
}

// A console's events as the hub's "status" and "values" events; a return
// starts a scan.
ConnectionEvents console_events(const AppState& state, const std::string& id, std::shared_ptr<std::mutex> status_order) {
  ConnectionEventCallback publish = console_event_callback(state.events, id);
  ConnectionEvents events;
  events.status = [publish, status_order](const MixerConnection& connection) {
    std::lock_guard turn(*status_order);
    publish("status", mixer_status_json(connection));
  };
  events.values = [publish](const Json& values) { publish("values", values); };
  if (state.history) {
    events.changed_from = [history = state.history, protection = state.protection, hub = state.events, id](
                              const Json& values, const Json& before) {
      auto changes = console_batch_changes(values, before);
      if (protection) watch_protected(*protection, *history, *hub, id, changes);
      record_console_batch(*history, *hub, id, std::move(changes));
    };
  }
  events.returned = start_rescan;
  return events;
}

Json info_json(const std::optional<ConsoleInfo>& info) {
  if (!info) return nullptr;
  return Json{{"name", info->name}, {"model", info->model}, {"firmware", info->firmware}};
}

// A stored demo console's simulator: the model the file names (any text, as
// a console may name a model this program does not know), the full-size desk
// for a record written before demo consoles had models.
SimulatorConfig demo_config(const Json* model) {
  SimulatorConfig config;
  if (model != nullptr && model->is_string()) config.model = model->get<std::string>();
  return config;
}

void start_probe_and_scan(const MixerHandle& entry) {
  try {
    std::thread([entry] {
      if (entry->connection->probe_console(kStartupProbeTimeout)) scan_console(*entry->connection);
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the console stays registered and offline.
  }
}

}  // namespace

std::vector<MixerHandle> MixerRegistry::list() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

MixerHandle MixerRegistry::find(std::string_view id) const {
  std::lock_guard lock(mutex_);
  for (const auto& entry : entries_) {
    if (entry->id == id) return entry;
  }
  return nullptr;
}

bool MixerRegistry::has_address(std::string_view ip, std::uint16_t port) const {
  std::lock_guard lock(mutex_);
  for (const auto& entry : entries_) {
    if (entry->ip == ip && entry->port == port) return true;
  }
  return false;
}

void MixerRegistry::append(MixerHandle entry) {
  std::lock_guard lock(mutex_);
  entries_.push_back(std::move(entry));
}

void MixerRegistry::insert_at(std::size_t index, MixerHandle entry) {
  std::lock_guard lock(mutex_);
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(std::min(index, entries_.size())), std::move(entry));
}

MixerHandle MixerRegistry::replace(std::string_view id, MixerHandle with) {
  std::lock_guard lock(mutex_);
  for (auto& entry : entries_) {
    if (entry->id == id) return std::exchange(entry, std::move(with));
  }
  return nullptr;
}

std::optional<std::size_t> MixerRegistry::remove(std::string_view id) {
  std::lock_guard lock(mutex_);
  auto first = std::find_if(entries_.begin(), entries_.end(), [&](const MixerHandle& entry) { return entry->id == id; });
  if (first == entries_.end()) return std::nullopt;
  std::size_t index = static_cast<std::size_t>(first - entries_.begin());
  std::erase_if(entries_, [&](const MixerHandle& entry) { return entry->id == id; });
  return index;
}

MixerRegistry::Snapshot MixerRegistry::snapshot() {
  std::lock_guard lock(mutex_);
  return {++snapshots_taken_, entries_};
}

bool MixerRegistry::write_if_newest(std::uint64_t number, const std::function<bool()>& write) {
  std::lock_guard lock(file_mutex_);
  if (number <= snapshot_written_) return true;
  if (!write()) return false;
  snapshot_written_ = number;
  return true;
}

DemoTable::~DemoTable() {
  for (const auto& [id, simulator] : simulators_) stop_simulator(simulator);
}

std::size_t DemoTable::size() const {
  std::lock_guard lock(mutex_);
  return simulators_.size();
}

bool DemoTable::contains(std::string_view id) const {
  std::lock_guard lock(mutex_);
  return simulators_.find(id) != simulators_.end();
}

std::optional<std::string> DemoTable::model(std::string_view id) const {
  std::lock_guard lock(mutex_);
  auto it = simulators_.find(id);
  if (it == simulators_.end()) return std::nullopt;
  return it->second.model;
}

void DemoTable::put(const std::string& id, SimulatorHandle simulator) {
  std::optional<SimulatorHandle> older;
  {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = simulators_.try_emplace(id, simulator);
    if (!inserted) {
      older = std::move(it->second);
      it->second = std::move(simulator);
    }
  }
  if (older) stop_simulator(*older);
}

void DemoTable::stop_and_remove(std::string_view id) {
  std::optional<SimulatorHandle> removed;
  {
    std::lock_guard lock(mutex_);
    auto it = simulators_.find(id);
    if (it == simulators_.end()) return;
    removed = std::move(it->second);
    simulators_.erase(it);
  }
  stop_simulator(*removed);
}

void DemoTable::stop_all() {
  std::map<std::string, SimulatorHandle, std::less<>> removed;
  {
    std::lock_guard lock(mutex_);
    removed.swap(simulators_);
  }
  for (const auto& [id, simulator] : removed) stop_simulator(simulator);
}

MixerHandle new_mixer_entry(const AppState& state, std::string id, std::string ip, std::uint16_t port,
                            std::string label) {
  auto entry = std::make_shared<MixerEntry>();
  entry->connection = new_connection(id, ip, port, std::move(label), console_events(state, id, entry->status_order));
  entry->id = std::move(id);
  entry->ip = std::move(ip);
  entry->port = port;
  return entry;
}

MixerHandle register_mixer(AppState& state, std::string id, std::string ip, std::uint16_t port, std::string label) {
  auto entry = new_mixer_entry(state, std::move(id), std::move(ip), port, std::move(label));
  if (auto started = entry->connection->start_connection(); !started) {
    log_line("[" + entry->ip + "] UDP: " + started.error());
  }
  state.mixers.append(entry);
  return entry;
}

Result<void> save_mixers(AppState& state) {
  auto snapshot = state.mixers.snapshot();
  Json list = Json::array();
  for (const auto& entry : snapshot.entries) {
    Json record = {{"id", entry->id}, {"ip", entry->ip}, {"port", entry->port}, {"label", entry->label()}};
    if (auto model = state.demos.model(entry->id)) {
      record["demo"] = true;
      record["model"] = *model;
    }
    list.push_back(std::move(record));
  }
  std::string error;
  bool saved = state.mixers.write_if_newest(snapshot.number, [&] {
    auto written = write_json_file(state.data_dir, kMixersFile, list);
    if (!written) {
      error = written.error();
      log_line("Nie można zapisać mixers.json: " + error);
    }
    return written.has_value();
  });
  if (!saved) return std::unexpected(api_error(ErrorKind::internal, "save_failed", {{"e", error}}));
  return {};
}

Json mixer_status_json(const MixerConnection& connection) {
  Json out = {{"id", connection.id()}, {"ip", connection.ip()}, {"port", connection.port()},
              {"label", connection.label()}};
  ConsoleStatus status = connection.status();
  out["info"] = info_json(status.info);
  out["io"] = console_io_json(status.info ? std::string_view(status.info->model) : std::string_view());
  out["online"] = status.online;
  out["scanning"] = status.scanning;
  out["lastScan"] = status.last_scan ? Json(*status.last_scan) : Json(nullptr);
  out["missing"] = std::move(status.missing);
  return out;
}

Json mixer_status_json(const MixerEntry& entry) { return mixer_status_json(*entry.connection); }

Json publish_status(AppState& state, const MixerEntry& entry) {
  std::lock_guard turn(*entry.status_order);
  Json status = mixer_status_json(entry);
  broadcast_event(*state.events, {{"type", "status"}, {"mixerId", entry.id}, {"status", status}});
  return status;
}

Json apply_failures_json(const std::vector<ApplyFailure>& failures) {
  Json list = Json::array();
  for (const auto& failure : failures) {
    Json item = {{"path", failure.path}, {"expected", failure.expected}};
    if (failure.actual) item["actual"] = osc_arg_to_json(*failure.actual);
    list.push_back(std::move(item));
  }
  return list;
}

Json mixer_full_json(const AppState& state, const MixerEntry& entry) {
  Json out = mixer_status_json(entry);
  out["values"] = entry.connection->current_values();
  if (state.demos.contains(entry.id)) out["demo"] = true;
  if (auto offer = moved_offer(state, entry.id)) out["foundAt"] = {{"ip", offer->ip}, {"port", offer->port}};
  return out;
}

void load_mixers(AppState& state) {
  auto file = read_json_file(state.data_dir, kMixersFile);
  if (file && !file->is_array()) report_damaged_file(state.data_dir, kMixersFile, kNotAnArray);
  if (!file || !file->is_array()) return;
  std::size_t skipped = 0;
  for (const auto& record : *file) {
    const Json* id = member(record, "id");
    const Json* ip = member(record, "ip");
    if (id == nullptr || ip == nullptr || !id->is_string() || !ip->is_string()) {
      ++skipped;
      continue;
    }
    std::string address = ip->get<std::string>();
    std::uint16_t port = stored_port(member(record, "port"));
    const Json* demo = member(record, "demo");
    if (demo != nullptr && *demo == true) {
      if (auto simulator = start_simulator(demo_config(member(record, "model")))) {
        address = simulator->ip;
        port = simulator->port;
        state.demos.put(id->get<std::string>(), std::move(*simulator));
      } else {
        log_line("Nie można uruchomić symulatora demo: " + simulator.error());
      }
    }
    auto entry = register_mixer(state, id->get<std::string>(), std::move(address), port, text_of(member(record, "label")));
    start_probe_and_scan(entry);
  }
  if (skipped > 0) report_damaged_file(state.data_dir, kMixersFile, skipped_records_text(skipped, file->size()));
}

}  // namespace veldrin

#include "services/mixer_lifecycle.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

#include "mixer/scan.h"
#include "platform/log.h"
#include "services/app_state.h"
#include "services/discovery_service.h"
#include "services/history.h"
#include "services/json_coercion.h"
#include "services/mixer_json.h"
#include "services/protection.h"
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
      platform::log_save_failed(kMixersFile, error);
    }
    return written.has_value();
  });
  if (!saved) return std::unexpected(api_error(ErrorKind::internal, "save_failed", {{"e", error}}));
  return {};
}

Json publish_status(AppState& state, const MixerEntry& entry) {
  std::lock_guard turn(*entry.status_order);
  Json status = mixer_status_json(entry);
  broadcast_event(*state.events, {{"type", "status"}, {"mixerId", entry.id}, {"status", status}});
  return status;
}

Json mixer_full_json(const AppState& state, const MixerEntry& entry) {
  Json out = mixer_status_json(entry);
  out["values"] = entry.connection->current_values();
  if (state.demos.contains(entry.id)) out["demo"] = true;
  if (auto offer = moved_offer(state, entry.id)) out["foundAt"] = {{"ip", offer->ip}, {"port", offer->port}};
  return out;
}

std::shared_ptr<const std::string> mixer_full_text(const AppState& state, const MixerEntry& entry) {
  // The key is read before the object is built, so a change that lands
  // during the build gives a newer key and the next call builds again.
  auto offer = moved_offer(state, entry.id);
  MixerSnapshot::Key key{entry.connection->state_version(), entry.label(), state.demos.contains(entry.id),
                         offer ? offer->ip + ":" + std::to_string(offer->port) : std::string()};
  return entry.snapshot->text(std::move(key), [&] { return json_text(mixer_full_json(state, entry)); });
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

#include "server/mixers_api.h"

#include <algorithm>
#include <chrono>

#include "core/try.h"
#include "http/text.h"
#include "mixer/scan.h"
#include "platform/ip_literal.h"
#include "services/json_coercion.h"
#include "server/mixer_service.h"
#include "server/reply.h"
#include "services/mixer_lifecycle.h"
#include "store/history_store.h"
#include "store/random.h"

namespace veldrin {
namespace {

using namespace std::chrono_literals;

constexpr auto kAddProbeTimeout = 2000ms;
constexpr std::size_t kMaxHostNameBytes = 253;
constexpr std::size_t kMaxHostLabelBytes = 63;

bool is_host_label_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// Labels of 1 to 63 letters, digits and "-", separated by ".", 253 bytes at most.
bool is_host_name(std::string_view host) {
  if (host.empty() || host.size() > kMaxHostNameBytes) return false;
  for (;;) {
    auto dot = host.find('.');
    std::string_view label = host.substr(0, dot);
    if (label.empty() || label.size() > kMaxHostLabelBytes) return false;
    for (char c : label) {
      if (!is_host_label_char(c)) return false;
    }
    if (dot == std::string_view::npos) return true;
    host.remove_prefix(dot + 1);
  }
}

// Digits and dots only: the resolver would read it as a number, so it is an
// IPv4 address or nothing.
bool is_numeric_name(std::string_view host) {
  return std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

struct ConsoleAddress {
  std::string ip;
  std::uint16_t port = kDefaultConsolePort;
};

// "ip" trimmed and "port" of a request, checked; absent members keep the
// address given.
Result<ConsoleAddress> requested_address(const Json& body, ConsoleAddress address) {
  if (const Json* ip = member(body, "ip"); ip != nullptr) address.ip = trim_unicode_space(text_of(ip));
  if (const Json* port = member(body, "port"); port != nullptr) {
    auto number = number_of(port);
    address.port = kDefaultConsolePort;
    if (number && *number != 0) {
      auto valid = port_of(number);
      if (!valid) return std::unexpected(api_error(ErrorKind::invalid, "bad_port"));
      address.port = *valid;
    }
  }
  bool literal = platform::is_ip_literal(address.ip);
  if (!literal && (is_numeric_name(address.ip) || !is_host_name(address.ip))) {
    return std::unexpected(api_error(ErrorKind::invalid, "bad_host"));
  }
  return address;
}

// Starts the entry's connection and asks the console to identify itself.
// Without an answer, and without "force": true, the connection is stopped and
// the reply offers to go on anyway.
Result<std::optional<ConsoleInfo>> probe_entry(const MixerEntry& entry, const Json& body) {
  if (auto started = entry.connection->start_connection(); !started) {
    return std::unexpected(api_error(ErrorKind::internal, "internal", {{"e", started.error()}}));
  }
  auto info = entry.connection->probe_console(kAddProbeTimeout);
  const Json* force = member(body, "force");
  if (!info && !(force != nullptr && *force == true)) {
    entry.connection->stop_connection();
    ApiError error = api_error(ErrorKind::unprocessable, "no_x32_reply", {{"ip", entry.ip}, {"port", entry.port}});
    error.extra["canForce"] = true;
    return std::unexpected(std::move(error));
  }
  return info;
}

// The console at a new address: a new connection under the same id takes
// the old one's place in the list (and so keeps its presets and position);
// the old connection stops once the list is saved.
Result<Response> move_mixer(AppState& state, const MixerHandle& entry, const Json& body, ConsoleAddress address) {
  if (state.mixers.has_address(address.ip, address.port)) {
    return std::unexpected(api_error(ErrorKind::conflict, "mixer_exists"));
  }
  const Json* label = member(body, "label");
  std::string new_label = label != nullptr && label->is_string()
                              ? first_chars(label->get_ref<const std::string&>(), kMaxMixerLabelChars)
                              : entry->label();
  auto moved = new_mixer_entry(state, entry->id, address.ip, address.port, std::move(new_label));
  auto info = probe_entry(*moved, body);
  RETURN_IF_ERROR(info);
  auto replaced = state.mixers.replace(entry->id, moved);
  if (!replaced) {
    moved->connection->stop_connection();
    return std::unexpected(api_error(ErrorKind::not_found, "mixer_not_found"));
  }
  if (auto saved = save_mixers(state); !saved) {
    state.mixers.replace(entry->id, replaced);
    moved->connection->stop_connection();
    return std::unexpected(saved.error());
  }
  replaced->connection->stop_connection();
  state.moved.set(entry->id, std::nullopt);
  broadcast_event(*state.events, {{"type", "mixers"}});
  if (*info) scan_console(*moved->connection);
  return json_reply(200, mixer_full_json(state, *moved));
}

}  // namespace

// Joins the consoles' kept objects: the same bytes as serialising the array
// of their full objects.
Result<Response> list_mixers(RouteCall& call) {
  std::string out = "[";
  for (const auto& entry : call.state.mixers.list()) {
    if (out.size() > 1) out += ',';
    out += *mixer_full_text(call.state, *entry);
  }
  out += ']';
  return json_text_reply(200, std::move(out));
}

Result<Response> add_mixer(RouteCall& call) {
  AppState& state = call.state;
  const auto& body = call.body();
  RETURN_IF_ERROR(body);
  auto address = requested_address(*body, ConsoleAddress{});
  RETURN_IF_ERROR(address);
  const auto& [ip, port] = *address;
  if (state.mixers.has_address(ip, port)) return std::unexpected(api_error(ErrorKind::conflict, "mixer_exists"));

  std::string label = first_chars(text_of(member(*body, "label")), kMaxMixerLabelChars);
  // The probe runs on the connection the console will keep: its
  // identification is stored at once, and a console that does not answer
  // is dropped with it. Events before registration name an id no page knows.
  auto entry = new_mixer_entry(state, new_id(), ip, port, label);
  auto probed = probe_entry(*entry, *body);
  RETURN_IF_ERROR(probed);
  const auto& info = *probed;
  if (label.empty()) entry->connection->set_label(info && !info->name.empty() ? info->name : ip);

  state.mixers.append(entry);
  if (auto saved = save_mixers(state); !saved) {
    state.mixers.remove(entry->id);
    entry->connection->stop_connection();
    return std::unexpected(saved.error());
  }
  broadcast_event(*state.events, {{"type", "mixers"}});
  if (info) scan_console(*entry->connection);
  return json_reply(201, mixer_full_json(state, *entry));
}

Result<Response> change_mixer(RouteCall& call) {
  auto found = mixer_of(call);
  RETURN_IF_ERROR(found);
  const MixerEntry& entry = **found;
  AppState& state = call.state;
  const auto& body = call.body();
  RETURN_IF_ERROR(body);
  if (member(*body, "ip") != nullptr || member(*body, "port") != nullptr) {
    auto address = requested_address(*body, ConsoleAddress{entry.ip, entry.port});
    RETURN_IF_ERROR(address);
    if (address->ip != entry.ip || address->port != entry.port) return move_mixer(state, *found, *body, *address);
  }
  const Json* label = member(*body, "label");
  std::string old_label = entry.label();
  if (label != nullptr && label->is_string()) {
    entry.connection->set_label(first_chars(label->get_ref<const std::string&>(), kMaxMixerLabelChars));
  }
  if (auto saved = save_mixers(state); !saved) {
    entry.connection->set_label(std::move(old_label));
    return std::unexpected(saved.error());
  }
  return json_reply(200, publish_status(state, entry));
}

// The console stops only once the list without it is saved.
Result<Response> delete_mixer(RouteCall& call) {
  auto found = mixer_of(call);
  RETURN_IF_ERROR(found);
  const MixerHandle& entry = *found;
  AppState& state = call.state;
  auto position = state.mixers.remove(entry->id);
  if (auto saved = save_mixers(state); !saved) {
    if (position) state.mixers.insert_at(*position, entry);
    return std::unexpected(saved.error());
  }
  entry->connection->stop_connection();
  state.demos.stop_and_remove(entry->id);
  if (state.history) state.history->remove(entry->id);
  if (state.protection) state.protection->remove(entry->id);
  broadcast_event(*state.events, {{"type", "mixers"}});
  return json_reply(200, {{"ok", true}});
}

}  // namespace veldrin

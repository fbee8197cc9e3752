#include "server/mixers_api.h"

#include <chrono>

#include "core/try.h"
#include "http/text.h"
#include "mixer/scan.h"
#include "platform/ip_literal.h"
#include "server/json_coercion.h"
#include "server/mixer_service.h"
#include "server/reply.h"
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

}  // namespace

// Joins the consoles' kept objects: the same bytes as serialising the array
// of their full objects.
Result<Response> list_mixers(RouteCall& call) {
  std::string out = "[";
  for (const auto& entry : call.state.mixers.list()) {
    if (out.size() > 1) out += ',';
    out += *entry->snapshot->text(call.state, *entry);
  }
  out += ']';
  return json_text_reply(200, std::move(out));
}

Result<Response> add_mixer(RouteCall& call) {
  AppState& state = call.state;
  const auto& body = call.body();
  RETURN_IF_ERROR(body);
  std::string ip(trim_unicode_space(text_of(member(*body, "ip"))));

  auto number = number_of(member(*body, "port"));
  std::uint16_t port = kDefaultConsolePort;
  if (number && *number != 0) {
    auto valid = port_of(number);
    if (!valid) return std::unexpected(api_error(ErrorKind::invalid, "bad_port"));
    port = *valid;
  }
  if (!platform::is_ip_literal(ip) && !is_host_name(ip)) {
    return std::unexpected(api_error(ErrorKind::invalid, "bad_host"));
  }
  if (state.mixers.has_address(ip, port)) return std::unexpected(api_error(ErrorKind::conflict, "mixer_exists"));

  std::string label = first_chars(text_of(member(*body, "label")), kMaxMixerLabelChars);
  // The probe runs on the connection the console will keep: its
  // identification is stored at once, and a console that does not answer
  // is dropped with it. Events before registration name an id no page knows.
  auto entry = new_mixer_entry(state, new_id(), ip, port, label);
  if (auto started = entry->connection->start_connection(); !started) {
    return std::unexpected(api_error(ErrorKind::internal, "internal", {{"e", started.error()}}));
  }
  auto info = entry->connection->probe_console(kAddProbeTimeout);
  const Json* force = member(*body, "force");
  if (!info && !(force != nullptr && *force == true)) {
    entry->connection->stop_connection();
    ApiError error = api_error(ErrorKind::unprocessable, "no_x32_reply", {{"ip", ip}, {"port", port}});
    error.extra["canForce"] = true;
    return std::unexpected(std::move(error));
  }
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

Result<Response> rename_mixer(RouteCall& call) {
  auto found = mixer_of(call);
  RETURN_IF_ERROR(found);
  const MixerEntry& entry = **found;
  AppState& state = call.state;
  const auto& body = call.body();
  RETURN_IF_ERROR(body);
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
  broadcast_event(*state.events, {{"type", "mixers"}});
  return json_reply(200, {{"ok", true}});
}

}  // namespace veldrin

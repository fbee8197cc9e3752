#include "sim/simulator.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "core/try.h"
#include "osc/osc.h"
#include "platform/log.h"
#include "platform/os_random.h"
#include "platform/udp_socket.h"
#include "scene_file/scene_line.h"
#include "scene_file/scene_nodes.h"
#include "schema/console_tokens.h"
#include "schema/schema.h"
#include "sim/drop_rule.h"
#include "sim/scene.h"

namespace veldrin {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kReceiveBufferSize = 65536;
constexpr auto kReceiveTimeout = 250ms;
constexpr auto kSubscriptionLength = 10s;
constexpr auto kActivityCheckStep = 250ms;
constexpr const char* kFirmware = "4.06";

struct Subscriber {
  platform::UdpAddress address;
  Clock::time_point ends;
};

// Shared by the simulator's threads; the threads own it together.
struct Simulator {
  Simulator(SimulatorConfig config, platform::UdpSocket socket, std::string ip)
      : config(std::move(config)), socket(std::move(socket)), ip(std::move(ip)) {}

  const SimulatorConfig config;
  const platform::UdpSocket socket;
  const std::string ip;
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<double>> loss = std::make_shared<std::atomic<double>>(config.loss);

  std::mutex lock;  // params, subscribers and the sending side's drops, and every send
  SimulatedParams params;
  std::vector<Subscriber> subscribers;
  DropRule send_drops{config.loss_seed};
};

// Sends one datagram unless the simulated network drops it; failures are ignored.
void send_bytes(Simulator& sim, const platform::UdpAddress& to, std::span<const std::uint8_t> bytes) {
  if (sim.send_drops.drops(bytes, *sim.loss)) return;
  (void)sim.socket.send_to(to, bytes);
}

void send(Simulator& sim, const platform::UdpAddress& to, std::string_view address, const OscArg& value) {
  send_bytes(sim, to, encode_osc(address, std::span(&value, 1)));
}

// Sends the stored value of address to every live subscriber but one.
void push(Simulator& sim, const std::string& address, const platform::UdpAddress* excluded) {
  auto now = Clock::now();
  std::erase_if(sim.subscribers, [&](const Subscriber& s) { return s.ends <= now; });
  OscBytes bytes = encode_osc(address, std::span(&sim.params.at(address), 1));
  for (const auto& s : sim.subscribers) {
    if (excluded != nullptr && s.address == *excluded) continue;
    send_bytes(sim, s.address, bytes);
  }
}

void subscribe(Simulator& sim, const platform::UdpAddress& client) {
  auto ends = Clock::now() + kSubscriptionLength;
  for (auto& s : sim.subscribers) {
    if (s.address == client) {
      s.ends = ends;
      return;
    }
  }
  sim.subscribers.push_back({client, ends});
}

// The shortest decimal text that reads back as the same double, no exponent.
std::string number_text(double n) {
  char text[400];
  auto [end, ec] = std::to_chars(text, text + sizeof text, n, std::chars_format::fixed);
  return ec == std::errc{} ? std::string(text, end) : std::string();
}

std::string child_text(const std::string& address, const OscArg& value) {
  const SchemaParam* param = param_by_path(address);
  if (const auto* i = std::get_if<std::int32_t>(&value); i && param && param->enum_name) {
    const auto* tokens = console_tokens(*param->enum_name);
    if (tokens && *i >= 0 && static_cast<std::size_t>(*i) < tokens->words.size()) return tokens->words[*i];
  }
  if (const auto* s = std::get_if<std::string>(&value)) return *s;
  if (auto n = osc_arg_to_number(value)) return number_text(*n);
  return {};
}

// A node that scene files carry, as the console writes its line: the values
// the simulator holds, and the console's defaults for icon, colour, polarity
// and the main buses' names, which it does not hold.
std::optional<std::string> scene_node_line(const SimulatedParams& params, const SceneNode& node) {
  std::vector<Json> values;
  for (const NodeSlot& slot : node.slots) {
    if (is_kept_slot(slot.kind)) {
      values.emplace_back(std::string(default_text(slot.kind)));
      continue;
    }
    auto found = params.find(slot.path);
    if (found == params.end()) return std::nullopt;
    if (const auto* i = std::get_if<std::int32_t>(&found->second)) {
      values.emplace_back(*i);
    } else if (const auto* s = std::get_if<std::string>(&found->second)) {
      values.emplace_back(*s);
    } else {
      return std::nullopt;
    }
    if (!slot_value_fits(slot, values.back())) return std::nullopt;
  }
  return write_node_line(node, values) + '\n';
}

// "/node" with a node such as "config/routing/IN": the node and the texts of
// its values, in the console's tokens; for other nodes the texts of its
// direct children in schema order; nothing when it has no children.
std::optional<std::string> node_reply(const SimulatedParams& params, const std::vector<OscArg>& args) {
  const auto* requested = args.empty() ? nullptr : std::get_if<std::string>(&args[0]);
  std::string_view text = requested ? std::string_view(*requested) : std::string_view();
  text.remove_prefix(std::min(text.find_first_not_of('/'), text.size()));
  std::string node = "/";
  node += text;
  if (const SceneNode* scene_line = scene_node(node)) {
    if (auto line = scene_node_line(params, *scene_line)) return line;
  }
  const std::string prefix = node + '/';

  std::vector<std::string> children;
  for (auto it = params.lower_bound(prefix); it != params.end() && it->first.starts_with(prefix); ++it) {
    if (it->first.find('/', prefix.size()) == std::string::npos) children.push_back(it->first);
  }
  if (children.empty()) return std::nullopt;
  std::stable_sort(children.begin(), children.end(),
                   [](const std::string& a, const std::string& b) { return schema_order_less(a, b); });
  std::string reply = node;
  for (const auto& child : children) {
    reply += ' ';
    reply += child_text(child, params.at(child));
  }
  reply += '\n';
  return reply;
}

void handle(Simulator& sim, const OscMessage& msg, const platform::UdpAddress& from) {
  std::lock_guard lock(sim.lock);
  if (msg.address == "/xremote") {
    subscribe(sim, from);
    return;
  }
  if (msg.address == "/xinfo") {
    const OscArg info[] = {sim.ip, sim.config.console_name, sim.config.model, std::string(kFirmware)};
    send_bytes(sim, from, encode_osc("/xinfo", info));
    return;
  }
  if (msg.address == "/node") {
    if (auto text = node_reply(sim.params, msg.args)) send(sim, from, "node", *text);
    return;
  }
  auto it = sim.params.find(msg.address);
  if (it == sim.params.end()) return;
  if (msg.args.empty()) {
    send(sim, from, msg.address, it->second);
    return;
  }
  it->second = msg.args[0];
  if (sim.config.log_writes) {
    platform::log_output_line("SET " + msg.address + " = " + osc_arg_to_json(msg.args[0]).dump());
  }
  push(sim, msg.address, &from);
}

void serve_requests(std::shared_ptr<Simulator> sim) {
  std::vector<std::uint8_t> buffer(kReceiveBufferSize);
  DropRule receive_drops{~sim->config.loss_seed};
  while (!*sim->stop) {
    platform::Received got = sim->socket.receive(buffer);
    if (got.status != platform::ReceiveStatus::datagram) continue;
    if (receive_drops.drops(std::span(buffer.data(), got.size), *sim->loss)) continue;
    if (auto msg = decode_osc(std::span(buffer.data(), got.size))) handle(*sim, *msg, got.from);
  }
}

// Every interval, one channel is routed to a random input; a third of the
// time back to its own input.
void act_like_a_desk(std::shared_ptr<Simulator> sim) {
  const auto step = std::min<Clock::duration>(kActivityCheckStep, sim->config.activity_interval);
  auto next_change = Clock::now() + sim->config.activity_interval;
  while (!*sim->stop) {
    std::this_thread::sleep_for(step);
    if (Clock::now() < next_change) continue;
    next_change = Clock::now() + sim->config.activity_interval;
    unsigned char b[3];
    if (!platform::fill_os_random(b, sizeof b)) {
      platform::log_line("OS random number generator unavailable");
      return;
    }
    int channel = (b[0] & 31) + 1;
    int source = b[2] % 3 == 0 ? channel : (b[1] & 31) + 1;
    char address[32];
    std::snprintf(address, sizeof address, "/ch/%02d/config/source", channel);
    std::lock_guard lock(sim->lock);
    sim->params[address] = std::int32_t{source};
    if (sim->config.log_writes) {
      platform::log_output_line("(konsola) " + std::string(address) + " = " + std::to_string(source));
    }
    push(*sim, address, nullptr);
  }
}

}  // namespace

SystemResult<SimulatorHandle> start_simulator(const SimulatorConfig& config) {
  auto addresses = platform::resolve_udp(config.bind_address, config.port);
  RETURN_IF_ERROR(addresses);
  SystemResult<platform::UdpSocket> bound = std::unexpected(std::string());
  for (const auto& address : *addresses) {
    bound = platform::UdpSocket::bind(address);
    if (bound) break;
  }
  RETURN_IF_ERROR(bound);
  RETURN_IF_ERROR(bound->set_receive_timeout(kReceiveTimeout));
  auto local = bound->local_address();
  if (!local) return std::unexpected(local.error());

  auto sim = std::make_shared<Simulator>(config, std::move(*bound), local->ip_text());
  sim->params = sample_scene(config.card_type);
  try {
    std::thread(serve_requests, sim).detach();
    if (config.console_activity) std::thread(act_like_a_desk, sim).detach();
  } catch (const std::system_error& e) {
    *sim->stop = true;
    return std::unexpected(std::string(e.what()));
  }
  return SimulatorHandle{sim->ip, local->port(), config.model, sim->stop, sim->loss};
}

void set_simulator_loss(const SimulatorHandle& handle, double loss) {
  if (handle.loss) *handle.loss = loss;
}

void stop_simulator(const SimulatorHandle& handle) {
  if (handle.stop_flag) *handle.stop_flag = true;
}

}  // namespace veldrin

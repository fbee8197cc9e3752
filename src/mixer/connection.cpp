#include "mixer/connection.h"

#include <cmath>
#include <limits>

#include "mixer/reply_slot.h"
#include "mixer/scan.h"
#include "platform/log.h"
#include "schema/schema.h"
#include "store/clock.h"

namespace veldrin {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kReceiveBufferSize = 65536;
constexpr auto kReceiveTimeout = 250ms;
constexpr auto kKeepAliveTick = 100ms;
constexpr std::uint64_t kXremoteEveryTicks = 80;
constexpr std::uint64_t kXinfoEveryTicks = 30;
constexpr std::uint64_t kLivenessEveryTicks = 10;
constexpr std::uint64_t kOnlineWindowMs = 10000;
constexpr auto kReceiveErrorPause = 100ms;
constexpr auto kPublisherWaitStep = 500ms;
constexpr auto kPublisherGathering = 60ms;
constexpr int kProbeRetries = 1;

constexpr std::string_view kXinfo = "/xinfo";
constexpr std::string_view kXremote = "/xremote";

// name, model and firmware are arguments 1 to 3 (0 is the console's own IP).
std::optional<ConsoleInfo> info_from(const OscMessage& reply) {
  if (reply.args.size() < 4) return std::nullopt;
  return ConsoleInfo{osc_arg_to_text(reply.args[1]), osc_arg_to_text(reply.args[2]),
                     osc_arg_to_text(reply.args[3])};
}

// Nearest integer, halves away from zero, saturating; 0 for NaN.
std::int64_t round_to_int64(double n) {
  if (std::isnan(n)) return 0;
  double r = std::round(n);
  if (r >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (r < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

Json value_of(const SchemaParam& param, const OscArg& arg) {
  if (param.is_string()) return osc_arg_to_json(arg);
  if (auto n = osc_arg_to_number(arg)) return round_to_int64(*n);
  return nullptr;
}

Json info_json(const std::optional<ConsoleInfo>& info) {
  if (!info) return nullptr;
  return Json{{"name", info->name}, {"model", info->model}, {"firmware", info->firmware}};
}

}  // namespace

std::shared_ptr<MixerConnection> new_connection(std::string id, std::string ip, std::uint16_t port,
                                                std::string label, ConnectionEventCallback on_event) {
  return std::make_shared<MixerConnection>(std::move(id), std::move(ip), port, std::move(label),
                                           std::move(on_event));
}

MixerConnection::MixerConnection(std::string id, std::string ip, std::uint16_t port, std::string label,
                                 ConnectionEventCallback on_event)
    : id_(std::move(id)), ip_(std::move(ip)), port_(port), on_event_(std::move(on_event)), label_(std::move(label)) {}

MixerConnection::~MixerConnection() {
  stop_connection();
  for (auto* thread : {&receiver_, &keep_alive_, &publisher_}) {
    if (!thread->joinable()) continue;
    if (thread->get_id() == std::this_thread::get_id()) {
      thread->detach();
    } else {
      thread->join();
    }
  }
}

std::expected<void, std::string> MixerConnection::start_connection() {
  if (stop_ || started_.exchange(true)) return std::unexpected(std::string("connection already started"));
  auto local = platform::resolve_udp("0.0.0.0", 0, platform::AddressFamily::ipv4);
  if (!local) return std::unexpected(local.error());
  auto bound = platform::UdpSocket::bind(local->front());
  if (!bound) return std::unexpected(bound.error());
  if (auto set = bound->set_receive_timeout(kReceiveTimeout); !set) return std::unexpected(set.error());
  {
    std::lock_guard lock(socket_lock_);
    socket_ = std::make_shared<const platform::UdpSocket>(std::move(*bound));
  }
  try {
    receiver_ = std::thread([this] { receive_loop(); });
    keep_alive_ = std::thread([this] { keep_alive_loop(); });
    publisher_ = std::thread([this] { publish_loop(); });
  } catch (const std::system_error& e) {
    stop_connection();
    return std::unexpected(std::string(e.what()));
  }
  return {};
}

void MixerConnection::stop_connection() {
  stop_ = true;
  { std::lock_guard lock(change_lock_); }
  change_signal_.notify_all();
  std::lock_guard lock(socket_lock_);
  socket_.reset();
}

std::shared_ptr<const platform::UdpSocket> MixerConnection::socket() const {
  std::lock_guard lock(socket_lock_);
  return socket_;
}

void MixerConnection::send_osc(const std::string& address, std::span<const OscArg> args) {
  auto sock = socket();
  if (!sock) return;
  OscBytes bytes = encode_osc(address, args);
  // The socket is IPv4, so only IPv4 addresses of the console can be reached.
  auto resolved = platform::resolve_udp(ip_, port_, platform::AddressFamily::ipv4);
  std::expected<void, std::string> sent;
  if (resolved) {
    {
      std::lock_guard lock(console_address_lock_);
      console_address_ = resolved->front();
    }
    sent = sock->send_to(resolved->front(), bytes);
  } else {
    sent = std::unexpected(resolved.error());
  }
  std::string error = sent ? "" : sent.error();
  {
    std::lock_guard lock(send_error_lock_);
    if (error == last_send_error_) return;
    last_send_error_ = error;
  }
  if (!error.empty()) platform::log_line("[" + ip_ + "] UDP: " + error);
}

std::optional<OscMessage> MixerConnection::osc_request(const std::string& address, std::span<const OscArg> args,
                                                       const std::string& reply_address,
                                                       std::chrono::milliseconds timeout, int retries) {
  for (int attempt = 0; attempt <= retries; ++attempt) {
    auto slot = std::make_shared<ReplySlot>();
    std::uint64_t request = request_counter_.fetch_add(1) + 1;
    {
      std::lock_guard lock(waiters_lock_);
      waiters_[reply_address].push_back(Waiter{request, slot});
    }
    send_osc(address, args);
    if (auto reply = slot->wait_for(timeout)) return reply;
    forget_waiter(reply_address, request);
  }
  return std::nullopt;
}

void MixerConnection::forget_waiter(const std::string& reply_address, std::uint64_t request) {
  std::lock_guard lock(waiters_lock_);
  auto it = waiters_.find(reply_address);
  if (it == waiters_.end()) return;
  std::erase_if(it->second, [&](const Waiter& w) { return w.request == request; });
  if (it->second.empty()) waiters_.erase(it);
}

std::optional<ConsoleInfo> MixerConnection::probe_console(std::chrono::milliseconds timeout) {
  auto reply = osc_request(std::string(kXinfo), {}, std::string(kXinfo), timeout, kProbeRetries);
  if (!reply) return std::nullopt;
  ConsoleInfo info = info_from(*reply).value_or(ConsoleInfo{});
  std::lock_guard lock(state_lock_);
  state_.info = info;
  return info;
}

void MixerConnection::check_liveness() {
  bool rescan = false;
  {
    std::lock_guard lock(state_lock_);
    std::uint64_t now = now_ms();
    std::uint64_t age = now > state_.last_seen_ms ? now - state_.last_seen_ms : 0;
    bool online = age < kOnlineWindowMs;
    if (online == state_.online) return;
    state_.online = online;
    rescan = online && state_.last_scan.has_value();
  }
  emit_status();
  if (rescan && !stop_) {
    // Values may have changed while the console was away.
    std::thread([weak = weak_from_this()] {
      if (auto self = weak.lock()) scan_console(*self);
    }).detach();
  }
}

std::string MixerConnection::label() const {
  std::lock_guard lock(label_lock_);
  return label_;
}

void MixerConnection::set_label(std::string label) {
  std::lock_guard lock(label_lock_);
  label_ = std::move(label);
}

bool MixerConnection::is_online() const {
  std::lock_guard lock(state_lock_);
  return state_.online;
}

std::optional<ConsoleInfo> MixerConnection::console_info() const {
  std::lock_guard lock(state_lock_);
  return state_.info;
}

Json MixerConnection::current_values() const {
  std::unordered_map<std::string, Json> values;
  {
    std::lock_guard lock(state_lock_);
    values = state_.values;
  }
  // Schema paths are unique, so members are appended without the object's
  // linear search for an existing key.
  Json out = Json::object();
  auto& members = out.get_ref<Json::object_t&>();
  members.reserve(values.size());
  for (const auto& param : schema_params()) {
    if (auto it = values.find(param.path); it != values.end()) members.emplace_back(param.path, std::move(it->second));
  }
  return out;
}

std::vector<std::string> MixerConnection::missing() const {
  std::lock_guard lock(state_lock_);
  return state_.missing;
}

Json MixerConnection::status_json() const {
  Json out = {{"id", id_}, {"ip", ip_}, {"port", port_}, {"label", label()}};
  std::lock_guard lock(state_lock_);
  out["info"] = info_json(state_.info);
  out["online"] = state_.online;
  out["scanning"] = state_.scanning;
  out["lastScan"] = state_.last_scan ? Json(*state_.last_scan) : Json(nullptr);
  out["missing"] = state_.missing;
  return out;
}

void MixerConnection::begin_scan() {
  {
    std::lock_guard lock(state_lock_);
    state_.scanning = true;
  }
  emit_status();
}

void MixerConnection::finish_scan(std::vector<std::string> missing) {
  {
    std::lock_guard lock(state_lock_);
    state_.missing = std::move(missing);
    state_.last_scan = iso_time(now_ms());
    state_.scanning = false;
  }
  emit_status();
}

void MixerConnection::emit(const std::string& type, const Json& payload) const {
  if (on_event_) on_event_(type, payload);
}

void MixerConnection::emit_status() const { emit("status", status_json()); }

void MixerConnection::receive_loop() {
  std::vector<std::uint8_t> buffer(kReceiveBufferSize);
  while (!stop_) {
    auto sock = socket();
    if (!sock) return;
    platform::Received got = sock->receive(buffer);
    sock.reset();
    switch (got.status) {
      case platform::ReceiveStatus::timeout:
        break;
      case platform::ReceiveStatus::error:
        std::this_thread::sleep_for(kReceiveErrorPause);
        break;
      case platform::ReceiveStatus::datagram:
        handle_datagram(std::span(buffer.data(), got.size), got.from);
        break;
    }
  }
}

void MixerConnection::handle_datagram(std::span<const std::uint8_t> bytes, const platform::UdpAddress& from) {
  {
    std::lock_guard lock(console_address_lock_);
    if (!console_address_ || !(*console_address_ == from)) return;
  }
  auto msg = decode_osc(bytes);
  if (!msg) return;
  if (msg->address == kNodeAddress) msg->address = kNodeReplyAddress;

  bool was_online;
  {
    std::lock_guard lock(state_lock_);
    state_.last_seen_ms = now_ms();
    was_online = state_.online;
  }
  if (!was_online) check_liveness();

  if (msg->address == kXinfo) {
    if (auto info = info_from(*msg)) {
      bool changed;
      {
        std::lock_guard lock(state_lock_);
        changed = state_.info != info;
        state_.info = std::move(info);
      }
      if (changed) emit_status();
    }
  }
  if (!msg->args.empty()) {
    if (const SchemaParam* param = param_by_path(msg->address)) store_value(param->path, value_of(*param, msg->args[0]));
  }
  deliver_to_waiter(std::move(*msg));
}

void MixerConnection::store_value(const std::string& path, Json value) {
  {
    std::lock_guard lock(state_lock_);
    auto [it, inserted] = state_.values.try_emplace(path, value);
    if (!inserted) {
      if (it->second == value) return;
      it->second = value;
    }
  }
  {
    std::lock_guard lock(change_lock_);
    auto [it, inserted] = changes_.try_emplace(path, value);
    if (inserted) {
      change_order_.push_back(path);
    } else {
      it->second = std::move(value);
    }
  }
  change_signal_.notify_one();
}

void MixerConnection::deliver_to_waiter(OscMessage msg) {
  std::shared_ptr<ReplySlot> slot;
  {
    std::lock_guard lock(waiters_lock_);
    auto it = waiters_.find(msg.address);
    if (it == waiters_.end()) return;
    slot = std::move(it->second.front().slot);
    it->second.erase(it->second.begin());
    if (it->second.empty()) waiters_.erase(it);
  }
  slot->put(std::move(msg));
}

void MixerConnection::keep_alive_loop() {
  for (std::uint64_t tick = 0; !stop_; ++tick) {
    if (tick % kXremoteEveryTicks == 0) send_osc(std::string(kXremote));
    if (tick % kXinfoEveryTicks == 0) send_osc(std::string(kXinfo));
    if (tick % kLivenessEveryTicks == 0) check_liveness();
    std::this_thread::sleep_for(kKeepAliveTick);
  }
}

void MixerConnection::publish_loop() {
  while (true) {
    {
      std::unique_lock lock(change_lock_);
      while (changes_.empty() && !stop_) change_signal_.wait_for(lock, kPublisherWaitStep);
      if (stop_) return;
    }
    // Gather a burst (a scan, a scene recall) into one event.
    std::this_thread::sleep_for(kPublisherGathering);
    Json payload = Json::object();
    {
      std::lock_guard lock(change_lock_);
      for (auto& path : change_order_) payload[path] = std::move(changes_.at(path));
      change_order_.clear();
      changes_.clear();
    }
    emit("values", payload);
  }
}

}  // namespace veldrin

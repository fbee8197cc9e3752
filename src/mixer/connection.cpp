#include "mixer/connection.h"

#include <cmath>
#include <limits>

#include "platform/thread_end.h"
#include "schema/schema.h"
#include "store/clock.h"

namespace veldrin {
namespace {

using namespace std::chrono_literals;

constexpr auto kKeepAliveTick = 100ms;
constexpr std::uint64_t kXremoteEveryTicks = 80;
constexpr std::uint64_t kXinfoEveryTicks = 30;
constexpr std::uint64_t kQuietXinfoEveryTicks = 10;
constexpr std::uint64_t kQuietAfterMs = 3000;
constexpr std::uint64_t kLivenessEveryTicks = 10;
constexpr int kProbeRetries = 1;

const std::string kXinfo = "/xinfo";
const std::string kXremote = "/xremote";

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

}  // namespace

std::shared_ptr<MixerConnection> new_connection(std::string id, std::string ip, std::uint16_t port,
                                                std::string label, ConnectionEvents events) {
  return std::make_shared<MixerConnection>(std::move(id), std::move(ip), port, std::move(label), std::move(events));
}

MixerConnection::MixerConnection(std::string id, std::string ip, std::uint16_t port, std::string label,
                                 ConnectionEvents events)
    : id_(std::move(id)),
      ip_(std::move(ip)),
      port_(port),
      events_(std::move(events)),
      label_(std::move(label)),
      publisher_([this](const Json& values, const Json& before) {
        if (events_.values) events_.values(values);
        if (events_.changed_from) events_.changed_from(values, before);
      }),
      link_(ip_, port_) {}

MixerConnection::~MixerConnection() {
  stop_connection();
  platform::join_unless_current(keep_alive_);
}

SystemResult<void> MixerConnection::start_connection() {
  if (auto started = link_.start([this](const OscMessage& msg) { on_message(msg); }); !started) return started;
  auto failed = [this](std::string error) {
    stop_connection();
    return std::unexpected(std::move(error));
  };
  try {
    keep_alive_ = std::thread([this] { keep_alive_loop(); });
  } catch (const std::system_error& e) {
    return failed(e.what());
  }
  if (auto started = publisher_.start(); !started) return failed(started.error());
  return {};
}

void MixerConnection::stop_connection() {
  stop_ = true;
  publisher_.stop();
  link_.stop();
}

void MixerConnection::wait_stopped() {
  platform::join_unless_current(keep_alive_);
  publisher_.wait_stopped();
  link_.wait_stopped();
}

std::optional<ConsoleInfo> MixerConnection::probe_console(std::chrono::milliseconds timeout) {
  auto reply = link_.request(kXinfo, {}, kXinfo, timeout, kProbeRetries);
  if (!reply) {
    // Armed before the look at the state, so that an answer arriving in
    // between is taken by one side only.
    scan_on_answer_ = true;
    if (state_.online() && scan_on_answer_.exchange(false)) call_returned();
    return std::nullopt;
  }
  ConsoleInfo info = info_from(*reply).value_or(ConsoleInfo{});
  state_.set_info(info);
  return info;
}

void MixerConnection::check_liveness() {
  LivenessChange change = state_.check_liveness(clock());
  if (change == LivenessChange::none) return;
  emit_status();
  if (change == LivenessChange::online_again || (change == LivenessChange::online && scan_on_answer_.exchange(false))) {
    call_returned();
  }
}

void MixerConnection::call_returned() {
  if (!stop_ && events_.returned) events_.returned(*this);
}

std::string MixerConnection::label() const {
  std::lock_guard lock(label_lock_);
  return label_;
}

void MixerConnection::set_label(std::string label) {
  std::lock_guard lock(label_lock_);
  label_ = std::move(label);
}

bool MixerConnection::begin_scan() {
  scan_on_answer_ = false;
  if (!state_.begin_scan()) return false;
  emit_status();
  return true;
}

void MixerConnection::finish_scan(std::vector<std::string> missing) {
  state_.finish_scan(std::move(missing), iso_time(now_ms()));
  emit_status();
}

void MixerConnection::emit_status() const {
  if (events_.status) events_.status(*this);
}

void MixerConnection::on_message(const OscMessage& msg) {
  if (!state_.note_datagram(clock())) check_liveness();
  if (msg.address == kXinfo) {
    if (auto info = info_from(msg); info && state_.set_info(*info)) emit_status();
  }
  if (msg.args.empty()) return;
  if (const SchemaParam* param = param_by_path(msg.address)) {
    Json value = value_of(*param, msg.args[0]);
    Json before;
    if (state_.store_value(param->path, value, &before)) publisher_.add(param->path, value, before);
  }
}

void MixerConnection::keep_alive_loop() {
  for (std::uint64_t tick = 0; !stop_; ++tick) {
    if (tick % kXremoteEveryTicks == 0) link_.send(kXremote);
    // An online console that missed an answer is asked more often, so that
    // a few lost datagrams in a row do not take it offline.
    bool quiet = tick % kQuietXinfoEveryTicks == 0 && state_.online() && state_.silent_for(now_ms()) >= kQuietAfterMs;
    if (tick % kXinfoEveryTicks == 0 || quiet) link_.send(kXinfo);
    if (tick % kLivenessEveryTicks == 0) check_liveness();
    std::this_thread::sleep_for(kKeepAliveTick);
  }
}

}  // namespace veldrin

#include "mixer/discovery.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>
#include <thread>

#include "osc/osc.h"
#include "platform/ip_literal.h"
#include "platform/udp_socket.h"

namespace veldrin {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kLimitedBroadcast = 0xFFFFFFFFu;
constexpr auto kSweepGap = 1ms;  // between two datagrams of a range
constexpr std::size_t kReceiveBytes = 2048;

std::optional<int> parse_decimal(std::string_view text, int low, int high) {
  int value = 0;
  if (text.empty() || text.size() > 5) return std::nullopt;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
  return value;
}

bool is_multicast(std::uint32_t ip) { return (ip >> 28) == 0xE; }

std::uint32_t mask_of(int prefix) { return prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix); }

// One datagram to send: where, and out of which interface (0: as routed).
struct Send {
  std::uint32_t ip;
  std::uint16_t port;
  unsigned interface_index;
  bool paced;  // part of a range sweep
};

std::vector<Send> sends_of(const std::vector<DiscoveryTarget>& targets) {
  std::vector<Send> out;
  for (const auto& target : targets) {
    if (target.kind != DiscoveryTarget::Kind::range) {
      out.push_back({target.ip, target.port, target.interface_index, false});
      continue;
    }
    std::uint32_t first = target.ip & mask_of(target.prefix);
    std::uint32_t last = first | ~mask_of(target.prefix);
    // The network and broadcast addresses of a subnet are no host's.
    if (target.prefix <= 30) {
      ++first;
      --last;
    }
    for (std::uint32_t ip = first;; ++ip) {
      out.push_back({ip, target.port, 0, true});
      if (ip == last) break;
    }
  }
  return out;
}

// An "/xinfo" reply, whole: four texts, the console's own address, name,
// model and firmware.
std::optional<FoundConsole> answer_of(const platform::Received& got, std::span<const std::uint8_t> bytes,
                                const std::set<std::uint16_t>& ports) {
  if (got.from.is_v6() || ports.count(got.from.port()) == 0) return std::nullopt;
  auto message = decode_osc(bytes);
  if (!message || message->address != "/xinfo" || message->args.size() < 4) return std::nullopt;
  // The decoder reads a string cut short as far as it goes; a whole reply
  // encodes back to the very bytes that came.
  if (encode_osc(message->address, message->args) != OscBytes(bytes.begin(), bytes.end())) return std::nullopt;
  std::string texts[4];
  for (std::size_t i = 0; i < 4; ++i) {
    const auto* text = std::get_if<std::string>(&message->args[i]);
    if (text == nullptr) return std::nullopt;
    texts[i] = *text;
  }
  return FoundConsole{got.from.ip_text(), got.from.port(), ConsoleInfo{texts[1], texts[2], texts[3]}};
}

// Gathers answers, each sender once: a console reached through several
// routes (a directed broadcast and 255.255.255.255) answers more than once.
class Answers {
 public:
  explicit Answers(std::set<std::uint16_t> ports) : ports_(std::move(ports)) {}

  // Takes one received datagram; false once there have been too many.
  bool take(const platform::Received& got, std::span<const std::uint8_t> bytes) {
    if (++received_ > kMaxDiscoveryAnswers) return false;
    auto answer = answer_of(got, bytes, ports_);
    if (!answer) return true;
    if (senders_.insert({answer->ip, answer->port}).second) consoles_.push_back(std::move(*answer));
    return true;
  }

  std::vector<FoundConsole> sorted() && {
    auto key = [](const FoundConsole& c) { return std::make_pair(platform::ipv4_number(c.ip).value_or(0), c.port); };
    std::sort(consoles_.begin(), consoles_.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
    return std::move(consoles_);
  }

 private:
  std::set<std::uint16_t> ports_;
  std::size_t received_ = 0;
  std::set<std::pair<std::string, std::uint16_t>> senders_;
  std::vector<FoundConsole> consoles_;
};

}  // namespace

std::string ipv4_text(std::uint32_t ip) {
  return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 0xFF) + "." + std::to_string((ip >> 8) & 0xFF) +
         "." + std::to_string(ip & 0xFF);
}

Result<DiscoveryTarget> parse_discovery_target(std::string_view text) {
  auto refuse = [&](const char* code) -> Result<DiscoveryTarget> {
    return std::unexpected(api_error(ErrorKind::invalid, code, {{"addr", std::string(text)}}));
  };
  DiscoveryTarget target;
  std::string_view host = text;
  if (auto slash = text.find('/'); slash != std::string_view::npos) {
    auto prefix = parse_decimal(text.substr(slash + 1), 0, 32);
    if (!prefix) return refuse("bad_target");
    if (*prefix < kWidestDiscoveryPrefix) return refuse("range_too_wide");
    target.kind = DiscoveryTarget::Kind::range;
    target.prefix = *prefix;
    host = text.substr(0, slash);
  } else if (auto colon = text.find(':'); colon != std::string_view::npos) {
    auto port = parse_decimal(text.substr(colon + 1), 1, 65535);
    if (!port) return refuse("bad_target");
    target.port = static_cast<std::uint16_t>(*port);
    host = text.substr(0, colon);
  }
  auto ip = platform::ipv4_number(host);
  if (!ip) return refuse("bad_target");
  if (target.kind == DiscoveryTarget::Kind::range) *ip &= mask_of(target.prefix);
  if (*ip == 0 || is_multicast(*ip)) return refuse("bad_target");
  if (target.kind == DiscoveryTarget::Kind::range && *ip == (kLimitedBroadcast & mask_of(target.prefix)) &&
      target.prefix < 32) {
    return refuse("bad_target");
  }
  target.ip = *ip;
  return target;
}

std::vector<DiscoveryTarget> default_discovery_targets(const std::vector<platform::InterfaceAddress>& interfaces) {
  std::vector<DiscoveryTarget> directed;
  std::vector<DiscoveryTarget> limited;
  for (const auto& entry : interfaces) {
    if (entry.is_v6 || !entry.up || entry.loopback || entry.broadcast.empty()) continue;
    auto broadcast = platform::ipv4_number(entry.broadcast);
    if (!broadcast) continue;
    DiscoveryTarget to_subnet{DiscoveryTarget::Kind::address, *broadcast};
    DiscoveryTarget to_link{DiscoveryTarget::Kind::broadcast, kLimitedBroadcast, 10023, 32, entry.index};
    if (std::find(directed.begin(), directed.end(), to_subnet) == directed.end()) directed.push_back(to_subnet);
    if (std::find(limited.begin(), limited.end(), to_link) == limited.end()) limited.push_back(to_link);
  }
  directed.insert(directed.end(), limited.begin(), limited.end());
  return directed;
}

SystemResult<DiscoveryResult> discover_consoles(const std::vector<DiscoveryTarget>& targets,
                                                std::chrono::milliseconds wait) {
  DiscoveryResult result;
  auto socket = platform::UdpSocket::bind(platform::UdpAddress::ipv4(0, 0));
  if (!socket) return std::unexpected(socket.error());
  (void)socket->enable_broadcast();
  std::set<std::uint16_t> ports;
  for (const auto& target : targets) ports.insert(target.port);
  Answers answers(std::move(ports));
  const OscBytes query = encode_osc("/xinfo");
  std::vector<std::uint8_t> buffer(kReceiveBytes);

  // Receives until the deadline; false when the answers overflowed.
  auto gather_until = [&](Clock::time_point deadline) {
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left <= 0ms) return true;
      (void)socket->set_receive_timeout(std::max(left, 1ms));
      platform::Received got = socket->receive(buffer);
      if (got.status == platform::ReceiveStatus::error) return true;
      if (got.status != platform::ReceiveStatus::datagram) continue;
      auto bytes = std::span<const std::uint8_t>(buffer.data(), got.size);
      if (!answers.take(got, bytes)) return false;
    }
  };

  auto next_paced = Clock::now();
  for (const Send& send : sends_of(targets)) {
    if (send.paced) {
      if (!gather_until(next_paced)) {
        result.flooded = true;
        break;
      }
      next_paced = std::max(next_paced + kSweepGap, Clock::now());
    }
    auto to = platform::UdpAddress::ipv4(send.ip, send.port);
    // A failed send (no route, no interface) leaves that target unanswered.
    if (send.interface_index != 0) {
      (void)socket->send_via(to, send.interface_index, query);
    } else {
      (void)socket->send_to(to, query);
    }
  }
  if (!result.flooded && !gather_until(Clock::now() + wait)) result.flooded = true;
  result.consoles = std::move(answers).sorted();
  return result;
}

}  // namespace veldrin

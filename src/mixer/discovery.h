#pragma once
// Finding consoles: "/xinfo" sent to addresses, broadcast addresses and
// ranges, and the answers gathered for a while.
//
// Runs on the caller's thread with a socket of its own; no lock is held.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/api_error.h"
#include "core/system_error.h"
#include "mixer/console_state.h"
#include "platform/interfaces.h"

namespace veldrin {

inline constexpr int kWidestDiscoveryPrefix = 22;
inline constexpr std::size_t kMaxDiscoveryAnswers = 1000;

// Where "/xinfo" goes. Addresses are IPv4 in host byte order.
struct DiscoveryTarget {
  enum class Kind {
    address,    // one address (may be a directed broadcast address)
    broadcast,  // 255.255.255.255 out of one interface
    range,      // every host address of a network, one datagram each
  };
  Kind kind = Kind::address;
  std::uint32_t ip = 0;
  std::uint16_t port = 10023;
  int prefix = 32;               // range only
  unsigned interface_index = 0;  // broadcast only

  bool operator==(const DiscoveryTarget&) const = default;
};

// "a.b.c.d", "a.b.c.d:port" or "a.b.c.d/prefix" (prefix 22 to 32). Host
// names, multicast and unspecified addresses are refused as "bad_target", a
// wider range as "range_too_wide", both with {addr: text}.
Result<DiscoveryTarget> parse_discovery_target(std::string_view text);

// The directed broadcast address of every IPv4 interface that is up, not
// loopback and has a broadcast address, then 255.255.255.255 out of each of
// those interfaces. No duplicates.
std::vector<DiscoveryTarget> default_discovery_targets(const std::vector<platform::InterfaceAddress>& interfaces);

struct FoundConsole {
  std::string ip;  // the answer's sender
  std::uint16_t port = 0;
  ConsoleInfo info;
};

struct DiscoveryResult {
  std::vector<FoundConsole> consoles;  // by IP address, then port
  bool flooded = false;                // more answers than kMaxDiscoveryAnswers came
};

// Sends "/xinfo" to every target (a range at most one datagram per
// millisecond) and gathers the answers until wait has passed after the last
// send. Answers that are not "/xinfo" replies with name, model and firmware,
// or come from a port no target was sent to, are ignored; a console that
// answers more than once (through several routes) is listed once. The
// system's error when the socket cannot be opened.
SystemResult<DiscoveryResult> discover_consoles(const std::vector<DiscoveryTarget>& targets, std::chrono::milliseconds wait);

// Dotted text of a host-order IPv4 address.
std::string ipv4_text(std::uint32_t ip);

}  // namespace veldrin

#pragma once
// What the server's discoveries work with: where "/xinfo" goes when the
// request names no target, how often a quiet console is looked for, and the
// offers of a new address for a console that has gone quiet.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "i18n/language.h"
#include "mixer/discovery.h"

namespace veldrin {

// The default targets: a function, so that the server can ask the
// interfaces afresh each time and tests can give loopback targets. Empty
// (the default): no default targets, and no automatic discovery sends
// anything.
using DiscoveryTargetSource = std::function<std::vector<DiscoveryTarget>()>;

struct DiscoverySettings {
  DiscoveryTargetSource default_targets;
  std::chrono::milliseconds auto_interval{60'000};  // automatic runs while a console is offline
  std::chrono::milliseconds auto_wait{1500};        // how long an automatic run listens
  std::uint64_t moved_after_ms = 30'000;            // offline this long before another address is offered
};

// A console's name seen at another address.
struct FoundAddress {
  std::string ip;
  std::uint16_t port = 0;
  bool operator==(const FoundAddress&) const = default;
};

// The offers by mixer id.
class MovedOffers {
 public:
  std::optional<FoundAddress> find(const std::string& id) const;
  // True when this changed the offers.
  bool set(const std::string& id, std::optional<FoundAddress> offer);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, FoundAddress, std::less<>> offers_;
};

inline constexpr const char* kDiscoveryTargetsVariable = "VELDRIN_DISCOVERY_TARGETS";

// The server's default targets: those of the computer's interfaces, or, when
// VELDRIN_DISCOVERY_TARGETS is set, its comma-separated targets ("none" or
// nothing: no targets; entries that are no target are left out).
DiscoveryTargetSource discovery_target_source(const EnvReader& env);

}  // namespace veldrin

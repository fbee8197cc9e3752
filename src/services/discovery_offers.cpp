#include "services/discovery_offers.h"

#include "http/text.h"
#include "platform/interfaces.h"

namespace veldrin {

std::optional<FoundAddress> MovedOffers::find(const std::string& id) const {
  std::lock_guard lock(mutex_);
  auto it = offers_.find(id);
  if (it == offers_.end()) return std::nullopt;
  return it->second;
}

bool MovedOffers::set(const std::string& id, std::optional<FoundAddress> offer) {
  std::lock_guard lock(mutex_);
  auto it = offers_.find(id);
  if (!offer) {
    if (it == offers_.end()) return false;
    offers_.erase(it);
    return true;
  }
  if (it != offers_.end() && it->second == *offer) return false;
  offers_[id] = std::move(*offer);
  return true;
}

DiscoveryTargetSource discovery_target_source(const EnvReader& env) {
  auto fixed = env(kDiscoveryTargetsVariable);
  if (!fixed) {
    return [] { return default_discovery_targets(platform::list_interface_addresses().value_or(std::vector<platform::InterfaceAddress>{})); };
  }
  std::vector<DiscoveryTarget> targets;
  std::string_view rest = *fixed;
  while (!rest.empty()) {
    auto comma = rest.find(',');
    if (auto target = parse_discovery_target(trim_unicode_space(rest.substr(0, comma)))) targets.push_back(*target);
    rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
  }
  return [targets] { return targets; };
}

}  // namespace veldrin

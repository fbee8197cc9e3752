#pragma once
#include <optional>
#include <string>
#include <vector>

namespace veldrin::platform {

struct InterfaceAddress {
  std::string ip;  // numeric text
  bool is_v6 = false;
};

// Every unicast address of every network interface; nothing when the listing
// fails.
std::optional<std::vector<InterfaceAddress>> list_interface_addresses();

}  // namespace veldrin::platform

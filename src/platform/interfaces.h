#pragma once
#include <optional>
#include <string>
#include <vector>

namespace veldrin::platform {

struct InterfaceAddress {
  std::string ip;  // numeric text
  bool is_v6 = false;
  std::string name;       // the interface's name
  unsigned index = 0;     // the interface's index, 0 when unknown
  bool up = false;
  bool loopback = false;
  std::string broadcast;  // IPv4 directed broadcast address, empty when none
};

// Every unicast address of every network interface; nothing when the listing
// fails.
std::optional<std::vector<InterfaceAddress>> list_interface_addresses();

// This computer's host name; nothing when it cannot be read.
std::optional<std::string> host_name();

}  // namespace veldrin::platform

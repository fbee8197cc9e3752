#pragma once
// Writing parameter values to a console with read-back, and the raw node
// query used for diagnostics.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "mixer/connection.h"

namespace veldrin {

struct Change {
  std::string path;
  std::int64_t value;  // written as a signed 32-bit integer
};

struct ApplyResult {
  std::size_t confirmed = 0;
  // One {"path", "expected", "actual"?} per change not confirmed, in order;
  // "actual" only when the console answered the read-back.
  Json failures = Json::array();
};

// Writes every change in order (4 ms apart), waits 150 ms, then reads each
// path back. A change is confirmed when the read-back's first argument is
// numerically equal to the written value.
ApplyResult apply_changes(MixerConnection& connection, const std::vector<Change>& changes);

// Asks "/node" for one node (for example "config/routing/IN"), one query per
// connection at a time. The reply's text trimmed, or nothing.
std::optional<std::string> query_node(MixerConnection& connection, const std::string& node);

}  // namespace veldrin

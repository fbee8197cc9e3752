#pragma once
// Writing parameter values to a console with read-back, and the raw node
// query used for diagnostics.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mixer/connection.h"
#include "osc/osc.h"

namespace veldrin {

struct Change {
  std::string path;
  std::int64_t value;  // written as a signed 32-bit integer
};

// A change the read-back did not confirm.
struct ApplyFailure {
  std::string path;
  std::int64_t expected = 0;
  std::optional<OscArg> actual;  // the read-back's first argument, when the console answered
};

struct ApplyResult {
  std::size_t confirmed = 0;
  std::vector<ApplyFailure> failures;  // in the order of the changes
};

// Writes every change in order (4 ms apart), waits 150 ms, then reads each
// path back. A change is confirmed when the read-back's first argument is
// numerically equal to the written value.
ApplyResult apply_changes(MixerConnection& connection, const std::vector<Change>& changes);

// Asks "/node" for one node (for example "config/routing/IN"), one query per
// connection at a time. The reply's text trimmed, or nothing.
std::optional<std::string> query_node(MixerConnection& connection, const std::string& node);

}  // namespace veldrin

#pragma once
// Writing parameter values to a console with read-back, and the raw node
// query used for diagnostics.
#include <chrono>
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

struct ApplyTiming {
  std::chrono::milliseconds pause_after_write{4};
  std::chrono::milliseconds pause_before_read_back{150};
  std::chrono::milliseconds read_back_timeout{300};
  int read_back_retries = 2;  // attempts per read-back: retries + 1
  // Rounds of writing and reading back: the first, then up to three that
  // write again what the last one did not confirm. A round without any
  // answer ends the apply early (a silent console costs one round).
  int rounds = 4;
};

// Writes every change in order (4 ms apart), waits 150 ms, then reads each
// path back. A change is confirmed when the read-back's first argument is
// numerically equal to the written value; one that is not is written and
// read back again in the next round (writes are idempotent), unless a later
// change of the same path has replaced it. The failures are those of the
// last round that read them.
ApplyResult apply_changes(MixerConnection& connection, const std::vector<Change>& changes,
                          const ApplyTiming& timing = {});

// Asks "/node" for one node (for example "config/routing/IN"), one query per
// connection at a time. The reply's text trimmed, or nothing.
std::optional<std::string> query_node(MixerConnection& connection, const std::string& node);

}  // namespace veldrin
